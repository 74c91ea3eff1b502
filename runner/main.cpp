// The program zuno_client: the Qt host of the main window, and the app's entry
// point started in it with the command line (without the program path).
#include "core/logging.h"
#include "core/preferences.h"
#include "l10n/l10n.h"
#include "l10n/language.h"
#include "runner/first_paint_mark.h"
#include "runner/host_window.h"
#include "runner/lifecycle_feed.h"
#include "runner/linux_geometry_host.h"
#include "runner/quit_signals.h"
#include "runner/screen_source.h"
#include "runner/stall_mark.h"
#include "shell/background_bridge.h"
#include "shell/desktop_links.h"
#include "shell/desktop_tray.h"
#include "shell/desktop_window.h"
#include "shell/entry_point.h"
#include "store/dev_server.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QThreadPool>

#include <QCoro/QCoroTask>

namespace {

using namespace zuno;

class WindowHost final : public AppHost, public WindowListener {
public:
    explicit WindowHost(runner::HostWindow& window) : _window(window) { window.addListener(this); }
    ~WindowHost() override { _window.removeListener(this); }

    void showRootView(QWidget* view) override { _window.setContent(view); }
    // With the tray icon the closed window only hides; without one closing ends the program, in order.
    void onWindowClose() override {
        if (!DesktopTray::present())
            EntryPoint::quit();
    }

private:
    runner::HostWindow& _window;
};

// A server given on the command line (--server URL) or in ZUNO_SERVER, for this run only.
std::optional<QString> serverOf(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--server"));
    if (at >= 0 && at + 1 < arguments.size())
        return arguments.at(at + 1);
    const QString fromEnvironment = qEnvironmentVariable("ZUNO_SERVER");
    return fromEnvironment.isEmpty() ? std::nullopt : std::optional<QString>(fromEnvironment);
}

QCoro::Task<> start(QStringList arguments, AppHost& host) {
    co_await EntryPoint::main(arguments, host);
    // The headless starts end with their work; the foreground one lives on in the loop.
    if (startModeFor(arguments) != StartMode::foreground)
        co_await EntryPoint::quit(0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zuno"));
    QApplication::setApplicationName(QStringLiteral("Zuno"));
    QApplication::setDesktopFileName(QStringLiteral("zuno_client"));
    // The session and its database close before the loop ends, never by the last window.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    // One process per profile: a later start (a link clicked in a browser, or a
    // plain second launch) hands itself to the one that holds the profile and ends.
    const std::optional<QString> link = linkArgument(arguments);
    const std::optional<QString> profileDir = core::privateAppDataDir();
    DesktopNativeSide native;
    runner::HostWindow* shown = nullptr;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString busName = SingleInstance::serviceNameFor(profileDir.value_or(QString()));
    ProfileLock profile(profileDir.value_or(QString()));
    SingleInstance instance(bus, busName, [&native, &shown](const QString& forwarded) {
        if (!forwarded.isEmpty())
            native.deliver(forwarded);
        if (shown)
            DesktopWindow::showAndFocus(); // not awaited: it only brings the window forward
    });
    const bool foreground = startModeFor(arguments) == StartMode::foreground;
    if (profileDir && !foreground && !profile.acquire()) {
        qCCritical(lcShell) << "profile: held by a running client; this background start ends";
        return 1;
    }
    if (profileDir && foreground) {
        switch (claimProfile(profile, instance, bus, busName, link)) {
        case StartClaim::run: break;
        case StartClaim::handedOver: return 0;
        case StartClaim::refused:
            loadLocale();
            qCCritical(lcShell) << "profile: held by a running client that did not answer; this start ends";
            QMessageBox::warning(nullptr, QStringLiteral("Zuno"), L::profileInUseNoAnswer());
            return 1;
        }
    }
    if (link)
        native.deliver(*link);
    BackgroundBridge::setChannel(&native);

    DevServerOverride::setForProcess(serverOf(arguments));

    runner::QtScreenSource screens;
    runner::HostWindow window(screens);
    shown = &window;
    runner::LinuxGeometryHost geometry(window, screens);
    DesktopWindow::setPlatform(&window, &geometry);
    runner::LifecycleFeed lifecycle(window);
    WindowHost host(window);
    runner::QuitSignals quitSignals([] { EntryPoint::quit(); });
    runner::FirstPaintMark::installIfAsked();
    runner::StallMark::installIfAsked();

    start(arguments, host); // not awaited: the loop below runs it
    const int code = QApplication::exec();
    shown = nullptr;
    DesktopWindow::setPlatform(nullptr, nullptr);
    BackgroundBridge::setChannel(nullptr);
    // Pooled threads end before OpenSSL's exit handler frees their state, or
    // their own thread-exit cleanup frees it a second time.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
