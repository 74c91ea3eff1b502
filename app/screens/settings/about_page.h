#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"

#include <QCoro/QCoroTask>

class QStackedWidget;

namespace zuno {

class SettingsItem;
class ZunoSession;

// The app's name and version, a manual update check, and behind the seventh tap
// on the version row the developer's server-address override for sign-in.
class AboutPage : public kit::Page {
    Q_OBJECT
public:
    static constexpr int tapsToDeveloperDialog = 7;

    // The session is the one every settings page is opened with; nothing here needs it yet.
    explicit AboutPage(ZunoSession& session, QWidget* parent = nullptr);
    ~AboutPage() override;

    int versionTaps() const { return _taps; }
    bool checking() const { return _checking; }

    // One tap on the version row.
    void tapVersion();
    QCoro::Task<> checkForUpdates();

private:
    QCoro::Task<> _showServerDialog();
    void _setChecking(bool checking);

    int _taps = 0;
    bool _checking = false;
    SettingsItem* _checkRow;
    QStackedWidget* _checkTrailing;
    core::LifeToken _life;
};

// Pushes the about page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openAboutPage(QWidget* context, ZunoSession& session);

} // namespace zuno
