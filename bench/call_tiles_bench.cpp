// The call grid under load: eight tiles of 320 × 240 video at 30 frames a
// second, fed by a producer thread as the media thread feeds them. Reported per
// run of two seconds: the share of frames dropped before the view took them,
// the frames painted, and how late the UI loop answered a 5 ms probe timer
// (mean and worst). The baseline paints the same frames in bare widgets that
// get every frame queued to the UI loop, one event per frame.
#include "calls/video_frame_slot.h"
#include "screens/calls/call_grid_view.h"
#include "screens/calls/call_tile_view.h"
#include "screens/calls/call_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kTiles = 8;
constexpr int kFps = 30;
constexpr int kRunMs = 2000;

QImage frameImage(int i) {
    QImage img(320, 240, QImage::Format_RGBX8888);
    img.fill(QColor::fromHsv((i * 13) % 360, 160, 200));
    return img;
}

// Paints whatever frame it was last handed; every frame arrives as its own event.
class BareView : public QWidget {
public:
    void show(QImage img) {
        _img = std::move(img);
        update();
    }
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), _img);
        ++painted;
    }

private:
    QImage _img;
};

struct Probe {
    double meanMs = 0, worstMs = 0;
};

// Runs the UI loop for the run's length while `produce(i)` is called at 30 fps
// per tile from another thread; measures the probe timer's lateness.
template <typename Produce> Probe runLoaded(Produce produce) {
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        QElapsedTimer clock;
        clock.start();
        qint64 next = 0;
        int n = 0;
        while (!stop.load()) {
            for (int t = 0; t < kTiles; ++t)
                produce(t, n);
            ++n;
            next += 1000 / kFps;
            const qint64 wait = next - clock.elapsed();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
    });
    QElapsedTimer run, tick;
    run.start();
    tick.start();
    double total = 0, worst = 0;
    int samples = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double late = std::max(0.0, tick.nsecsElapsed() / 1e6 - 5.0);
        tick.restart();
        total += late;
        worst = std::max(worst, late);
        ++samples;
    });
    probe.start();
    while (run.elapsed() < kRunMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    stop = true;
    producer.join();
    QCoreApplication::processEvents();
    return {samples ? total / samples : 0, worst};
}

void BM_CallGrid8Tiles(benchmark::State& state) {
    QList<zuno::CallTileData> tiles;
    std::vector<std::shared_ptr<zuno::rtc::VideoFrameSlot>> slots;
    for (int i = 0; i < kTiles; ++i) {
        zuno::CallTileData t;
        t.id = i + 1;
        t.name = QStringLiteral("Person %1").arg(i + 1);
        t.renderer = std::make_shared<zuno::rtc::VideoFrameSlot>();
        slots.push_back(t.renderer);
        tiles.append(t);
    }
    zuno::CallGridView grid(tiles, {});
    grid.resize(1280, 720);
    grid.show();
    QCoreApplication::processEvents();
    const QImage frames[2] = {frameImage(1), frameImage(2)};
    for (auto _ : state) {
        quint64 put0 = 0, drop0 = 0, shown0 = 0;
        for (auto& s : slots) {
            put0 += s->framesPut();
            drop0 += s->framesDropped();
        }
        for (auto* v : grid.tileViews())
            shown0 += v->video()->framesShown();
        const Probe probe = runLoaded([&](int t, int n) { slots[size_t(t)]->put(frames[n % 2]); });
        quint64 put = 0, dropped = 0, shown = 0;
        for (auto& s : slots) {
            put += s->framesPut();
            dropped += s->framesDropped();
        }
        for (auto* v : grid.tileViews())
            shown += v->video()->framesShown();
        state.counters["drop_pct"] = 100.0 * double(dropped - drop0) / double(std::max<quint64>(1, put - put0));
        state.counters["painted_fps"] = double(shown - shown0) / (kRunMs / 1000.0);
        state.counters["loop_late_mean_ms"] = probe.meanMs;
        state.counters["loop_late_worst_ms"] = probe.worstMs;
    }
}
BENCHMARK(BM_CallGrid8Tiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Baseline_BareWidgets8(benchmark::State& state) {
    QWidget host;
    host.resize(1280, 720);
    std::vector<BareView*> views;
    for (int i = 0; i < kTiles; ++i) {
        auto* v = new BareView;
        v->setParent(&host);
        v->setGeometry((i % 3) * 426, (i / 3) * 240, 420, 236);
        views.push_back(v);
    }
    host.show();
    QCoreApplication::processEvents();
    const QImage frames[2] = {frameImage(1), frameImage(2)};
    for (auto _ : state) {
        int painted0 = 0;
        for (auto* v : views)
            painted0 += v->painted;
        std::atomic<quint64> put{0};
        const Probe probe = runLoaded([&](int t, int n) {
            BareView* v = views[size_t(t)];
            QImage img = frames[n % 2];
            QMetaObject::invokeMethod(v, [v, img] { v->show(img); }, Qt::QueuedConnection);
            ++put;
        });
        int painted = 0;
        for (auto* v : views)
            painted += v->painted;
        state.counters["drop_pct"] = 0; // every frame is delivered; paints merge
        state.counters["painted_fps"] = double(painted - painted0) / (kRunMs / 1000.0);
        state.counters["loop_late_mean_ms"] = probe.meanMs;
        state.counters["loop_late_worst_ms"] = probe.worstMs;
    }
}
BENCHMARK(BM_Baseline_BareWidgets8)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
