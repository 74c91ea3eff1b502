// Previews of a 4000 × 3000 JPEG photo and of a 1080p video, each beside its
// baseline in the same run:
//   plain_reader_scaled  QImageReader decoding the whole photo, a smooth scale
//                        to 480 × 360 and the JPEG at quality 70 (what the
//                        preview costs without the decoder's own downscale);
//   image_thumb          imageThumbSync of the same bytes (size check, the
//                        JPEG decoded straight at a fraction, then the box);
//   bare_ffmpeg          one ffmpeg run grabbing the middle frame as the
//                        video helper does, without ffprobe, waited for;
//   video_thumb          makeThumbnailFromFile of the video: ffprobe, ffmpeg
//                        and the preview of the frame, on the event loop.
#include "media/desktop_video_io.h"
#include "media/thumbnail.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QByteArray photo;
    QString video;

    Fixture() {
        // A photo-like picture: smooth gradients with grain, so the JPEG has
        // the size and decoding cost of a camera's.
        QImage image(4000, 3000, QImage::Format_RGB32);
        auto* rng = QRandomGenerator::global();
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grain = int(rng->bounded(24));
                line[x] = qRgb((x / 16 + grain) & 0xFF, (y / 12 + grain) & 0xFF, ((x + y) / 28 + grain) & 0xFF);
            }
        }
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        video = dir.filePath(QStringLiteral("clip.mp4"));
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=duration=10:size=1920x1080:rate=30",
                 "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", video});
        p.waitForFinished(180000);
        if (p.exitCode() != 0)
            video.clear();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

template <typename T>
T onEventLoop(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> value;
    bool done = false;
    auto drive = [](QCoro::Task<T> t, std::optional<T>* out, bool* finished, QEventLoop* l) -> QCoro::Task<> {
        out->emplace(co_await std::move(t));
        *finished = true;
        l->quit();
    };
    QCoro::Task<> driver = drive(std::move(task), &value, &done, &loop);
    if (!done)
        loop.exec();
    return std::move(*value);
}

void PlainReaderScaled(benchmark::State& state) {
    const QByteArray& photo = fixture().photo;
    for (auto _ : state) {
        QBuffer in;
        in.setData(photo);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in);
        zuno::applyDecodeAllocationLimit(); // the same limit as the app
        const QImage scaled = reader.read().scaled(480, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        scaled.save(&buffer, "JPEG", 70);
        benchmark::DoNotOptimize(out);
    }
}

void ImageThumb(benchmark::State& state) {
    const QByteArray& photo = fixture().photo;
    for (auto _ : state)
        benchmark::DoNotOptimize(zuno::imageThumbSync(photo));
}

void BareFfmpeg(benchmark::State& state) {
    const QString& video = fixture().video;
    if (video.isEmpty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(zuno::VideoTools::I().ffmpeg,
                {"-y", "-hide_banner", "-loglevel", "error", "-ss", "5.0", "-i", video, "-frames:v", "1", "-vf",
                 "scale=640:-2", "-f", "image2pipe", "-vcodec", "mjpeg", "pipe:1"});
        p.waitForFinished(60000);
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
}

void VideoThumb(benchmark::State& state) {
    const QString& video = fixture().video;
    if (video.isEmpty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(onEventLoop(zuno::makeThumbnailFromFile(video, QStringLiteral("video/mp4"))));
}

// Each case beside its own baseline.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            _ms[name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratio to the baseline of the same run:\n");
        row("image_thumb", "plain_reader_scaled");
        row("video_thumb", "bare_ffmpeg");
    }

private:
    void row(const std::string& name, const std::string& base) {
        if (!_ms.count(name) || !_ms.count(base) || _ms[base] <= 0)
            return;
        std::printf("  %-12s %8.1f ms  vs %-20s %8.1f ms  x%.2f\n", name.c_str(), _ms[name], base.c_str(), _ms[base],
                    _ms[name] / _ms[base]);
    }
    std::map<std::string, double> _ms;
};

} // namespace

BENCHMARK(PlainReaderScaled)->Name("plain_reader_scaled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageThumb)->Name("image_thumb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareFfmpeg)->Name("bare_ffmpeg")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(VideoThumb)->Name("video_thumb")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
