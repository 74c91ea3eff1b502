/*
 * Shows toasts over D-Bus and turns the server's signals back into app actions. Message toasts
 * wait in a queue that _next() drains one Notify call at a time, because the reply carries the id
 * that the chat's next toast must replace. Call and test toasts skip the queue through
 * _notifyNow(). Both ways first need the server's capabilities, which decide on escaping and on
 * the reply button. The signal slots match against the ids kept in _shown and _call, so a signal
 * for an id held in neither has no effect.
 */
#include "shell/desktop_alerts.h"

#include "core/completer.h"
#include "core/logging.h"
#include "l10n/texts_content.h"
#include "l10n/texts_shell.h"
#include "shell/background_bridge.h"
#include "shell/desktop_window.h"
#include "shell/push_service.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zuno {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
DesktopNotificationAlerts* g_current = nullptr;

// Runs `done` with the reply once the call ends; the watcher goes afterwards.
void whenAnswered(const QDBusPendingCall& call, QObject* owner, std::function<void(const QDBusMessage&)> done) {
    // The owner is both parent and receiver context: if it is destroyed first, the watcher goes
    // with it and `done` never runs, which is what lets callers capture `this`.
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [done = std::move(done)](QDBusPendingCallWatcher* self) {
                         // Deletion waits for the event loop, so the reply can still be read on
                         // the next line; a direct delete would destroy the sender inside its own
                         // signal.
                         self->deleteLater();
                         done(self->reply());
                     });
}

QString errorOf(const QDBusMessage& reply) {
    return reply.errorName().isEmpty() ? QStringLiteral("no answer") : reply.errorName() + u' ' + reply.errorMessage();
}

// An error reply or one without arguments gives none, which callers treat as a toast that was not
// shown.
std::optional<quint32> idOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toUInt();
}

} // namespace

DesktopNotificationAlerts::DesktopNotificationAlerts(std::function<bool()> callInProgress, QDBusConnection bus,
                                                     QObject* parent)
    : QObject(parent), _callInProgress(std::move(callInProgress)), _bus(std::move(bus)) {
    const bool listening =
        _bus.connect(service, path, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(_onClosed(uint, uint))) &&
        _bus.connect(service, path, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(_onAction(uint, QString))) &&
        _bus.connect(service, path, kInterface, QStringLiteral("NotificationReplied"), this,
                     SLOT(_onReplied(uint, QString)));
    // A failed connection is only logged and construction goes on; the && chain above stops at the
    // first one that fails.
    if (!listening) {
        const QDBusError error = _bus.lastError();
        qCWarning(lcShell).noquote() << QStringLiteral("DesktopNotifications.init failed: ") +
                                            (error.isValid() ? error.name() + u' ' + error.message()
                                                             : QStringLiteral("no session bus"));
    }
    g_current = this;
}

DesktopNotificationAlerts::~DesktopNotificationAlerts() {
    // A newer instance may have taken the place already, and destroying the older one must not
    // clear it.
    if (g_current == this)
        g_current = nullptr;
    _bus.disconnect(service, path, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(_onClosed(uint, uint)));
    _bus.disconnect(service, path, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(_onAction(uint, QString)));
    _bus.disconnect(service, path, kInterface, QStringLiteral("NotificationReplied"), this,
                    SLOT(_onReplied(uint, QString)));
}

DesktopNotificationAlerts* DesktopNotificationAlerts::current() { return g_current; }

bool DesktopNotificationAlerts::windowFocused() const { return DesktopWindow::focused().value(); }

bool DesktopNotificationAlerts::userSeesApp() const { return BackgroundBridge::userSeesApp(); }

// An empty function counts as no call.
bool DesktopNotificationAlerts::callInProgress() const { return _callInProgress && _callInProgress(); }

QCoro::Task<bool> DesktopNotificationAlerts::hidePreview() { return PushService::hidePreview(); }

bool DesktopNotificationAlerts::available() const {
    if (!_bus.isConnected() || !_bus.interface())
        return false;
    // Both questions in this method go to the bus itself and block until it answers; neither
    // starts a notification server.
    const QDBusReply<bool> registered = _bus.interface()->isServiceRegistered(service);
    if (registered.isValid() && registered.value())
        return true;
    // A server started on demand is not registered until the first call.
    const QDBusReply<QStringList> activatable = _bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

void DesktopNotificationAlerts::showMessage(const QString& body, qint64 chatId, const QString& sender, bool silent,
                                            const QString& title) {
    // Sender "Ann" with body "hi" gives "Ann: hi"; an empty sender leaves the body alone.
    const QString text = sender.isEmpty() ? body : sender + QStringLiteral(": ") + body;
    _queue.push_back({chatId, title, text, silent});
    _next();
}

void DesktopNotificationAlerts::closeForChat(qint64 chatId) {
    // A toast still on its way is dropped too: the chat is read.
    std::erase_if(_queue, [chatId](const Toast& t) { return t.chatId == chatId; });
    const auto it = _shown.find(chatId);
    if (it == _shown.end())
        return;
    const quint32 id = it->second;
    // Forgotten before the server confirms, so the NotificationClosed that follows finds nothing
    // and the chat's next toast starts afresh instead of replacing this id.
    _shown.erase(it);
    _close(id);
}

std::optional<quint32> DesktopNotificationAlerts::shownFor(qint64 chatId) const {
    const auto it = _shown.find(chatId);
    return it == _shown.end() ? std::nullopt : std::optional(it->second);
}

void DesktopNotificationAlerts::_close(quint32 id) {
    auto call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    _bus.asyncCall(call); // a toast already gone is no failure
}

QString DesktopNotificationAlerts::_body(const QString& text) const {
    // With markup "a<b" is sent as "a&lt;b"; a plain server would show that entity literally, so
    // it gets the text unchanged. Capabilities must be known before this is called, or the text
    // goes out unescaped.
    const bool markup = _capabilities && _capabilities->contains(QStringLiteral("body-markup"));
    return markup ? text.toHtmlEscaped() : text;
}

void DesktopNotificationAlerts::_next() {
    // Called after each push and after each finished call. While a call is under way it does
    // nothing, as that call's reply handler comes back here.
    if (_busy || _queue.empty())
        return;
    // The toast stays in the queue while the question is out; the answer calls _next() again and
    // it is sent then.
    if (!_capabilities) {
        _askCapabilities();
        return;
    }
    const Toast toast = _queue.front();
    _queue.pop_front();
    _notify(toast);
}

void DesktopNotificationAlerts::_askCapabilities() {
    // Holds the queue until the answer. A failed answer is stored as an empty list, so _next()
    // does not ask again.
    _busy = true;
    const auto call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("GetCapabilities"));
    whenAnswered(_bus.asyncCall(call), this, [this](const QDBusMessage& reply) {
        // Without an answer the server is taken for a plain one: no markup, no replies.
        _capabilities = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                            ? reply.arguments().constFirst().toStringList()
                            : QStringList();
        _busy = false;
        _next();
    });
}

// The awaitable counterpart of _askCapabilities() for toasts outside the queue. It leaves _busy
// alone, so both may be asking at the same time.
QCoro::Task<> DesktopNotificationAlerts::_ensureCapabilities() {
    if (_capabilities)
        co_return;
    core::Completer<bool> answered;
    const auto call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("GetCapabilities"));
    whenAnswered(_bus.asyncCall(call), this, [this, answered](const QDBusMessage& reply) mutable {
        // The queue's own question may have been answered meanwhile; the first stored answer
        // stays.
        if (!_capabilities)
            _capabilities = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                ? reply.arguments().constFirst().toStringList()
                                : QStringList();
        answered.complete(true);
    });
    co_await answered.wait();
}

void DesktopNotificationAlerts::_notify(const Toast& toast) {
    _busy = true;
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                      {QStringLiteral("suppress-sound"), toast.silent}};
    if (!toast.silent)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // The list alternates key and label. The default action's label is empty because it stands for
    // a click on the toast itself.
    QStringList actions{defaultAction, QString(), markReadAction, L::toastMarkRead()};
    // _capabilities is dereferenced unchecked: _next() calls this method only once it is set.
    if (_capabilities->contains(replyAction))
        actions << replyAction << L::reply();
    // The second argument is the id to replace: if the chat's toast is 7, 7 is sent and that toast
    // changes in place; with none on screen 0 asks for a new one. The final -1 leaves the display
    // time to the server.
    auto call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("Notify"));
    // The summary is plain text by the protocol; the body only where the server reads no markup.
    call << QStringLiteral("Zuno") << shownFor(toast.chatId).value_or(0) << QString() << toast.title
         << _body(toast.text) << actions << hints << qint32(-1);
    // Copied because `toast` refers to a local of _next(), which is gone when the reply arrives.
    const qint64 chatId = toast.chatId;
    whenAnswered(_bus.asyncCall(call), this, [this, chatId](const QDBusMessage& reply) {
        if (const auto id = idOf(reply))
            _shown[chatId] = *id;
        else
            qCWarning(lcShell).noquote() << QStringLiteral("DesktopNotifications.showMessage failed: ")
                                                + errorOf(reply);
        // Released after a failure too, otherwise one refused toast would hold up the queue for
        // good.
        _busy = false;
        _next();
    });
}

QCoro::Task<std::optional<quint32>> DesktopNotificationAlerts::_notifyNow(QString operation, QString title,
                                                                          QString body, QStringList actions,
                                                                          QVariantMap hints, quint32 replaces) {
    // The object may be destroyed during the wait below, so members are touched again only after
    // this pointer has been checked. The parameters are taken by value for the same reason: they
    // must outlive the caller.
    QPointer<DesktopNotificationAlerts> self(this);
    co_await _ensureCapabilities();
    if (!self)
        co_return std::nullopt;
    auto call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Zuno") << replaces << QString() << title << _body(body) << actions << hints
         << qint32(-1);
    auto answer = std::make_shared<core::Completer<QDBusMessage>>();
    whenAnswered(_bus.asyncCall(call), this, [answer](const QDBusMessage& reply) { answer->complete(reply); });
    const QDBusMessage reply = co_await answer->wait();
    const auto id = idOf(reply);
    if (!id)
        qCWarning(lcShell).noquote() << QStringLiteral("DesktopNotifications.") + operation +
                                            QStringLiteral(" failed: ") + errorOf(reply);
    co_return id;
}

void DesktopNotificationAlerts::showCall(qint64 callId, const QString& peer, bool video) {
    // Each showCall() and closeCall() takes a new number. A reply that comes back with an older
    // one belongs to a toast that is no longer wanted.
    const quint64 revision = ++_callRevision;
    const quint32 replaces = _call ? _call->id : 0;
    // Until the new id arrives there is no current call toast, so a click on the old one is not
    // taken for the new call.
    _call.reset();
    // Urgency has to travel as a D-Bus byte, hence the uchar; a plain 2 would go out as an int.
    // "resident" asks the server to keep the toast after an action is used.
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("call.incoming")},
                      {QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                      {QStringLiteral("suppress-sound"), true},
                      {QStringLiteral("resident"), true}};
    const QStringList actions{defaultAction, QString(), acceptAction, L::toastAccept(), declineAction,
                              L::toastDecline()};
    auto showing = _notifyNow(QStringLiteral("showCall"), video ? L::incomingVideoCall() : L::incomingCall(), peer,
                              actions, hints, replaces);
    QPointer<DesktopNotificationAlerts> self(this);
    // Everything is passed as a parameter, not captured: the lambda object dies at the end of this
    // statement, while parameters live in the coroutine's frame until it finishes.
    [](auto showing, QPointer<DesktopNotificationAlerts> self, quint64 revision, qint64 callId) -> QCoro::Task<> {
        const auto id = co_await std::move(showing);
        if (!self || !id)
            co_return;
        // For example, showCall() takes revision 4 and closeCall() makes it 5 before the id is
        // known; the reply then sees 4 against 5 and closes the toast at once.
        if (self->_callRevision != revision) {
            self->_close(*id); // closed or replaced while it was on its way
            co_return;
        }
        self->_call = CallToast{callId, *id};
    }(std::move(showing), self, revision, callId);
}

void DesktopNotificationAlerts::closeCall() {
    // Raised even when no toast is on screen, so that one still on its way is closed on arrival.
    ++_callRevision;
    if (const auto call = std::exchange(_call, std::nullopt))
        _close(call->id);
}

QCoro::Task<bool> DesktopNotificationAlerts::showTest(QString body) {
    const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                            {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    const QStringList noActions;
    // Replaces nothing, and its id is not kept, so clicks on the test toast lead nowhere.
    auto showing = _notifyNow(QStringLiteral("showTest"), QStringLiteral("Zuno"), body, noActions, hints, 0);
    const auto id = co_await std::move(showing);
    co_return id.has_value();
}

void DesktopNotificationAlerts::_onClosed(uint id, uint) {
    // A closed toast's id must not be offered for replacement again; shownFor() then gives none
    // and the next toast is a new one.
    std::erase_if(_shown, [id](const auto& entry) { return entry.second == id; });
    if (_call && _call->id == id)
        _call.reset();
}

void DesktopNotificationAlerts::_onAction(uint id, const QString& action) {
    if (_call && _call->id == id) {
        const qint64 callId = _call->callId;
        // A click on the toast itself only raises the window. The call stays tracked, so accept or
        // decline on the same toast still works afterwards.
        if (action == defaultAction) {
            DesktopWindow::showAndFocus();
            return;
        }
        if (action != acceptAction && action != declineAction)
            return;
        // Cleared before the hook runs, so a second click on the same toast does not report the
        // call twice.
        _call.reset();
        if (action == acceptAction)
            DesktopWindow::showAndFocus();
        // The hook is copied before the call, so it stays alive even if its slot is reassigned
        // while it runs.
        if (const auto onCall = BackgroundBridge::hooks().onCallAction)
            onCall(callId, action);
        return;
    }
    for (const auto& [chatId, shown] : _shown) {
        if (shown != id)
            continue;
        // `chatId` refers into the map entry erased below, so the value is copied first. Erasing
        // inside the loop is fine only because the method returns without advancing the iterator.
        const qint64 chat = chatId;
        if (action == defaultAction) {
            _shown.erase(chat);
            DesktopWindow::showAndFocus(); // not awaited: the chat opens behind it as the window comes up
            if (const auto open = BackgroundBridge::hooks().onOpenChat)
                open(chat);
        } else if (action == markReadAction) {
            // Removed before the handler runs, so a closeForChat() made from there finds no toast
            // to close.
            _shown.erase(chat);
            if (_markRead)
                _markRead(chat);
        }
        return;
    }
}

void DesktopNotificationAlerts::_onReplied(uint id, const QString& text) {
    for (const auto& [chatId, shown] : _shown) {
        if (shown != id)
            continue;
        const qint64 chat = chatId;
        _shown.erase(chat);
        // "  ok " is passed on as "ok". A blank reply sends nothing, though the toast has already
        // been forgotten.
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return;
        if (const auto reply = BackgroundBridge::hooks().onReplyAction)
            reply(chat, trimmed);
        return;
    }
}

} // namespace zuno
