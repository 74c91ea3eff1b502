// The call labels shared by the call screen, the banner and the chat.
#include "ui/call_event_text.h"
#include "ui/call_handset_icon.h"

#include "kit/icons.h"
#include "support/scoped_locale.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// The outgoing flag picks the wording: the caller keeps "cancelled", the callee reads "missed". In
// the last row the word stands after a comma, so the text passes through unchanged.
TEST(CallLabels, TheCalleeReadsACancelledCallAsMissedInEitherLanguage) {
    struct Case {
        const char* lang;
        const char* text;
        bool outgoing;
        const char* shown;
    };
    const Case cases[] = {
        {"ru", "Отменённый аудиозвонок", false, "Пропущенный аудиозвонок"},
        {"ru", "Отменённый аудиозвонок", true, "Отменённый аудиозвонок"},
        {"en", "Cancelled video call", false, "Missed video call"},
        {"en", "Outgoing call, Cancelled", false, "Outgoing call, Cancelled"}, // only a leading word
    };
    for (const Case& c : cases) {
        // Made anew in each round and undone at its end, so one case's language does not leak into
        // the next.
        testsupport::ScopedLocale locale(QString::fromLatin1(c.lang));
        EXPECT_EQ(zuno::callEventTextFor(QString::fromUtf8(c.text), c.outgoing), QString::fromUtf8(c.shown)) << c.text;
    }
}

// The server writes its summaries in Russian; each side reads the call as it went, in the app's language.
TEST(CallLabels, TheServersSummariesReadInTheAppsLanguage) {
    struct Case {
        const char* lang;
        const char* text;
        bool outgoing;
        const char* shown;
        bool video;
    };
    // The durations keep their numbers and change only their units: "5 мин 12 с" becomes "5 min 12
    // s" in English. In the Russian rows a finished call stays as it is, while a cancelled
    // incoming one still turns into a missed one.
    const Case cases[] = {
        {"en", "Отменённый аудиозвонок", false, "Missed audio call", false},
        {"en", "Отменённый видеозвонок", true, "Cancelled video call", true},
        {"en", "Пропущенный видеозвонок", false, "Missed video call", true},
        {"en", "Аудиозвонок · 5 мин 12 с", true, "Audio call · 5 min 12 s", false},
        {"en", "Видеозвонок · 1 ч 2 мин", false, "Video call · 1 h 2 min", true},
        {"en", "Видеозвонок · 45 с", false, "Video call · 45 s", true},
        {"ru", "Аудиозвонок · 5 мин 12 с", true, "Аудиозвонок · 5 мин 12 с", false},
        {"ru", "Отменённый видеозвонок", false, "Пропущенный видеозвонок", true},
    };
    for (const Case& c : cases) {
        testsupport::ScopedLocale locale(QString::fromLatin1(c.lang));
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(zuno::callEventTextFor(text, c.outgoing), QString::fromUtf8(c.shown)) << c.lang << " " << c.text;
        // Gets the server's text, not the translated one, so the Russian wording must be
        // recognised under an English locale too.
        EXPECT_EQ(zuno::isVideoCallText(text), c.video) << c.lang << " " << c.text;
    }
}

TEST(CallLabels, TheTalkTimeShowsHoursOnlyFromTheFirstHour) {
    // Milliseconds are cut, not rounded: 3'599'999 is still 59:59, and one more gives 1:00:00.
    // 3'725'000 is 3600 + 120 + 5 seconds, so 1:02:05. A negative time reads as zero.
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00"}, {7'000, "00:07"}, {65'000, "01:05"}, {59 * 60'000 + 59'999, "59:59"},
        {3'600'000, "1:00:00"}, {3'725'000, "1:02:05"}, {36'000'000, "10:00:00"}, {-1'000, "00:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(zuno::callTimerText(ms), QString::fromLatin1(text)) << ms;
}

TEST(CallLabels, TheHandsetGlyphIsCentredOnItsInk) {
    if (!kit::iconsAvailable())
        GTEST_SKIP() << "no icon font";
    for (const char* name : {"call_end", "call", "mic_off"}) {
        for (int size : {22, 26, 32}) {
            const QPointF offset = zuno::CallHandsetIcon::inkOffset(QString::fromLatin1(name), size);
            const QFontMetricsF metrics(kit::iconFont(size));
            // The tight rectangle covers the painted shape and not the advance box, which is why
            // centring by the font's metrics alone would not do. The codepoint is dereferenced
            // unchecked, so the names in the loop must be known icons.
            const QRectF ink = metrics.tightBoundingRect(QString(QChar(*kit::iconCodepoint(QString::fromLatin1(name)))));
            // The offset is a shift added to the drawing position: at size 22 the shifted ink has
            // its centre at (11, 11).
            const QPointF centre = ink.translated(offset).center();
            EXPECT_NEAR(centre.x(), size / 2.0, 0.01) << name << size;
            EXPECT_NEAR(centre.y(), size / 2.0, 0.01) << name << size;
        }
    }
    // An unknown name gives a zero shift.
    EXPECT_EQ(zuno::CallHandsetIcon::inkOffset(QStringLiteral("no_such_icon"), 22), QPointF());
}

} // namespace
