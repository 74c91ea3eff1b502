#pragma once

#include "kit/app_bar.h"
#include "session/community/channel_actions.h"

#include "zuno/v1/chat.pb.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kit {
class Button;
}

namespace zuno {

class EmojiPictures;

class ZunoSession;

// A channel or group before joining it, by invite token or by public address:
// its title, address and size, the recent messages the server lets outsiders
// see, and one button that joins, subscribes or asks to join.
class CommunityPreviewScreen : public kit::Page {
    Q_OBJECT
public:
    using OnJoined = std::function<void(QWidget* context, qint64 chatId)>;
    struct Source {
        std::optional<QString> token{};
        std::optional<QString> address{}; // with or without a leading "@"
    };

    CommunityPreviewScreen(ZunoSession& session, Source source, OnJoined onJoined, QWidget* parent = nullptr);
    ~CommunityPreviewScreen() override;

    bool addressMode() const { return _source.address.has_value(); }
    bool loading() const { return _loading; }
    bool joining() const { return _joining; }
    bool requested() const { return _requested; }
    const std::optional<QString>& loadError() const { return _loadError; }
    const std::optional<QString>& joinError() const { return _joinError; }
    kit::Button* mainButton() const { return _button; }
    QLabel* subtitleLabel() const { return _subtitle; }

    bool isChannel() const;
    QString joinLabel() const;
    QString title() const;
    QString subtitle() const;
    // What a recent message without text shows: the name of its kind.
    static QString kindName(v1::MessageKind kind);

    QCoro::Task<> loadPreview();
    QCoro::Task<> join();

private:
    QString _bareAddress() const;
    const google::protobuf::RepeatedPtrField<v1::Message>* _recent() const;
    void _refresh();
    QWidget* _emptyFeed();
    QWidget* _previewRow(const v1::Message& message);

    ZunoSession& _session;
    EmojiPictures* _pictures; // the custom emoji of the recent messages
    Source _source;
    OnJoined _onJoined;
    bool _loading = false;
    std::optional<QString> _loadError;
    std::optional<v1::InvitePreview> _invite;
    std::optional<v1::ChannelPreview> _channel;
    bool _joining = false;
    bool _requested = false;
    std::optional<QString> _joinError;

    QLabel* _subtitle;
    QWidget* _feedHost;
    QVBoxLayout* _feedLayout;
    QLabel* _joinErrorLabel;
    kit::Button* _button;
};

// Pushes the preview on the root navigator above `context`; once the user has
// joined, the preview's place goes to the joined chat.
QCoro::Task<> pushCommunityPreview(QWidget* context, ZunoSession& session, CommunityPreviewScreen::Source source);

} // namespace zuno
