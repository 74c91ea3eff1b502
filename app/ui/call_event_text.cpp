/*
 * Turns the server's call summaries into text in the app's language and formats the running call
 * timer. The summary functions first pass their input through inAppLanguage() and then compare it
 * with the app's own words, so they also accept text that is already translated.
 */
#include "ui/call_event_text.h"

#include "l10n/texts_calls.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "l10n/texts_sign_in.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuno {

namespace {

// The server writes its call summaries in Russian ("Отменённый видеозвонок",
// "Аудиозвонок · 5 мин 12 с"): their words and durations in the app's language.
QString inAppLanguage(const QString& text) {
    // Holds functions and not their results, so each call gets the current wording. Matching is
    // case-sensitive, hence separate entries for a word that opens the summary and one that
    // follows another.
    static const std::pair<const char16_t*, QString (*)()> words[] = {
        {u"Отменённый", &L::cancelled},     {u"Пропущенный", &L::missed},   {u"Отклонённый", &L::declinedCall},
        {u"Аудиозвонок", &L::contactsAudioCall}, {u"Видеозвонок", &L::videoCall}, {u"аудиозвонок", &L::audioCall2},
        {u"видеозвонок", &L::videoCall2},
    };
    QString out = text;
    for (const auto& [word, shown] : words)
        out.replace(QString::fromUtf16(word), shown());
    static const QRegularExpression hoursMinutes(QStringLiteral("(\\d+) ч (\\d+) мин"));
    static const QRegularExpression minutesSeconds(QStringLiteral("(\\d+) мин (\\d+) с"));
    // The lookahead skips longer words that merely begin with the unit.
    static const QRegularExpression minutes(QStringLiteral("(\\d+) мин(?![а-яё])"));
    static const QRegularExpression seconds(QStringLiteral("(\\d+) с(?![а-яё])"));
    const auto each = [&out](const QRegularExpression& re, auto shown) {
        // The next search starts one character after the replaced text's start, so it moves on
        // even if the new text matches the pattern again.
        for (QRegularExpressionMatch m = re.match(out); m.hasMatch(); m = re.match(out, m.capturedStart() + 1))
            out.replace(m.capturedStart(), m.capturedLength(), shown(m));
    };
    const auto n = [](const QRegularExpressionMatch& m, int i) { return m.captured(i).toLongLong(); };
    // Pairs go before single units; otherwise the minutes of "1 ч 5 мин" would be replaced alone
    // and the hours left behind.
    each(hoursMinutes, [&](const auto& m) { return L::hHMMin(n(m, 1), n(m, 2)); });
    each(minutesSeconds, [&](const auto& m) { return L::mMinS60S(n(m, 1), n(m, 2)); });
    each(minutes, [&](const auto& m) { return L::totalminutesMin(n(m, 1)); });
    each(seconds, [&](const auto& m) { return L::sS(n(m, 1)); });
    return out;
}

} // namespace

QString callEventTextFor(const QString& text, bool outgoing) {
    QString out = inAppLanguage(text);
    if (outgoing)
        return out;
    // A call the caller cancelled is a missed one for the person called, so only incoming
    // summaries change.
    const QString cancelled = L::cancelled();
    if (!out.startsWith(cancelled))
        return out;
    out.replace(0, cancelled.size(), L::missed());
    return out;
}

QString callTimerText(qint64 ms) {
    // Negative input counts as zero and fractions are dropped: 59,999 ms gives "00:59" and
    // 3,723,000 ms gives "1:02:03".
    const qint64 t = std::max<qint64>(0, ms) / 1000;
    const qint64 h = t / 3600;
    const QString mmss = QStringLiteral("%1:%2").arg((t / 60) % 60, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'));
    return h >= 1 ? QString::number(h) + QLatin1Char(':') + mmss : mmss;
}

bool isVideoCallText(const QString& text) {
    const QString shown = inAppLanguage(text);
    // Checks both wordings, as the word may open the summary or follow another.
    return shown.contains(L::videoCall()) || shown.contains(L::videoCall2());
}

} // namespace zuno
