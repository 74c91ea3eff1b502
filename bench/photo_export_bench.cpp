// The photo editor's export of a 4000 × 3000 JPEG with 50 pen strokes and 5
// texts, the way the media composer sends it: decoded for editing (at most
// 2560 px), rendered with every edit, encoded as PNG and re-encoded as JPEG
// of quality 88 in background jobs. Baseline in the same run, on the same
// bytes: a plain QImage decode, a scale to 2560 × 1920 and a JPEG encode.
// BM_EditorExport takes the PNG road (exportPng, then encodeEditedPhoto);
// BM_EditorSend is what the composer runs, one job with no PNG for a JPEG.
// Also each step alone, to show where the time goes.
#include "media/photo_editor.h"
#include "media/photo_editor_render.h"

#include "ratio_reporter.h"
#include "support/run_task.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace {

QByteArray photoJpeg() {
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 4000, 3000);
        g.setColorAt(0, QColor(70, 130, 200));
        g.setColorAt(1, QColor(240, 190, 120));
        p.fillRect(image.rect(), g);
        for (int i = 0; i < 400; ++i) {
            p.setBrush(QColor::fromHsv((i * 37) % 360, 120, 200));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF((i * 997) % 4000, (i * 613) % 3000), 40 + i % 90, 30 + i % 70);
        }
        p.end();
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "JPEG", 90);
        return out;
    }();
    return bytes;
}

void addEdits(zuno::PhotoEditController& c) {
    for (int s = 0; s < 50; ++s) {
        c.beginStroke({0.05 + 0.018 * s, 0.1}, QColor::fromHsv(s * 7 % 360, 200, 255), 0.009);
        for (int i = 1; i <= 40; ++i)
            c.extendStroke({0.05 + 0.018 * s + 0.01 * std::sin(i / 4.0), 0.1 + i * 0.02});
        c.endStroke();
    }
    for (int t = 0; t < 5; ++t)
        c.addText(Qt::white, {0.5, 0.15 + t * 0.17}, QStringLiteral("Text overlay number %1 · Подпись").arg(t + 1), 0.07);
}

QByteArray jpegOf(const QImage& image) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "JPEG");
    w.setQuality(88);
    w.write(image);
    return out;
}

void BM_EditorExport(benchmark::State& state) {
    const QByteArray bytes = photoJpeg();
    for (auto _ : state) {
        const std::optional<QImage> image = zuno::decodePhotoForEdit(bytes);
        zuno::PhotoEditController c(*image, QString());
        addEdits(c);
        QByteArray png = testsupport::runTask(c.exportPng());
        const zuno::EncodedPhoto sent = testsupport::runTask(zuno::encodeEditedPhoto(std::move(png), false));
        benchmark::DoNotOptimize(sent.bytes.size());
    }
}
BENCHMARK(BM_EditorExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the composer runs: the export and the JPEG encoding in one job.
void BM_EditorSend(benchmark::State& state) {
    const QByteArray bytes = photoJpeg();
    for (auto _ : state) {
        const std::optional<QImage> image = zuno::decodePhotoForEdit(bytes);
        zuno::PhotoEditController c(*image, QString());
        addEdits(c);
        const zuno::EncodedPhoto sent = testsupport::runTask(c.exportForSending(false));
        benchmark::DoNotOptimize(sent.bytes.size());
    }
}
BENCHMARK(BM_EditorSend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_DecodeScaleJpeg(benchmark::State& state) {
    const QByteArray bytes = photoJpeg();
    for (auto _ : state) {
        const QImage image = QImage::fromData(bytes);
        const QImage scaled = image.scaled(2560, 1920, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(jpegOf(scaled).size());
    }
}
BENCHMARK(BM_Baseline_DecodeScaleJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Step_DecodeForEdit(benchmark::State& state) {
    const QByteArray bytes = photoJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(zuno::decodePhotoForEdit(bytes)->width());
}
BENCHMARK(BM_Step_DecodeForEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Step_RenderEdits(benchmark::State& state) {
    const std::optional<QImage> image = zuno::decodePhotoForEdit(photoJpeg());
    zuno::PhotoEditController c(*image, QString());
    addEdits(c);
    QImage out(2560, 1920, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&out);
        zuno::paintPhotoContent(p, c.crop(), QRectF(0, 0, 2560, 1920), c.image(), c.state(), QString());
    }
}
BENCHMARK(BM_Step_RenderEdits)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Step_PngEncode(benchmark::State& state) {
    const std::optional<QImage> image = zuno::decodePhotoForEdit(photoJpeg());
    zuno::PhotoEditController c(*image, QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(zuno::renderEditedPng(c.image(), c.state(), QString()).size());
}
BENCHMARK(BM_Step_PngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter(
        "BM_Baseline_DecodeScaleJpeg/real_time", "Times beside the plain decode, scale and JPEG encode:",
        [](const std::string& name, double ms, double ratio) {
            std::printf("  %-30s %9.1f ms  %5.2fx\n", name.c_str(), ms, ratio);
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
