#pragma once

#include "core/life_token.h"

#include "zuno/v1/chat.pb.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>

namespace zuno {

class ZunoSession;

// The invite previews and emoji sets the feed's link cards show, for one open
// chat. Each token is asked for once: a failed request stays failed (the card
// falls back to the link's text) until the chat is opened again.
class LinkPreviews : public QObject {
    Q_OBJECT
public:
    LinkPreviews(ZunoSession& session, QObject* parent = nullptr);

    // The preview once it arrived; none while it loads or after a failure.
    // The first call for a token starts its request.
    std::optional<v1::InvitePreview> invite(const QString& token);
    // The set's name once it arrived, as `invite`.
    std::optional<QString> emojiSetName(const QString& token);

    // How many requests were started, for both kinds together.
    int requestsStarted() const { return _started; }

Q_SIGNALS:
    // A preview or set arrived: the cards read again.
    void changed();

private:
    QCoro::Task<> _loadInvite(QString token);
    QCoro::Task<> _loadEmojiSet(QString token);

    ZunoSession& _session;
    // A key is present once requested; its value once the answer came.
    std::map<QString, std::optional<v1::InvitePreview>> _invites;
    std::map<QString, std::optional<QString>> _sets;
    int _started = 0;
    core::LifeToken _life;
};

} // namespace zuno
