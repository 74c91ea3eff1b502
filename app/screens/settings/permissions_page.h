#pragma once

#include "kit/app_bar.h"

#include <QMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zuno {

class SettingsNote;
class ZunoSession;

// One row per need of message delivery and calls, green when the system
// grants it and red when not, with a button to the system screen that fixes
// it. When the host reports no permissions at all (this desktop), the checks
// of a desktop computer are shown instead: notifications with a test, notes on
// capture and delivery, and the server in use.
class SettingsPermissionsScreen : public kit::Page {
    Q_OBJECT
public:
    static constexpr qint64 kRecheckDelayMs = 400;

    explicit SettingsPermissionsScreen(ZunoSession& session, QWidget* parent = nullptr);

    // Asks the host again (the refresh button, and after each fix).
    QCoro::Task<> reload();
    bool desktopVariant() const { return _loaded && _perms && _perms->isEmpty(); }
    std::optional<bool> pushOk() const { return _pushOk; }
    bool loaded() const { return _loaded; }

private:
    QCoro::Task<> _loadPushStatus();
    void _rebuild();
    void _desktopRows(QList<QWidget*>& rows);
    void _phoneRows(QList<QWidget*>& rows);
    bool _ok(const QString& name) const;
    QWidget* _row(std::function<QCoro::Task<>()> fix, const QString& key, const QString& icon, bool state,
                  const QString& title, const QString& why, bool neutral = false,
                  std::optional<QString> fixLabel = std::nullopt);
    QCoro::Task<> _runFix(std::function<QCoro::Task<>()> fix);
    QCoro::Task<> _showTest();

    ZunoSession& _session;
    std::optional<QMap<QString, bool>> _perms;
    bool _loaded = false;
    std::optional<bool> _pushOk;
    QWidget* _legendHost;
    QVBoxLayout* _rows;
    QWidget* _card;
};

QCoro::Task<> openPermissionsPage(QWidget* context, ZunoSession& session);

} // namespace zuno
