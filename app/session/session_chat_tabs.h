#pragma once

#include "session/session.h"

#include <QString>

#include <memory>

namespace zuno {

class ChatTabs;

// The session's chat-tabs store: one per account scope, made on first use and
// replaced when the scope changes; it reaches the server only through the
// session's connection while online and not logging out.
class SessionChatTabs {
public:
    explicit SessionChatTabs(ZunoSession::Private& session);
    ~SessionChatTabs();
    SessionChatTabs(const SessionChatTabs&) = delete;
    SessionChatTabs& operator=(const SessionChatTabs&) = delete;

    ChatTabs& current();
    // The scope as JSON: [server, epoch, account id] once signed in to a known
    // server, else [first endpoint or null, account id or null].
    QString scope() const;
    // The session went online, or the server announced a change: read the list again.
    void refresh();
    void cameOnline() { refresh(); }
    // Logout and disposal: the store goes; the next use makes a new one.
    void drop();

private:
    ZunoSession::Private& _session;
    std::unique_ptr<ChatTabs> _tabs;
};

} // namespace zuno
