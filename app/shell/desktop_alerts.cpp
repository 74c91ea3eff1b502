#include "shell/desktop_alerts.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "shell/background_bridge.h"
#include "shell/desktop_window.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zuno {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// Runs `done` with the reply once the call ends; the watcher goes afterwards.
void whenAnswered(const QDBusPendingCall& call, QObject* owner, std::function<void(const QDBusMessage&)> done) {
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [done = std::move(done)](QDBusPendingCallWatcher* self) {
                         self->deleteLater();
                         done(self->reply());
                     });
}

QString errorOf(const QDBusMessage& reply) {
    return reply.errorName().isEmpty() ? QStringLiteral("no answer") : reply.errorName() + u' ' + reply.errorMessage();
}

} // namespace

DesktopNotificationAlerts::DesktopNotificationAlerts(std::function<bool()> callInProgress, QDBusConnection bus,
                                                     QObject* parent)
    : QObject(parent), _callInProgress(std::move(callInProgress)), _bus(std::move(bus)) {
    _bus.connect(service, path, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(_onClosed(uint, uint)));
    _bus.connect(service, path, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(_onAction(uint, QString)));
}

DesktopNotificationAlerts::~DesktopNotificationAlerts() {
    _bus.disconnect(service, path, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(_onClosed(uint, uint)));
    _bus.disconnect(service, path, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(_onAction(uint, QString)));
}

bool DesktopNotificationAlerts::windowFocused() const { return DesktopWindow::focused().value(); }

bool DesktopNotificationAlerts::userSeesApp() const { return BackgroundBridge::userSeesApp(); }

bool DesktopNotificationAlerts::callInProgress() const { return _callInProgress && _callInProgress(); }

QCoro::Task<bool> DesktopNotificationAlerts::hidePreview() {
    co_return core::Preferences::I().getBool(hidePreviewKey).value_or(false);
}

void DesktopNotificationAlerts::showMessage(const QString& body, qint64 chatId, const QString& sender, bool silent,
                                            const QString& title) {
    const QString text = sender.isEmpty() ? body : sender + QStringLiteral(": ") + body;
    _queue.push_back({chatId, title, text, silent});
    _next();
}

std::optional<quint32> DesktopNotificationAlerts::shownFor(qint64 chatId) const {
    const auto it = _shown.find(chatId);
    return it == _shown.end() ? std::nullopt : std::optional(it->second);
}

void DesktopNotificationAlerts::_next() {
    if (_busy || _queue.empty())
        return;
    if (!_bodyMarkup) {
        _askCapabilities();
        return;
    }
    const Toast toast = _queue.front();
    _queue.pop_front();
    _notify(toast);
}

void DesktopNotificationAlerts::_askCapabilities() {
    _busy = true;
    const auto call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("GetCapabilities"));
    whenAnswered(_bus.asyncCall(call), this, [this](const QDBusMessage& reply) {
        // Without an answer the body is taken for plain text: a server that cannot say reads no markup.
        _bodyMarkup = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                      && reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
        _busy = false;
        _next();
    });
}

void DesktopNotificationAlerts::_notify(const Toast& toast) {
    _busy = true;
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                      {QStringLiteral("suppress-sound"), toast.silent}};
    if (!toast.silent)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    auto call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("Notify"));
    // The summary is plain text by the protocol; the body only where the server reads no markup.
    call << QStringLiteral("Zuno") << shownFor(toast.chatId).value_or(0) << QString() << toast.title
         << (*_bodyMarkup ? toast.text.toHtmlEscaped() : toast.text) << QStringList{kDefaultAction, QString()}
         << hints << qint32(-1);
    const qint64 chatId = toast.chatId;
    whenAnswered(_bus.asyncCall(call), this, [this, chatId](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            _shown[chatId] = reply.arguments().constFirst().toUInt();
        else
            qCWarning(lcShell).noquote() << QStringLiteral("toast not shown: ") + errorOf(reply);
        _busy = false;
        _next();
    });
}

void DesktopNotificationAlerts::_onClosed(uint id, uint) {
    std::erase_if(_shown, [id](const auto& entry) { return entry.second == id; });
}

void DesktopNotificationAlerts::_onAction(uint id, const QString& action) {
    if (action != kDefaultAction)
        return;
    for (const auto& [chatId, shown] : _shown) {
        if (shown != id)
            continue;
        DesktopWindow::showAndFocus(); // not awaited: the chat opens behind it as the window comes up
        if (const auto open = BackgroundBridge::hooks().onOpenChat)
            open(chatId);
        return;
    }
}

} // namespace zuno
