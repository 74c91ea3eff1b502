// The conversation feed over a group chat of 10,000 cached messages (many
// senders, replies, long texts, own ones among them), offscreen at 1280 × 720:
// opening it to the first painted frame (beside an empty chat's feed as the
// baseline), the frame times of scrolling through all of it (median and 99th
// percentile, goal: both under 16 ms), and the memory it grows by.
#include "bench_memory.h"

#include "core/secure_store.h"
#include "devserver/loopback_service.h"
#include "kit/theme.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "session/session.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace v1 = zuno::v1;
// World posts this many messages and starts its history walk at kMessages + 1, so both follow a
// change here.
constexpr int kMessages = 10'000;

// The declaration order matters: vault holds a pointer to secrets, and session is built on vault
// and logs in to service. Members are destroyed in reverse, so the session goes before what it was
// given.
struct World {
    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault{&secrets};
    testsupport::LoopbackService service;
    std::unique_ptr<zuno::ZunoSession> session;
    qint64 chat = 0;
    qint64 emptyChat = 0;

    World() {
        zuno::SecureVault::setInstance(&vault);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        auto person = [&](const QString& user, const QString& name) {
            return service.addAccount({.username = user, .email = user + QStringLiteral("@example.com"),
                                       .password = QStringLiteral("Correct-horse1"), .displayName = name});
        };
        // Bob is the first member and also the account that authenticate() logs in with below, so
        // the messages he sends are the session's own.
        const qint64 me = person(QStringLiteral("bob"), QStringLiteral("Боб"));
        QList<qint64> members{me};
        for (int i = 0; i < 12; ++i)
            members << person(QStringLiteral("user%1").arg(i), QStringLiteral("Участник %1").arg(i));
        chat = service.addChat(v1::CHAT_TYPE_GROUP, members, QStringLiteral("Большой чат"));
        emptyChat = service.addChat(v1::CHAT_TYPE_GROUP, members, QStringLiteral("Пустой чат"));
        const QString words = QStringLiteral("Длинное сообщение с разными словами, чтобы строки переносились. ");
        for (int i = 0; i < kMessages; ++i) {
            // Spreads senders over the 13 members without a plain rotation: i = 0, 1, 2, 3 picks
            // members 0, 7, 1 and 9. Index 0 is Bob.
            const qint64 sender = members[(i * 7 + i / 3) % members.size()];
            // Varies the height of the rows. Every ninth message repeats the long sentence six
            // times, the others i % 3 times: i = 3 adds none, i = 5 adds two, i = 9 adds six.
            QString text = QStringLiteral("Сообщение %1. ").arg(i) + words.repeated(i % 9 == 0 ? 6 : i % 3);
            const v1::Message posted = service.postMessage(chat, sender, text);
            // The first reply is made at i = 22. Waiting until i is above 20 leaves room for a
            // target 15 messages back.
            if (i > 20 && i % 11 == 0)
                service.editMessage(chat, posted.seq(), [&](v1::Message& m) { m.set_reply_to_seq(posted.seq() - 15); });
            clock->advance(i % 4 == 0 ? 400'000 : 20'000);
        }
        session = std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
        testsupport::runTask(session->authenticate(QStringLiteral("bob@example.com"), QStringLiteral("Correct-horse1"),
                                                   service.wsUrl().toString()),
                             std::chrono::seconds(120));
        // Page by page down from the newest, as scrolling up would load them.
        qint64 before = kMessages + 1;
        // Each page asks for messages older than `before`, which has to fall every time round. The
        // walk ends once it reaches 1.
        while (before > 1) {
            testsupport::runTask(session->loadHistory(chat, before), std::chrono::seconds(60));
            const auto& rows = session->messagesOf(chat);
            size_t i = rows.size();
            // Walks back from the newest row while the numbers are consecutive, to find where the
            // unbroken run begins. With rows 5, 9, 10 it stops at 9, so the gap below 9 is asked
            // for next. Rows without a number end the run.
            while (i > 1 && rows[i - 1].seq && rows[i - 2].seq && *rows[i - 2].seq + 1 == *rows[i - 1].seq)
                --i;
            const qint64 oldest = i > 0 && rows[i - 1].seq ? *rows[i - 1].seq : before;
            // A page that brought nothing older would be requested forever without this exit. It
            // also covers an empty chat, where oldest equals before.
            if (oldest >= before)
                break;
            before = oldest;
        }
        std::printf("messages cached: %zu\n", session->messagesOf(chat).size());
    }
};

// Built on the first call. main() makes that call once the application object exists and before
// the benchmarks run, so seeding is in no measured time.
World& world() {
    static World w;
    return w;
}

// Building the feed, sizing it, jumping to the end and painting are all timed, as is destroying it
// at the end of each iteration. Only the image is allocated outside the loop. render() paints
// synchronously, so no event loop is needed.
void openToFirstFrame(benchmark::State& state, qint64 chat) {
    World& w = world();
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        zuno::MessageFeed feed(*w.session, chat);
        feed.resize(1280, 720);
        feed.jumpToEnd();
        QPainter painter(&frame);
        feed.render(&painter);
    }
}

void OpenEmptyChat(benchmark::State& state) { openToFirstFrame(state, world().emptyChat); }
void OpenTenThousand(benchmark::State& state) { openToFirstFrame(state, world().chat); }

// One pass from the end to the top, a frame per 120 pixels (a quick wheel).
void ScrollFrames(benchmark::State& state) {
    World& w = world();
    // Read before the feed exists, while the messages are already cached in the session. The
    // growth is therefore that of the feed and its scrolling, not of the cache.
    const auto startMemory = benchsupport::readMemory();
    zuno::MessageFeed feed(*w.session, w.chat);
    feed.resize(1280, 720);
    feed.show();
    // Delivers the events that show() queued before the view is used.
    QCoreApplication::processEvents();
    feed.jumpToEnd();
    auto* view = feed.findChild<zuno::FeedView*>();
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        feed.jumpToEnd();
        QElapsedTimer timer;
        // Each frame is one scroll step plus the painting of the viewport. The painter is ended
        // before the clock is read, so the painting falls inside the frame's time.
        while (!view->atTop()) {
            timer.start();
            view->scrollByPixels(-120);
            QPainter painter(&frame);
            view->viewport()->render(&painter);
            painter.end();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(times.begin(), times.end());
    // Needs the sorted times. It takes the element at the rounded-down index: with 1,000 frames,
    // 0.99 gives 989.01 and so element 989.
    const auto at = [&](double q) { return times.empty() ? 0.0 : times[size_t(q * double(times.size() - 1))]; };
    state.counters["frames"] = double(times.size());
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    const auto endMemory = benchsupport::readMemory();
    const double shown = double(feed.model().entries().size());
    // Scales the growth to 10,000 entries by what the model really holds: 20,480 KiB over 5,000
    // entries is 20 MiB, reported as 40.
    state.counters["growth_MiB_per_10k"] =
        shown > 0 ? double(endMemory.currentKb - startMemory.currentKb) / 1024 * (10'000 / shown) : 0;
    benchsupport::reportMemory(state);
}

} // namespace

BENCHMARK(OpenEmptyChat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime();
// One pass is enough, since the counters come from the single frames and not from the iteration
// time.
BENCHMARK(ScrollFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("zuno-bench"));
    QApplication::setApplicationName(QStringLiteral("conversation-feed"));
    benchmark::Initialize(&argc, argv);
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The World is static and outlives main(), so the session is disposed here, while the
    // application object still exists.
    world().session->dispose();
    return 0;
}
