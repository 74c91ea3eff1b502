#pragma once

#include "core/clock.h"
#include "domain/push_status.h"
#include "kit/app_bar.h"

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zuno {

// Every outside service the push setup page reaches.
struct PushSetupActions {
    using Progress = std::function<void(qint64 received, std::optional<qint64> total)>;

    std::function<QCoro::Task<PushStatus>()> status;
    std::function<QCoro::Task<qint64>()> sdkInt;
    std::function<QCoro::Task<bool>(QString url)> openUrl;
    std::function<QCoro::Task<>()> retryRegistration;
    std::function<QCoro::Task<bool>(QString packageId)> useDistributor;
    std::function<QCoro::Task<>()> disable;
    std::function<QCoro::Task<bool>()> canRequestPackageInstalls;
    std::function<QCoro::Task<bool>()> openInstallSourceSettings;
    // The downloaded file's path; DownloadException or DownloadCancelledException.
    std::function<QCoro::Task<QString>(Progress progress, std::function<bool()> cancelled)> download;
    // "status" and "detail" of the package installer.
    std::function<QCoro::Task<QMap<QString, QString>>(QString path)> install;
    // The number of subscriptions the test went to.
    std::function<QCoro::Task<int>()> sendTest;

    // The real services; the app shell fills it at start. Unset members answer
    // like a platform without push: status unsupported, every opener false.
    static PushSetupActions& defaults();
};

// Guides the user through background delivery by push: how far registration
// has come, the step that comes next, and the technical details. On this
// platform the status is always "unsupported": only the two cards show.
class PushSetupScreen : public kit::Page {
    Q_OBJECT
public:
    enum class InstallPhase { idle, needPermission, downloading, handingOver, failed };
    enum class TestPhase { idle, waiting, delivered, noSubscription, timeout, error };
    static constexpr qint64 kTestTimeoutMs = 30'000;
    // The alternative provider's page in its app store.
    static QString alternativeUrl() { return pushDistributors()[1].storeUrl; }

    explicit PushSetupScreen(PushSetupActions actions, QWidget* parent = nullptr);
    ~PushSetupScreen() override;

    const std::optional<PushStatus>& status() const { return _status; }
    bool busy() const { return _busy; }
    InstallPhase installPhase() const { return _install; }
    TestPhase testPhase() const { return _test; }
    std::optional<QString> installError() const { return _installError; }

    QCoro::Task<> reload();
    QCoro::Task<> recheckAfterReturn();
    QCoro::Task<> startInstall();
    void cancelDownload() { _cancel = true; }
    QCoro::Task<> runTestPush();
    void onTestDelivered();

private:
    QCoro::Task<> _withBusy(std::function<QCoro::Task<>()> action);
    QCoro::Task<> _beginDownload();
    QCoro::Task<> _openInstallSourceSettings();
    QCoro::Task<> _chooseDistributor();
    QCoro::Task<> _whyNeeded();
    QCoro::Task<> _installAlternative();
    void _setInstall(InstallPhase phase, std::optional<QString> error = std::nullopt);
    void _rebuild();
    QWidget* _statusCard();
    QList<QWidget*> _actions();
    QList<QWidget*> _installViews();
    QList<QWidget*> _testViews();
    QWidget* _diagnostics();

    PushSetupActions _a;
    std::optional<PushStatus> _status;
    qint64 _sdkInt = 0;
    bool _busy = false;
    InstallPhase _install = InstallPhase::idle;
    qint64 _received = 0;
    std::optional<qint64> _total;
    std::optional<QString> _installError;
    bool _cancel = false;
    TestPhase _test = TestPhase::idle;
    std::optional<QString> _testError;
    core::TimerHandle _testTimer;
    bool _diagOpen = false;
    QVBoxLayout* _column;
    std::function<void()> _statusSlot;
    std::function<void()> _deliveredSlot;
};

// Pushes the page with the default services; completes when it is closed.
QCoro::Task<> openPushSetupPage(QWidget* context);

} // namespace zuno
