#include "session/session_chat_tabs.h"

#include "session/session_private.h"
#include "store/chat_tabs.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuno {

SessionChatTabs::SessionChatTabs(ZunoSession::Private& session) : _session(session) {
    _session.applier.setChatTabsListener([this] { refresh(); });
}

SessionChatTabs::~SessionChatTabs() = default;

QString SessionChatTabs::scope() const {
    const auto accountId = _session.myAccountId();
    const QString& server = _session.signIn.loginServer();
    QJsonArray parts;
    if (accountId && !server.isEmpty()) {
        parts = {server, _session.signIn.serverEpoch(), QString::number(*accountId)};
    } else {
        const QStringList& urls = _session.endpoints.urls();
        parts.append(urls.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(urls.first()));
        parts.append(accountId ? QJsonValue(QString::number(*accountId)) : QJsonValue(QJsonValue::Null));
    }
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

ChatTabs& SessionChatTabs::current() {
    const QString wanted = scope();
    if (_tabs && _tabs->scope() == wanted)
        return *_tabs;
    drop();
    auto& session = _session;
    _tabs = std::make_unique<ChatTabs>(wanted, [&session]() -> ZunoConnection* {
        return session.online() && !session.loggingOut ? session.current() : nullptr;
    });
    return *_tabs;
}

void SessionChatTabs::refresh() {
    if (_session.isDisposed)
        return;
    current().sync(true); // not awaited: the store keeps its own error and notifies
}

void SessionChatTabs::drop() {
    if (!_tabs)
        return;
    _tabs->dispose();
    // Later, not now: this may run inside the old store's own notification.
    _tabs.release()->deleteLater();
}

ChatTabs& ZunoSession::chatTabs() { return d->chatTabs.current(); }

} // namespace zuno
