// A first sign-in in the shown root view (1280 × 720, offscreen) against a loopback
// service: the time from the sign-in being sent to the first paint of the account's
// home, and the longest time the event loop did not come round (a 1 ms heartbeat's
// widest gap) from the beat that first sees the account signed in until that paint:
// the client's own work (its database, the sign-in screen going, the home built and
// painted), not the in-process service's before it answered. Each run signs in to an
// account of its own, so its database is new, as on a first sign-in; each account has
// 200 chats. Beside it, in the same run, the baseline: the sign-in screen's own full
// repaint in the same window, one frame. The gap may be at most two frames, 33 ms.
#include "bench_world.h"

#include "calls/call_service.h"
#include "models/theme_controller.h"
#include "screens/auth/login_screen.h"
#include "screens/home/home_shell.h"
#include "shell/update_offers.h"
#include "shell/zuno_app.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

namespace v1 = zuno::v1;
using namespace std::chrono_literals;

constexpr int kAccounts = 64;
constexpr int kChats = 200;

// The widest gap between beats of a 1 ms timer, counted from the first beat at which
// `from` holds, until stopped.
class Heartbeat {
public:
    explicit Heartbeat(std::function<bool()> from) : _from(std::move(from)) {
        _beat.setTimerType(Qt::PreciseTimer);
        _beat.setInterval(1);
        QObject::connect(&_beat, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            if (_counting)
                _widestNs = std::max(_widestNs, now - _lastNs);
            else
                _counting = _from();
            _lastNs = now;
        });
        _clock.start();
        _lastNs = 0;
        _beat.start();
    }
    // The gap under way counts too: it ends with the paint.
    double stop() {
        _beat.stop();
        if (_counting)
            _widestNs = std::max(_widestNs, _clock.nsecsElapsed() - _lastNs);
        return double(_widestNs) / 1e6;
    }

private:
    std::function<bool()> _from;
    QTimer _beat;
    QElapsedTimer _clock;
    qint64 _lastNs = 0;
    qint64 _widestNs = 0;
    bool _counting = false;
};

// Whether a paint reached the signed-in home shown in `app`'s window (the root view
// tells of it only once the fade is over).
class HomePaint final : public QObject {
public:
    explicit HomePaint(zuno::ZunoApp& app) : _app(app) { qApp->installEventFilter(this); }
    ~HomePaint() override { qApp->removeEventFilter(this); }
    bool seen() const { return _seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!_seen && event->type() == QEvent::Paint) {
            auto* home = qobject_cast<zuno::HomeShell*>(_app.homePage());
            auto* widget = qobject_cast<QWidget*>(watched);
            _seen = home && widget && (widget == home || home->isAncestorOf(widget));
        }
        return false;
    }

private:
    zuno::ZunoApp& _app;
    bool _seen = false;
};

struct World : benchsupport::BenchWorld {
    std::vector<QString> accounts; // e-mail addresses, one per sign-in
    zuno::ThemeController theme;
    zuno::NoUpdates updates;
    std::unique_ptr<zuno::CallService> calls;
    std::unique_ptr<zuno::ZunoApp> app;

    World() {
        std::vector<qint64> people;
        for (int i = 0; i < 20; ++i)
            people.push_back(addPerson(QStringLiteral("peer%1").arg(i), QStringLiteral("Person number %1").arg(i)));
        for (int a = 0; a < kAccounts; ++a) {
            const QString user = QStringLiteral("user%1").arg(a);
            const qint64 me = addPerson(user, QStringLiteral("User %1").arg(a));
            for (int c = 0; c < kChats; ++c) {
                const qint64 other = people[size_t(c % people.size())];
                const qint64 chat = c % 5 == 0
                                        ? service.addChat(v1::CHAT_TYPE_GROUP, {me, other}, QStringLiteral("Group %1").arg(c))
                                        : service.addChat(v1::CHAT_TYPE_PRIVATE, {me, other});
                service.postMessage(chat, other, QStringLiteral("Message of chat %1 with some words").arg(c));
            }
            accounts.push_back(user + QStringLiteral("@example.com"));
        }
        newSession();
        calls = std::make_unique<zuno::CallService>(*session);
        app = std::make_unique<zuno::ZunoApp>(*session, theme, *calls, updates);
        app->resize(1280, 720);
        app->show();
        testsupport::processQueuedEvents();
    }
    ~World() {
        app.reset();
        calls.reset();
        session->dispose();
    }
};

World& world() {
    static World w;
    return w;
}

void SignInToHomeFrame(benchmark::State& state) {
    World& w = world();
    size_t next = 0;
    std::vector<double> widest;
    for (auto _ : state) {
        if (next == w.accounts.size()) {
            state.SkipWithError("out of fresh accounts");
            return;
        }
        const HomePaint painted(*w.app);
        Heartbeat heartbeat([&] { return w.session->account().has_value(); });
        QElapsedTimer elapsed;
        elapsed.start();
        auto signingIn = w.session->authenticate(w.accounts[next++], benchsupport::BenchWorld::password(),
                                                 w.service.wsUrl().toString());
        const bool shown = testsupport::waitUntil([&] { return painted.seen(); }, 60s);
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        widest.push_back(heartbeat.stop());
        testsupport::runTask(std::move(signingIn), 60s);
        if (!shown || !qobject_cast<zuno::HomeShell*>(w.app->homePage())) {
            state.SkipWithError("the home was never painted");
            return;
        }
        // Back on the sign-in screen, settled, for the next run.
        testsupport::waitUntil([&] { return w.session->state() == zuno::SessionState::online; }, 60s);
        testsupport::runTask(w.session->logout(), 60s);
        testsupport::waitUntil([&] { return !w.app->signedIn(); }, 60s);
        testsupport::processQueuedEvents();
    }
    std::sort(widest.begin(), widest.end());
    if (!widest.empty()) {
        state.counters["widest_gap_median_ms"] = widest[widest.size() / 2];
        state.counters["widest_gap_max_ms"] = widest.back();
    }
}

// One frame of a window of the same size: the sign-in screen painted whole.
void SignInScreenFrame(benchmark::State& state) {
    World& w = world();
    zuno::LoginScreen screen(*w.session);
    screen.resize(1280, 720);
    screen.show();
    testsupport::processQueuedEvents();
    QImage image(screen.size() * screen.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(screen.devicePixelRatio());
    for (auto _ : state) {
        QPainter painter(&image);
        screen.render(&painter);
    }
}

} // namespace

BENCHMARK(SignInToHomeFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(24);
BENCHMARK(SignInScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("zuno-bench"));
    QApplication::setApplicationName(QStringLiteral("signin"));
    benchmark::Initialize(&argc, argv);
    world();
    benchsupport::RatioReporter reporter(
        "SignInScreenFrame/real_time", "Each beside one frame of the sign-in screen (goal: widest gap of a sign-in at most 33 ms):",
        [](const std::string& name, double ms, double ratio) {
            std::printf("  %-28s %8.2f ms  %6.1f x\n", name.c_str(), ms, ratio);
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    world().app.reset();
    return 0;
}
