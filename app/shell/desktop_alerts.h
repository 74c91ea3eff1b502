#pragma once

#include "session/notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace zuno {

// Toasts through the desktop's notification server
// (org.freedesktop.Notifications on the session bus): one per chat for new
// messages, each replacing the chat's previous, with "mark as read" and, where
// the server offers it, an inline reply; one for a ringing call with accept
// and decline; and a test toast for the settings. Clicking a toast brings the
// window forward and opens the chat. Texts go as plain text: where the server
// reads markup in the body, it is escaped. A failing server is logged and
// never reported.
class DesktopNotificationAlerts final : public QObject, public DesktopAlerts {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString defaultAction = QStringLiteral("default");
    static inline const QString replyAction = QStringLiteral("inline-reply");
    static inline const QString markReadAction = QStringLiteral("mark-read");
    static inline const QString acceptAction = QStringLiteral("accept");
    static inline const QString declineAction = QStringLiteral("decline");

    // `callInProgress` tells whether a call rings, is being placed or runs.
    explicit DesktopNotificationAlerts(std::function<bool()> callInProgress,
                                       QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DesktopNotificationAlerts() override;

    // The alerts of the running app, for the settings' test toast; none before start.
    static DesktopNotificationAlerts* current();

    bool windowFocused() const override;
    bool userSeesApp() const override;
    bool callInProgress() const override;
    QCoro::Task<bool> hidePreview() override;
    void showMessage(const QString& body, qint64 chatId, const QString& sender, bool silent,
                     const QString& title) override;
    void closeForChat(qint64 chatId) override;

    // Whether a notification server answers on the bus.
    bool available() const;
    // The ringing call's toast, replacing an earlier one; no sound (the call rings itself).
    void showCall(qint64 callId, const QString& peer, bool video);
    void closeCall();
    // A toast titled "Zuno"; true once the server showed it.
    QCoro::Task<bool> showTest(QString body);

    // A click on a message toast's "mark as read"; set by the app shell.
    void setMarkRead(std::function<void(qint64 chatId)> markRead) { _markRead = std::move(markRead); }

    // The server's id of the chat's toast on screen; none when it has none.
    std::optional<quint32> shownFor(qint64 chatId) const;
    std::optional<quint32> callToast() const { return _call ? std::optional(_call->id) : std::nullopt; }

private Q_SLOTS:
    void _onClosed(uint id, uint reason);
    void _onAction(uint id, const QString& action);
    void _onReplied(uint id, const QString& text);

private:
    struct Toast {
        qint64 chatId = 0; // 0 for the call and test toasts
        QString title;
        QString text;
        bool silent = false;
    };
    struct CallToast {
        qint64 callId = 0;
        quint32 id = 0;
    };

    // One call at a time, so a chat's next toast knows the id to replace.
    void _next();
    void _askCapabilities();
    void _notify(const Toast& toast);
    QString _body(const QString& text) const;
    void _close(quint32 id);
    // A toast shown at once; a failure is logged as `operation`'s ("showCall", "showTest").
    QCoro::Task<std::optional<quint32>> _notifyNow(QString operation, QString title, QString body,
                                                    QStringList actions, QVariantMap hints, quint32 replaces);
    QCoro::Task<> _ensureCapabilities();

    std::function<bool()> _callInProgress;
    std::function<void(qint64)> _markRead;
    QDBusConnection _bus;
    std::deque<Toast> _queue;
    bool _busy = false;
    std::optional<QStringList> _capabilities; // asked once, before the first toast
    std::map<qint64, quint32> _shown;         // chat → the server's id
    std::optional<CallToast> _call;
    quint64 _callRevision = 0;
};

} // namespace zuno
