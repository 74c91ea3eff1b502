#pragma once

#include "session/notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace zuno {

// Message toasts through the desktop's notification server
// (org.freedesktop.Notifications on the session bus): one toast per chat, each
// new one replacing the chat's previous; clicking it opens the chat. Texts go
// as plain text: where the server reads markup in the body, it is escaped.
// A failing server is logged and never reported.
class DesktopNotificationAlerts final : public QObject, public DesktopAlerts {
    Q_OBJECT
public:
    static inline const QString hidePreviewKey = QStringLiteral("zuno.push.hidePreview");
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    // `callInProgress` tells whether a call rings, is being placed or runs.
    explicit DesktopNotificationAlerts(std::function<bool()> callInProgress,
                                       QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DesktopNotificationAlerts() override;

    bool windowFocused() const override;
    bool userSeesApp() const override;
    bool callInProgress() const override;
    QCoro::Task<bool> hidePreview() override;
    void showMessage(const QString& body, qint64 chatId, const QString& sender, bool silent,
                     const QString& title) override;

    // The server's id of the chat's toast on screen; none when it has none.
    std::optional<quint32> shownFor(qint64 chatId) const;

private Q_SLOTS:
    void _onClosed(uint id, uint reason);
    void _onAction(uint id, const QString& action);

private:
    struct Toast {
        qint64 chatId = 0;
        QString title;
        QString text;
        bool silent = false;
    };

    // One call at a time, so a chat's next toast knows the id to replace.
    void _next();
    void _askCapabilities();
    void _notify(const Toast& toast);

    std::function<bool()> _callInProgress;
    QDBusConnection _bus;
    std::deque<Toast> _queue;
    bool _busy = false;
    std::optional<bool> _bodyMarkup; // asked once, before the first toast
    std::map<qint64, quint32> _shown; // chat → the server's id
};

} // namespace zuno
