#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"
#include "screens/account/session_row.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QStackedWidget;

namespace zuno {

class SettingsItem;
class SettingsListView;
class ZunoSession;

// The devices the account is signed in on: each other session can be ended,
// or all of them at once; the server's limit after which idle sessions end by
// themselves is set here; and how a new device is linked is explained. It shows
// what the server answered on the last load and stores nothing.
class DevicesScreen : public kit::Page {
    Q_OBJECT
public:
    explicit DevicesScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~DevicesScreen() override;

    const std::vector<SessionRow>& rows() const { return _rows; }
    std::optional<quint32> autoSessionDays() const { return _autoDays; }
    bool loading() const { return _loading; }
    const std::optional<QString>& errorText() const { return _error; }

    QCoro::Task<> reload();
    QCoro::Task<> revoke(SessionRow row);
    QCoro::Task<> revokeOthers();
    QCoro::Task<> pickAutoSessionDays();
    QCoro::Task<> linkDevice();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void _refresh();
    QWidget* _buildList();
    void _applyAutoSubtitle();
    QString _autoLabel() const;

    ZunoSession& _session;
    std::vector<SessionRow> _rows;
    std::optional<quint32> _autoDays;
    bool _loading = true;
    std::optional<QString> _error;
    bool _failedOffline = false;

    QStackedWidget* _stack;
    QWidget* _progress;
    QWidget* _errorPage = nullptr;
    SettingsListView* _list = nullptr;
    SettingsItem* _autoItem = nullptr;
    core::LifeToken _life;
};

// Pushes the devices screen on the navigator of `context` (the settings home's
// Devices row); completes when it is closed.
QCoro::Task<> openDevicesScreen(QWidget* context, ZunoSession& session);

} // namespace zuno
