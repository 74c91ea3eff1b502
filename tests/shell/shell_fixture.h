#pragma once

// A signed-out or signed-in session against the loopback service, with the
// process-wide pieces the app shell touches pointed at test doubles; and the
// root view over it.
#include "calls/call_service.h"
#include "core/clock.h"
#include "core/secure_store.h"
#include "devserver/loopback_service.h"
#include "session/session.h"
#include "shell/background_bridge.h"
#include "shell/method_channel.h"
#include "models/theme_controller.h"
#include "shell/update_offers.h"
#include "shell/zuno_app.h"
#include "store/pin_lock.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace shelltest {

// A passcode whose three facts the test sets; each change notifies.
class FakePinLock final : public zuno::PinLock {
public:
    bool loaded() const override { return _loaded; }
    bool on() const override { return _on; }
    bool unlocked() const override { return _unlocked; }
    bool biometryAvailable() const override { return false; }
    bool biometryEnabled() const override { return false; }
    int intervalMinutes() const override { return 0; }
    bool storeUnreadable() const override { return false; }
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> setPin(QString) override { co_return; }
    QCoro::Task<bool> verifyPin(QString) override { co_return false; }
    QCoro::Task<int> retryDelaySeconds() override { co_return 0; }
    QCoro::Task<> removePin() override { co_return; }
    void unlock() override { set(true, _on, true); }
    void lockNow() override { set(true, _on, !_on); }
    void noteActivity() override { ++activity; }
    void onResume() override { ++resumes; }
    QCoro::Task<> setIntervalMinutes(int) override { co_return; }
    QCoro::Task<> setBiometryEnabled(bool) override { co_return; }
    QCoro::Task<bool> authenticateBiometry() override { co_return false; }

    void set(bool loaded, bool on, bool unlocked) {
        _loaded = loaded;
        _on = on;
        _unlocked = unlocked;
        Q_EMIT changed();
    }

    int activity = 0;
    int resumes = 0;

private:
    bool _loaded = true;
    bool _on = false;
    bool _unlocked = true;
};

// A native side that answers every call with null and keeps the method names.
class RecordingNativeSide final : public zuno::MethodChannel {
public:
    QCoro::Task<zuno::ChannelReply> invokeMethod(QString method, QVariant argument) override {
        calls << method;
        arguments << argument;
        at << core::Clock::I().monotonicMs();
        co_return zuno::ChannelReply::ok();
    }
    int count(const QString& method) const { return int(calls.count(method)); }

    QStringList calls;
    QVariantList arguments;
    QList<qint64> at; // the app clock's time of each call
};

class ShellFixture : public ::testing::Test {
protected:
    ShellFixture() {
        zuno::SecureVault::setInstance(&vault);
        zuno::PinLock::setInstance(&pin);
        zuno::BackgroundBridge::resetForTests();
        bob = service.addAccount({.username = QStringLiteral("bob"), .email = QStringLiteral("bob@example.com"),
                                  .password = QStringLiteral("Correct-horse1"), .displayName = QStringLiteral("Bob")});
        anna = service.addAccount({.username = QStringLiteral("anna"), .email = QStringLiteral("anna@example.com"),
                                   .password = QStringLiteral("Correct-horse1"), .displayName = QStringLiteral("Anna")});
    }
    ~ShellFixture() override {
        zuno::BackgroundBridge::resetForTests();
        zuno::PinLock::setInstance(nullptr);
        zuno::SecureVault::setInstance(nullptr);
    }

    std::unique_ptr<zuno::ZunoSession> newSession() {
        return std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
    }
    void signIn(zuno::ZunoSession& session) {
        testsupport::runTask(session.authenticate(QStringLiteral("bob@example.com"), QStringLiteral("Correct-horse1"),
                                                  service.wsUrl().toString()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return session.state() == zuno::SessionState::online; }));
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault{&secrets};
    FakePinLock pin;
    testsupport::LoopbackService service;
    qint64 bob = 0;
    qint64 anna = 0;
};

// The root view over a session made for each test and signed in by the test;
// `Updates` answers the view's update checks.
template <class Updates = zuno::NoUpdates>
class AppFixture : public ShellFixture {
protected:
    void SetUp() override {
        session = newSession();
        calls = std::make_unique<zuno::CallService>(*session);
    }
    void TearDown() override {
        app.reset();
        calls.reset();
        session->dispose();
    }

    void createApp() { app = std::make_unique<zuno::ZunoApp>(*session, theme, *calls, updates); }
    // A new root view shown offscreen at `size`, its queued work done;
    // `activate` makes it the active window first.
    void show(QSize size = {800, 600}, bool activate = false) {
        createApp();
        app->resize(size);
        app->show();
        if (activate)
            QApplication::setActiveWindow(app.get());
        testsupport::processQueuedEvents();
    }

    zuno::ThemeController theme;
    Updates updates;
    std::unique_ptr<zuno::ZunoSession> session;
    std::unique_ptr<zuno::CallService> calls;
    std::unique_ptr<zuno::ZunoApp> app;
};

} // namespace shelltest
