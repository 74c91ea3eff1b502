// Long message texts from a peer, laid out and painted offscreen as the feed
// does it (a bubble of the first slice and its "Show more"), beside a plain
// QTextLayout of the same whole text in the same run: a 2 MiB message of words,
// a 2 MiB run without a space, and a chat of 1,000 long messages. The message
// body's own wrapping of whole texts is measured too, to show its cost grows
// with the length as the plain layout's does. Prints each case's time and its
// ratio to the plain layout of the same text.
#include "plain_text_layout.h"

#include "kit/theme.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace v1 = zuno::v1;
constexpr int kItemWidth = 800; // the feed's item at 1280 × 720
constexpr qreal kTextWidth = 420; // about a bubble's line there
constexpr int kChatMessages = 1000;
constexpr int kChatMessageLength = 16 * 1024;

QString words(int length) {
    const QString piece = QStringLiteral("Длинное сообщение с разными словами, чтобы строки переносились. ");
    return piece.repeated(length / int(piece.size()) + 1).left(length);
}

const QString& twoMiBWords() {
    static const QString text = words(2 * 1024 * 1024);
    return text;
}

const QString& twoMiBRun() {
    static const QString text(2 * 1024 * 1024, u'ж');
    return text;
}

const std::vector<QString>& chatTexts() {
    static const std::vector<QString> texts = [] {
        std::vector<QString> out;
        for (int i = 0; i < kChatMessages; ++i)
            out.push_back(QStringLiteral("%1. ").arg(i) + words(kChatMessageLength - 8 + i % 7));
        return out;
    }();
    return texts;
}

QImage& canvas() {
    static QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    return image;
}

QFont bodyFont() { return kit::theme().font(kit::TextStyle::bodyLarge); }

// The plain form: the whole text wrapped at the width (anywhere, the text
// layout's cheapest wrapping that keeps lines that wide) and painted.
void plainLayout(const QString& text, QPainter& p) {
    bench::plainTextLayout(text, bodyFont(), kTextWidth, QTextOption::WrapAnywhere, p);
}

zuno::BubbleContext& context() {
    static zuno::BubbleContext c = [] {
        zuno::BubbleContext out;
        out.theme = &kit::theme();
        return out;
    }();
    return c;
}

void bubble(const QString& text, qint64 seq, QPainter& p) {
    std::vector<zuno::ChatEntry> entries(1);
    zuno::ChatEntry& e = entries.front();
    e.seq = seq;
    e.senderId = 2;
    e.text = text;
    e.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const auto layout = zuno::layoutBlock(zuno::MessageBlock{entries}, context(), kItemWidth);
    zuno::paintBlock(p, *layout, kit::theme());
    benchmark::DoNotOptimize(layout->height);
}

void wholeBody(const QString& text, QPainter& p) {
    const zuno::BodyStyle style = zuno::bodyStyleFor(kit::theme(), bodyFont(), Qt::white);
    zuno::MessageBodyLayout layout(text, {}, style, false);
    const QSizeF size = layout.layout(kTextWidth);
    layout.draw(p, QPointF(4, 4));
    benchmark::DoNotOptimize(size);
}

void plainWords(benchmark::State& state) {
    for (auto _ : state) {
        QPainter p(&canvas());
        plainLayout(twoMiBWords(), p);
    }
}

void bubbleWords(benchmark::State& state) {
    for (auto _ : state) {
        QPainter p(&canvas());
        bubble(twoMiBWords(), 1, p);
    }
}

void wholeBodyWords(benchmark::State& state) {
    for (auto _ : state) {
        QPainter p(&canvas());
        wholeBody(twoMiBWords(), p);
    }
}

void plainRun(benchmark::State& state) {
    for (auto _ : state) {
        QPainter p(&canvas());
        plainLayout(twoMiBRun(), p);
    }
}

void bubbleRun(benchmark::State& state) {
    for (auto _ : state) {
        QPainter p(&canvas());
        bubble(twoMiBRun(), 1, p);
    }
}

void wholeBodyRun(benchmark::State& state) {
    for (auto _ : state) {
        QPainter p(&canvas());
        wholeBody(twoMiBRun(), p);
    }
}

void plainChat(benchmark::State& state) {
    const auto& texts = chatTexts();
    for (auto _ : state) {
        QPainter p(&canvas());
        for (const QString& text : texts)
            plainLayout(text, p);
    }
}

void bubbleChat(benchmark::State& state) {
    const auto& texts = chatTexts();
    for (auto _ : state) {
        QPainter p(&canvas());
        qint64 seq = 0;
        for (const QString& text : texts)
            bubble(text, ++seq, p);
    }
}

BENCHMARK(plainWords)->Unit(benchmark::kMillisecond)->Name("2mib_words/plain_text_layout");
BENCHMARK(bubbleWords)->Unit(benchmark::kMillisecond)->Name("2mib_words/bubble");
BENCHMARK(wholeBodyWords)->Unit(benchmark::kMillisecond)->Name("2mib_words/body_laid_out_whole");
BENCHMARK(plainRun)->Unit(benchmark::kMillisecond)->Name("2mib_no_space/plain_text_layout");
BENCHMARK(bubbleRun)->Unit(benchmark::kMillisecond)->Name("2mib_no_space/bubble");
BENCHMARK(wholeBodyRun)->Unit(benchmark::kMillisecond)->Name("2mib_no_space/body_laid_out_whole");
BENCHMARK(plainChat)->Unit(benchmark::kMillisecond)->Name("chat_1000x16kib/plain_text_layout");
BENCHMARK(bubbleChat)->Unit(benchmark::kMillisecond)->Name("chat_1000x16kib/bubbles");

// Each case beside the plain layout of its own text.
class PerTextReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            _ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratio to the plain QTextLayout of the same text (lower is faster):\n");
        for (const auto& [name, ms] : _ms) {
            const std::string group = name.substr(0, name.find('/'));
            const auto base = _ms.find(group + "/plain_text_layout");
            const double ratio = base != _ms.end() && base->second > 0 ? ms / base->second : 0;
            std::printf("  %-40s %10.2f ms  x%.4f\n", name.c_str(), ms, ratio);
        }
    }

private:
    std::map<std::string, double> _ms;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    benchmark::Initialize(&argc, argv);
    PerTextReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
