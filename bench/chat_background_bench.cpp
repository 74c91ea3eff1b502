// What a chat background costs: blurring a full-width picture (sigma 8, done
// once per picture off the UI thread) beside a smooth scale of the same
// picture to half its width; and one frame of a drifting picture background
// over a 1280 × 720 feed beside one frame of a plain fill, the price of motion.
#include "kit/theme.h"
#include "ui/chat_background_painter.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

QImage photoLike(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x2b, 0x6c, 0x8f));
    g.setColorAt(1, QColor(0xf0, 0xb2, 0x6a));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 200; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 120, 230, 150));
        p.drawEllipse(QPointF((i * 97) % size.width(), (i * 53) % size.height()), 30, 30);
    }
    return img;
}

void BM_Blur2048(benchmark::State& state) {
    const QImage img = photoLike({2048, 1365});
    for (auto _ : state)
        benchmark::DoNotOptimize(zuno::blurredImage(img, 8));
}
BENCHMARK(BM_Blur2048)->Unit(benchmark::kMillisecond);

void BM_Baseline_SmoothHalfScale2048(benchmark::State& state) {
    const QImage img = photoLike({2048, 1365});
    for (auto _ : state)
        benchmark::DoNotOptimize(img.scaledToWidth(1024, Qt::SmoothTransformation));
}
BENCHMARK(BM_Baseline_SmoothHalfScale2048)->Unit(benchmark::kMillisecond);

void frame(benchmark::State& state, const zuno::ChatBackground& bg) {
    QWidget host;
    host.resize(1280, 720);
    zuno::ChatBackgroundPainter painter(&host);
    painter.setBackground(bg);
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&target);
        painter.paint(p, QRectF(0, 0, 1280, 720)); // starts the decode
    }
    while (painter.pictureLoading())
        QApplication::processEvents();
    for (auto _ : state) {
        QPainter p(&target);
        painter.paint(p, QRectF(0, 0, 1280, 720));
    }
}

void BM_FrameDriftingPicture(benchmark::State& state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photoLike({1600, 1066}).save(&buffer, "JPEG");
    zuno::ChatBackground bg;
    bg.type = zuno::ChatBackgroundType::image;
    bg.imageData = QString::fromLatin1(bytes.toBase64());
    bg.motion = true;
    bg.dim = 0.2;
    frame(state, bg);
}
BENCHMARK(BM_FrameDriftingPicture)->Unit(benchmark::kMicrosecond);

void BM_Baseline_FramePlainFill(benchmark::State& state) { frame(state, zuno::ChatBackground{}); }
BENCHMARK(BM_Baseline_FramePlainFill)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
