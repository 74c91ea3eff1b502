/*
 * Fetches what link cards show for invite and emoji-set tokens and caches it by token. A getter
 * called during layout returns what is known and starts the request on the first call; when the
 * answer is stored, `changed` makes the cards ask again.
 */
#include "screens/conversation/link_previews.h"

#include "core/logging.h"
#include "session/session.h"

#include <QTimer>

namespace zuno {

LinkPreviews::LinkPreviews(ZunoSession& session, QObject* parent) : QObject(parent), _session(session) {}

std::optional<v1::InvitePreview> LinkPreviews::invite(const QString& token) {
    if (const auto it = _invites.find(token); it != _invites.end())
        return it->second;
    // The empty entry goes in before the request starts, so further layouts find it and don't ask
    // twice. It also stays after a failure, which is why there is no retry.
    _invites.emplace(token, std::nullopt);
    ++_started;
    _loadInvite(token);
    return std::nullopt;
}

std::optional<QString> LinkPreviews::emojiSetName(const QString& token) {
    if (const auto it = _sets.find(token); it != _sets.end())
        return it->second;
    _sets.emplace(token, std::nullopt);
    ++_started;
    _loadEmojiSet(token);
    return std::nullopt;
}

// Both are asked for while the feed lays out: the answer is announced from the
// event loop, never inside that layout.
QCoro::Task<> LinkPreviews::_loadInvite(QString token) {
    // The object can be destroyed while the request runs, so `alive` is tested before any member
    // is touched after the wait.
    const auto alive = _life.watch();
    try {
        auto request = _session.getInvitePreview(token);
        v1::InvitePreview preview = co_await std::move(request);
        if (!alive)
            co_return;
        _invites[token] = std::move(preview);
        // Posted with `this` as context, so nothing is emitted if the object dies before the event
        // loop gets to it.
        QTimer::singleShot(0, this, &LinkPreviews::changed);
    } catch (...) {
        // The card keeps the link's text; opening it reports the error.
        if (alive)
            qCInfo(lcScreens).noquote() << "chat: an invite preview could not be loaded";
    }
}

QCoro::Task<> LinkPreviews::_loadEmojiSet(QString token) {
    const auto alive = _life.watch();
    try {
        auto request = _session.getEmojiSet(token);
        const v1::EmojiSet set = co_await std::move(request);
        if (!alive)
            co_return;
        // Only the name is kept. An empty name is still a value and so counts as arrived.
        _sets[token] = QString::fromStdString(set.name());
        QTimer::singleShot(0, this, &LinkPreviews::changed);
    } catch (...) {
        if (alive)
            qCInfo(lcScreens).noquote() << "chat: an emoji set could not be loaded";
    }
}

} // namespace zuno
