// Automatic deletion of a chat's messages: the period a member sets, and the
// countdown the server keeps. A message older than its chat's period is
// deleted for everyone (its content goes; the sequence number stays), at its
// time on core::Clock or with the first request after it.
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "domain/member_rights.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;
using ChatRecord = LoopbackChats::ChatRecord;

namespace {

Q_LOGGING_CATEGORY(lcAutoDelete, "zuno.devserver.autodelete")

constexpr quint32 kShortestPeriod = 3600;     // one hour
constexpr quint32 kLongestPeriod = 2592000;   // thirty days
constexpr qint64 kLongestWaitMs = 3600 * 1000; // the timer wakes at least hourly

QDateTime createdAt(const v1::Message& message) {
    return QDateTime::fromMSecsSinceEpoch(message.created_at().seconds() * 1000 + message.created_at().nanos() / 1000000,
                                          Qt::UTC);
}

class AutoDeleteRequests {
public:
    explicit AutoDeleteRequests(LoopbackState& state) : _s(state) {}

    void set(const Client& client, const v1::SetChatAutoDeleteRequest& request) {
        ChatRecord& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const quint32 seconds = request.seconds();
        if (seconds != 0 && (seconds < kShortestPeriod || seconds > kLongestPeriod))
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("срок автоудаления — от 1 часа до 30 дней")};
        const v1::ChatType type = chat.chat.type();
        if (type == v1::CHAT_TYPE_GROUP || type == v1::CHAT_TYPE_CHANNEL) {
            const quint64 mask = chat.members.at(client.accountId).rights();
            const bool allowed = type == v1::CHAT_TYPE_CHANNEL ? zuno::isAdministrator(mask)
                                                               : zuno::mayDo(mask, zuno::rights::editProfile);
            if (!allowed)
                throw ServiceError{v1::ERROR_CODE_FORBIDDEN,
                                   QStringLiteral("менять автоудаление могут только администраторы")};
        }
        if (seconds == 0)
            chat.chat.clear_auto_delete_after();
        else
            chat.chat.set_auto_delete_after(seconds);
        _s.chatChanged(chat);
        // Older history falls under the new period at once.
        expireDue();
    }

    // Deletes what has outlived its chat's period and waits for the next one.
    void expireDue() {
        follow(_s.chats.takeChanges());
        const QDateTime now = core::Clock::I().now();
        // In chat order, as a walk through every chat would find them.
        std::vector<qint64> due;
        for (auto it = _due.begin(); it != _due.end() && it->first <= now; ++it)
            due.push_back(it->second);
        std::sort(due.begin(), due.end());
        bool deleted = false;
        for (const qint64 chatId : due) {
            ChatRecord& chat = *_s.chats.find(chatId);
            const quint32 period = chat.chat.auto_delete_after();
            for (size_t i = 0; i < chat.messages.size(); ++i) {
                if (chat.messages[i].deleted() || createdAt(chat.messages[i]).addSecs(period) > now)
                    continue;
                expire(chat, chat.messages.edit(i));
                deleted = true;
            }
            refresh(chatId);
        }
        if (deleted)
            _s.flushPushes(); // a timer has no request whose answer goes first
        arm(_due.empty() ? std::nullopt : std::optional(_due.begin()->first));
    }

private:
    // Each chat with a period and a message left under it, by when its first message falls due:
    // a request looks only at what is due, not at every chat.
    void follow(const LoopbackChats::Changes& changes) {
        if (changes.all) {
            _due.clear();
            _dueOf.clear();
            for (const auto& [id, record] : _s.chats.records())
                refresh(id);
        }
        for (const qint64 id : changes.chats)
            refresh(id);
    }

    void refresh(qint64 chatId) {
        if (const auto it = _dueOf.find(chatId); it != _dueOf.end()) {
            _due.erase({it->second, chatId});
            _dueOf.erase(it);
        }
        const ChatRecord* chat = std::as_const(_s.chats).find(chatId);
        const quint32 period = chat ? chat->chat.auto_delete_after() : 0;
        if (period == 0)
            return;
        std::optional<QDateTime> first;
        for (size_t i = 0; i < chat->messages.size(); ++i)
            if (!chat->messages[i].deleted()) {
                const QDateTime due = createdAt(chat->messages[i]).addSecs(period);
                first = first ? std::min(*first, due) : due;
            }
        if (!first)
            return;
        _dueOf.emplace(chatId, *first);
        _due.emplace(*first, chatId);
    }

    void expire(ChatRecord& chat, v1::Message& message) {
        message.set_deleted(true);
        message.clear_text();
        message.clear_entities();
        message.clear_attachment();
        message.clear_keyboard();
        qCDebug(lcAutoDelete) << "message" << message.seq() << "of chat" << chat.chat.id() << "expired";
        for (qint64 member : chat.memberIds()) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_MESSAGE_UPDATED);
            update.set_chat_id(chat.chat.id());
            *update.mutable_message() = message;
            _s.logAndPush(member, std::move(update));
        }
    }

    void arm(std::optional<QDateTime> next) {
        if (!next) {
            _timer.reset();
            return;
        }
        if (_timer && _timer->isActive() && _armedFor == *next)
            return;
        const qint64 wait = std::clamp<qint64>(core::Clock::I().now().msecsTo(*next), 0, kLongestWaitMs);
        _armedFor = *next;
        _timer = core::Clock::I().singleShot(wait, [this] { expireDue(); });
    }

    LoopbackState& _s;
    std::set<std::pair<QDateTime, qint64>> _due; // first due, chat id
    std::map<qint64, QDateTime> _dueOf;          // chat id: its key in _due
    core::TimerHandle _timer;
    QDateTime _armedFor;
};

} // namespace

void addAutoDeleteRequests(RequestTable& table, LoopbackState& state) {
    auto r = std::make_shared<AutoDeleteRequests>(state);
    // Messages fall due on the clock; a request that comes first finds them deleted.
    table.beforeEach([r] { r->expireDue(); });
    table.add(Envelope::kSetChatAutoDelete, [r](Client& client, const Envelope& request, Envelope& reply) {
        r->set(client, request.set_chat_auto_delete());
        reply.mutable_ok();
    });
}

} // namespace testsupport
