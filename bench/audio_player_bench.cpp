// From play to the first audio buffer: the session's chat audio player (a
// cached voice message: lookup, a fresh engine, rate, the queued commands)
// beside a bare libmpv player opening the same file, in the same run. Sound
// goes nowhere (ao=null), so only the app's own work and libmpv's start differ.
#include "media/chat_audio_player.h"
#include "media/mpv_player.h"

#include "bench_world.h"
#include "ratio_reporter.h"
#include "media/media_fixtures.h"
#include "session/media/attachment_download.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

QString& toneFile() {
    static QString path;
    return path;
}

// Every attachment is this one cached file.
class CachedTone final : public zuno::AttachmentMedia {
public:
    QCoro::Task<std::optional<QString>> cachedFile(QString) override {
        QString copy = toneFile(); // co_return moves from what it is given
        co_return copy;
    }
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString) override { co_return std::nullopt; }
    QCoro::Task<zuno::FetchedMedia> fetch(zuno::AttachmentFetch) override {
        throw zuno::StateError(QStringLiteral("offline"));
        co_return zuno::FetchedMedia{};
    }
    bool isTagMismatch(std::exception_ptr) const override { return false; }
};

// Runs the loop until `done` holds; the real time it took.
template <typename Pred>
double waitMs(Pred done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(t.nsecsElapsed()) / 1e6;
}

void BareMpv(benchmark::State& state) {
    for (auto _ : state) {
        zuno::MpvPlayer player(zuno::MpvPlayer::Output::audio);
        bool moved = false;
        QObject::connect(&player, &zuno::MpvPlayer::positionChanged, [&](auto p) { moved = p > 0us; });
        QElapsedTimer t;
        t.start();
        player.open(toneFile());
        waitMs([&] { return moved; });
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void ChatPlayer(benchmark::State& state) {
    benchsupport::BenchWorld world;
    world.newSession();
    CachedTone media;
    world.session->setAttachmentMedia(&media);
    zuno::v1::Attachment voice;
    voice.set_file_id("tone");
    voice.set_mime("audio/mpeg");
    voice.set_duration_ms(2000);
    qint64 seq = 0;
    for (auto _ : state) {
        auto& player = zuno::ChatAudioPlayer::forSession(*world.session);
        QElapsedTimer t;
        t.start();
        auto started = player.playTrack(voice, 1, ++seq, QStringLiteral("tone"));
        waitMs([&] { return player.position() > 0us; });
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        testsupport::runTask(player.stop());
        testsupport::runTask(std::move(started));
    }
    testsupport::runTask(zuno::ChatAudioPlayer::shutdownSession(*world.session));
    world.session->setAttachmentMedia(nullptr);
}

BENCHMARK(BareMpv)->Name("bare_libmpv_first_buffer")->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(ChatPlayer)->Name("chat_audio_player_first_buffer")->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zuno::MpvPlayer::initialise("null");
    QTemporaryDir dir;
    const auto tone = mediatest::mp3WithCover(QDir(dir.path()), 2.0);
    if (!tone) {
        std::fprintf(stderr, "ffmpeg is needed to make the tone\n");
        return 1;
    }
    toneFile() = *tone;
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter("bare_libmpv_first_buffer/iterations:20/manual_time", "play to first audio buffer, against bare libmpv:",
                                         [](const std::string& name, double ms, double ratio) {
                                             std::printf("  %-34s %8.2f ms  x%.2f\n", name.c_str(), ms, ratio);
                                         });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
