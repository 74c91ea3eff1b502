/*
 * Replaces typed emoticons with emoji in one pass from left to right, moving the caret along. At
 * each place where a shortcode may begin, the keys are tried longest first and the first fit is
 * taken; otherwise one UTF-16 unit is copied. Matching reads only the input, while the output is
 * built separately.
 */
#include "domain/emoji_shortcodes.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <utility>

namespace zuno {

namespace {

struct Shortcode {
    QStringView code;
    QStringView emoji;
};

constexpr std::array<Shortcode, 29> kTable = {{
    {u":-)", u"🙂"}, {u":)", u"🙂"},  {u"=-)", u"😃"}, {u"=)", u"😃"},  {u":-(", u"🙁"},  {u":(", u"🙁"},
    {u"=-(", u"🙁"}, {u":-D", u"😄"}, {u":D", u"😄"},  {u";-)", u"😉"}, {u";)", u"😉"},   {u":-P", u"😜"},
    {u":P", u"😜"},  {u":-p", u"😜"}, {u":p", u"😜"},  {u":-O", u"😮"}, {u":O", u"😮"},   {u":-o", u"😮"},
    {u":o", u"😮"},  {u":'(", u"😢"}, {u":-|", u"😐"}, {u":|", u"😐"},  {u"B)", u"😎"},   {u":-*", u"😘"},
    {u":*", u"😘"},  {u":-/", u"😕"}, {u":/", u"😕"},  {u">:-(", u"😠"}, {u"<3", u"\u2764\uFE0F"},
}};

// Longest first, so ">:-(" wins over ":-(" and ":-)" over ":)"; equal lengths keep the table's order.
const QList<Shortcode>& keys() {
    // Sorted once, on the first call, then shared by later ones.
    static const QList<Shortcode> sorted = [] {
        QList<Shortcode> out(kTable.begin(), kTable.end());
        std::stable_sort(out.begin(), out.end(),
                         [](const Shortcode& a, const Shortcode& b) { return a.code.size() > b.code.size(); });
        return out;
    }();
    return sorted;
}

// Opening brackets but not closing ones: "(:P" is a face, "(:P)" is text.
constexpr QStringView kBoundaries = u"\"'`([{<|~-";

bool isBoundary(QChar c) { return c.unicode() <= 32 || kBoundaries.contains(c); }

} // namespace

ShortcodeSubstitution substituteShortcodes(const QString& text, qsizetype caret) {
    if (text.isEmpty())
        return {text, caret};
    const qsizetype length = text.size();
    QString out;
    out.reserve(length);
    qsizetype newCaret = caret;
    qsizetype i = 0;
    while (i < length) {
        // Boundaries are read in the input: an emoji just produced never opens the next shortcode.
        const bool mayBegin = i == 0 || isBoundary(text[i - 1]);
        const Shortcode* match = nullptr;
        if (mayBegin) {
            for (const Shortcode& key : keys()) {
                const qsizetype end = i + key.code.size();
                // The length test must come first, because sliced() requires a range inside the
                // text. The last condition needs a boundary after the code too, so ":):)" stays as
                // typed.
                if (end <= length && QStringView(text).sliced(i, key.code.size()) == key.code
                    && (end == length || isBoundary(text[end]))) {
                    match = &key;
                    break;
                }
            }
        }
        if (!match) {
            out.append(text[i]);
            ++i;
            continue;
        }
        const qsizetype end = i + match->code.size();
        out.append(match->emoji);
        // The caret is compared in input offsets. With ":-) hi" and the caret at 6, c is 3 and the
        // caret becomes 6 + 2 - 3 = 5. A caret inside the code, at 1, becomes 1 + 2 - 1 = 2, just
        // after the emoji. A caret at or before the code does not move.
        if (i < caret) {
            const qsizetype c = std::clamp(caret, i, end);
            newCaret += match->emoji.size() + i - c;
        }
        i = end;
    }
    return {out, std::clamp<qsizetype>(newCaret, 0, out.size())};
}

} // namespace zuno
