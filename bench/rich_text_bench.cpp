// Laying out and painting 1,000 rich message texts offscreen (bold, italic,
// code, spoilers, links, mentions, custom emoji and long Russian words) beside
// the same texts laid out and painted as plain QTextLayout without formats, in
// one run. Prints microseconds per message and the ratio to the plain texts.
#include "plain_text_layout.h"
#include "ratio_reporter.h"

#include "kit/theme.h"
#include "ui/bubbles/message_body_layout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace v1 = zuno::v1;
// Also the divisor in main's report: a pass of 25 ms over all the messages is 25 us per message.
constexpr int kMessages = 1000;
constexpr qreal kWidth = 420;

// Entity offsets and lengths count the UTF-16 units of text, as QString::size does, not bytes or
// whole characters.
struct Message {
    QString text;
    std::vector<v1::Entity> entities;
};

v1::Entity entity(const char* type, qsizetype offset, qsizetype length, const QString& value = {}) {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(quint32(offset));
    e.set_length(quint32(length));
    e.set_value(value.toStdString());
    return e;
}

// Each message mixes every kind of piece; lengths differ so lines wrap differently.
std::vector<Message> messages() {
    std::vector<Message> out;
    for (int i = 0; i < kMessages; ++i) {
        Message m;
        // The entity is made before the piece is appended, while the text's size is still the
        // piece's offset. In message 0 the opening takes 13 units, so the bold piece gets offset
        // 13 and length 13.
        const auto add = [&](const QString& piece, const char* type = nullptr, const QString& value = {}) {
            if (type)
                m.entities.push_back(entity(type, m.text.size(), piece.size(), value));
            m.text += piece;
        };
        add(QStringLiteral("Сообщение %1: ").arg(i));
        add(QStringLiteral("жирное начало"), "bold");
        add(QStringLiteral(", "));
        add(QStringLiteral("наклонное продолжение"), "italic");
        add(QStringLiteral(" и "));
        add(QStringLiteral("code_%1()").arg(i % 17), "code");
        add(QStringLiteral(" — "));
        add(QStringLiteral("скрытый спойлер"), "spoiler");
        // The mention and the link go in as bare text, with no entity to mark them.
        add(QStringLiteral(" @anna https://example.com/путь/%1 ").arg(i));
        // A custom emoji holds one object replacement character in the text, so its entity has
        // length 1 and the value says which emoji it is. The two in a message always differ, being
        // 4 apart modulo 9.
        add(QString(QChar(0xFFFC)), "custom_emoji", QStringLiteral("emoji-%1").arg(i % 9));
        add(QStringLiteral(" "));
        add(QString(QChar(0xFFFC)), "custom_emoji", QStringLiteral("emoji-%1").arg((i + 4) % 9));
        // Keeps 20 to 69 of the 72 characters, so the last word is always cut and the wrapping
        // varies. The next piece adds up to ten short words, and none when i is a multiple of 11.
        add(QStringLiteral(" человеконенавистничество достопримечательности высокопревосходительство").left(20 + i % 50));
        add(QStringLiteral(" слово").repeated(i % 11));
        out.push_back(std::move(m));
    }
    return out;
}

// One image for all cases, 428 pixels wide: the 420 of the text and a margin of 4 on each side.
// Every message is painted at the same place over the one before, so no case pays for allocating
// or clearing a canvas.
QImage& canvas() {
    static QImage image(int(kWidth) + 8, 1200, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The emoji callback only fills its box, so loading and drawing real emoji pictures stays out of
// the times.
zuno::BodyStyle richStyle() {
    zuno::BodyStyle style = zuno::bodyStyleFor(kit::theme(), kit::theme().font(kit::TextStyle::bodyLarge), Qt::white);
    style.customEmoji = [](QPainter& p, const QRectF& box, const QString&) { p.fillRect(box, Qt::darkYellow); };
    return style;
}

// Uses the same texts, font and width as the rich cases, so the ratio shows what the formatting
// costs. The texts are built outside the loop, but each layout is made anew in every pass.
void plainText(benchmark::State& state) {
    const auto list = messages();
    const QFont font = kit::theme().font(kit::TextStyle::bodyLarge);
    for (auto _ : state) {
        QPainter p(&canvas());
        for (const Message& m : list)
            bench::plainTextLayout(m.text, font, kWidth, QTextOption::WrapAtWordBoundaryOrAnywhere, p);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void richText(benchmark::State& state) {
    const auto list = messages();
    const zuno::BodyStyle style = richStyle();
    for (auto _ : state) {
        QPainter p(&canvas());
        for (const Message& m : list) {
            // The last argument is the one difference from richTextRevealed, which passes true to
            // have the spoilers shown. The layout is built, wrapped and painted for each message,
            // so nothing carries over from one pass to the next.
            zuno::MessageBodyLayout layout(m.text, m.entities, style, false);
            const QSizeF size = layout.layout(kWidth);
            layout.draw(p, QPointF(4, 4));
            benchmark::DoNotOptimize(size);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void richTextRevealed(benchmark::State& state) {
    const auto list = messages();
    const zuno::BodyStyle style = richStyle();
    for (auto _ : state) {
        QPainter p(&canvas());
        for (const Message& m : list) {
            zuno::MessageBodyLayout layout(m.text, m.entities, style, true);
            const QSizeF size = layout.layout(kWidth);
            layout.draw(p, QPointF(4, 4));
            benchmark::DoNotOptimize(size);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// This name must equal the baseline name given to the reporter in main; otherwise it finds no
// baseline and every ratio prints as 0.
BENCHMARK(plainText)->Unit(benchmark::kMillisecond)->Name("plain_text_layout");
BENCHMARK(richText)->Unit(benchmark::kMillisecond)->Name("rich_text");
BENCHMARK(richTextRevealed)->Unit(benchmark::kMillisecond)->Name("rich_text_spoilers_revealed");

} // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The cases take their font and body style from the current theme, so it is applied before any
    // of them runs.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    benchmark::Initialize(&argc, argv);
    // Each case's time per message and its ratio to the plain texts.
    benchsupport::RatioReporter reporter(
        "plain_text_layout", "per message (of " + std::to_string(kMessages) + "), ratio to the plain layout:",
        [](const std::string& name, double ms, double ratio) {
            // ms is the time of a whole pass, turned here into microseconds for one message.
            std::printf("  %-30s %8.1f us  x%.2f\n", name.c_str(), ms * 1000.0 / kMessages, ratio);
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
