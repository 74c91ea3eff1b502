// The voice bubble's values, taps and looks. ZUNO_RENDER_DIR=… also renders
// bubbles of others and one's own in both themes and languages.
#include "ui/bubbles/voice_bubble_layout.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "media/playback_speed.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

// Sets just the three fields that the time label and the progress are tested with. Literals such
// as 7s convert to microseconds without loss.
VoiceBubbleView at(microseconds position, microseconds duration, bool playing) {
    VoiceBubbleView v;
    v.position = position;
    v.duration = duration;
    v.playing = playing;
    return v;
}

// Each row gives a state, the elapsed flag and the expected text. At 2 s of 7 s the label shows 7
// - 2 = 5 seconds left, or 2 with the flag set. The flag counts only once playback has begun:
// stopped at 0 of 750 s it still shows the full 12:30, while playing at 0 it shows 00:00. A zero
// duration gives dashes, and hours appear only when needed, as 3723 s = 1:02:03.
TEST(VoiceBubble, TimeLabelCountsDownOrUpOnceStarted) {
    struct Row {
        VoiceBubbleView view;
        bool elapsed;
        const char* text;
    } rows[] = {
        {at(0s, 0s, false), false, "--:--"},
        {at(0s, 7s, false), false, "00:07"},
        {at(0s, 7s, true), false, "00:07"},
        {at(2s, 7s, false), false, "00:05"},
        {at(2s, 7s, false), true, "00:02"},
        {at(0s, 750s, false), true, "12:30"},
        {at(0s, 3723s, false), false, "1:02:03"},
        {at(0s, 3723s, true), true, "00:00"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(voiceTimeText(row.view, row.elapsed), QString::fromLatin1(row.text)) << row.text;
}

TEST(VoiceBubble, BarsAndProgress) {
    v1::Attachment none;
    EXPECT_EQ(voiceBars(none), std::vector<int>(34, 2)) << "no waveform: 34 equal low bars";
    v1::Attachment long_;
    for (int i = 0; i < 50; ++i)
        long_.add_waveform(i % 30 + 1);
    const auto bars = voiceBars(long_);
    ASSERT_EQ(bars.size(), 34u);
    // The samples run 1 to 30 and then start again at 1. Index 33 holds 33 % 30 + 1 = 4, while the
    // last sample, index 49, holds 20. A final bar of 4 therefore means that a long waveform is
    // cut after 34 samples and not squeezed to fit.
    EXPECT_EQ(bars.back(), 4);
    EXPECT_EQ(voiceProgress(at(5s, 10s, true)), 0.5);
    // A position past the end is held at 1.0, and a zero duration gives 0.0 instead of a division
    // by zero.
    EXPECT_EQ(voiceProgress(at(15s, 10s, true)), 1.0);
    EXPECT_EQ(voiceProgress(at(5s, 0s, true)), 0.0);
}

TEST(VoiceBubble, WithoutACurrentTrackTapsPlayButNeverSeek) {
    v1::Attachment a;
    a.set_file_id("f");
    a.set_duration_ms(8000);
    // The initialisers go by position, so reordering the fields of VoiceBubbleInputs changes what
    // is tested here. The 5 is the number expected back in play->seq.
    VoiceBubbleInputs in{a, false, 1, 5, QStringLiteral("t"), true, false};
    VoiceBubbleLayout layout(in, nullptr, 300, kit::theme());
    EXPECT_GE(layout.rect().width(), VoiceBubbleLayout::kMinWidth);
    const QRectF r = layout.rect();
    // Tap points are measured from the layout's own left edge: 20 falls on the play control, 100
    // on the waveform.
    const auto play = layout.tapAt(QPointF(r.left() + 20, r.center().y()));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->value, QStringLiteral("voice.toggle"));
    EXPECT_EQ(play->seq, 5);
    const auto wave = layout.tapAt(QPointF(r.left() + 100, r.center().y()));
    // The tap still yields a result, with a value of its own, so callers can tell it from an empty
    // one.
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->value, QStringLiteral("voice.none")) << "another track's waveform neither starts nor seeks";
    EXPECT_EQ(layout.toolTipAt(QPointF(r.right() - 0, r.center().y())), QString());
}

// Bubbles as the feed draws them, in a plain frame.
class BubblePreview : public QWidget {
public:
    explicit BubblePreview(std::vector<std::pair<VoiceBubbleInputs, QColor>> rows) : _rows(std::move(rows)) {}

protected:
    // The layouts are built anew from the stored inputs on each paint, so they follow the current
    // width and the theme in force at that moment.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const kit::Theme& theme = kit::theme();
        p.fillRect(rect(), theme.color(kit::ColorRole::surfaceContainerLow));
        qreal y = 16;
        for (const auto& [inputs, bubble] : _rows) {
            // Three quarters of the width, capped at 460: a 400 wide widget gives 300, an 800 wide
            // one would give 600 and gets 460.
            VoiceBubbleLayout layout(inputs, nullptr, std::min<qreal>(0.75 * width(), 460), theme);
            const qreal x = inputs.mine ? width() - layout.rect().width() - 36 : 24;
            // The move comes before the background is drawn, because the rounded rectangle is
            // taken from the layout's rect. The background goes first so that the content lies on
            // top of it.
            layout.moveBy(QPointF(x, y));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(bubble);
            p.drawRoundedRect(layout.rect().adjusted(-10, -6, 10, 6), 16, 16);
            layout.paint(p, theme);
            // The background reaches 6 beyond the rect above and below, so a step of 28 leaves 28
            // - 12 = 16 between neighbouring bubbles.
            y += layout.rect().height() + 28;
        }
    }

private:
    std::vector<std::pair<VoiceBubbleInputs, QColor>> _rows;
};

TEST(VoiceBubble, Renders) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "renders only with ZUNO_RENDER_DIR";
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // The preview reads kit::theme() while painting, so the theme has to be applied before
        // anything is rendered.
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        const bool dark = brightness == kit::Brightness::dark;
        for (const char* language : {"en", "ru"}) {
            // Lives to the end of the loop body, so it covers both the building of the bubbles and
            // their rendering.
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            v1::Attachment voice;
            voice.set_file_id("v");
            voice.set_duration_ms(27'000);
            for (int i = 0; i < 40; ++i)
                voice.add_waveform(int(15 + 14 * std::sin(i * 0.7)));
            // Gets no waveform, so its bubble shows the equal low bars that voiceBars falls back
            // to.
            v1::Attachment plain;
            plain.set_file_id("p");
            plain.set_duration_ms(4'000);
            v1::Attachment song;
            song.set_file_id("s");
            song.set_name("Morning.mp3");
            // 3725 s is 1:02:05, which makes this row show a label with hours.
            song.set_duration_ms(3'725'000);
            BubblePreview preview({{{voice, false, 1, 1, {}, true, false}, dark ? QColor(0xFF182533u) : Qt::white},
                                   {{voice, true, 1, 2, {}, true, false},
                                    dark ? QColor(0xFF2B5278u) : QColor(0xFFEFFDDEu)},
                                   {{plain, false, 1, 3, {}, true, false}, dark ? QColor(0xFF182533u) : Qt::white},
                                   {{song, false, 1, 4, QStringLiteral("Morning.mp3"), false, true},
                                    dark ? QColor(0xFF182533u) : Qt::white}});
            testsupport::renderPngSizes(&preview, QStringLiteral("voice_bubble_%1_%2")
                                                      .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                           QString::fromLatin1(language)));
        }
    }
    // The applied theme is shared state and the loop ends on the dark one. Applying the light
    // theme here keeps later tests in the process from running with dark colours.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace zuno
