#pragma once

#include "core/life_token.h"
#include "session/chat_entry.h"

#include "zuno/v1/chat.pb.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace zuno {

class BotKeyPresses;
class CallService;
class ChatHeader;
class ChatMenu;
class ComposerArea;
class ConferenceBanner;
class ConnectionBanner;
class MessageFeed;
class PinnedBanner;
class ZunoSession;

// The page of one chat: the app bar with the chat's avatar, title and status,
// the connection and pinned-message strips, the feed and the composer. It
// reads everything from the session at each refresh and never keeps messages
// itself; it loads the chat's history and members on opening, older pages
// when the feed reaches its top, and tells the session which chat is open.
class ChatScreen : public QWidget {
    Q_OBJECT
public:
    // A group's or channel's empty member cache is asked for again at most this often.
    static constexpr qint64 membersRefreshIntervalMs = 15'000;

    ChatScreen(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~ChatScreen() override;

    ZunoSession& session() const { return *_session; }
    qint64 chatId() const { return _chatId; }
    // The same page for another chat or account: the feed and the composer are
    // made anew for it, its members and history are loaded as on opening.
    void setChat(ZunoSession& session, qint64 chatId);
    // The call engine whose calls hide the running-conference banner; none: no calls.
    void setCallService(CallService* calls);

    ChatHeader* header() const { return _header; }
    ConnectionBanner* connectionBanner() const { return _connection; }
    PinnedBanner* pinnedBanner() const { return _pinned; }
    ConferenceBanner* conferenceBanner() const { return _conference; }
    ChatMenu* chatMenu() const { return _menu; }
    MessageFeed* feed() const { return _feed; }
    ComposerArea* composer() const { return _composer; }
    // The presses of bots' buttons on this page that wait for an answer.
    BotKeyPresses* botKeys() const { return _botKeys; }

    // The member list this page loaded, used while the session's cache is empty.
    const std::optional<std::vector<ChatMemberInfo>>& members() const { return _members; }
    bool loadingOlder() const { return _loadingOlder; }
    // The opening loads; done once they have settled, failed or not.
    bool initialHistoryDone() const { return _initialHistoryDone; }

    // Re-reads the header from the session and marks the chat open while shown.
    void refresh();
    // The next older page, unless one is under way or the oldest is loaded.
    QCoro::Task<> loadOlderPage();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _bindSession();
    void _makeChatParts();
    void _startChatLoads();
    void _refreshHeader();
    void _refreshMembersIfStale();
    void _handleCallbackAnswer();
    void _wireBotKeys();
    void _openPinned(qint64 seq);
    void _goBack();
    QCoro::Task<> _loadMembers(bool force);
    QCoro::Task<> _loadInitialHistory();

    ZunoSession* _session;
    qint64 _chatId;
    // Counts chat switches: a result started for another chat is dropped.
    quint64 _chatGeneration = 0;

    // The session's count of bot answers when this page last looked at them.
    quint64 _handledCallbackAnswer = 0;
    std::optional<std::vector<ChatMemberInfo>> _members;
    bool _loadingOlder = false;
    bool _initialHistoryDone = false;
    std::optional<qint64> _membersCheckedAtMs;

    // All of them are made for one chat and session, and anew for another.
    QVBoxLayout* _column;
    ChatHeader* _header = nullptr;
    ConnectionBanner* _connection = nullptr;
    PinnedBanner* _pinned = nullptr;
    ConferenceBanner* _conference = nullptr;
    MessageFeed* _feed = nullptr;
    ComposerArea* _composer = nullptr;
    BotKeyPresses* _botKeys = nullptr;
    ChatMenu* _menu = nullptr;
    QPointer<CallService> _calls;
    core::LifeToken _life;
};

} // namespace zuno
