/*
 * Draws a number of pieces and joins that many random picks from a fixed list. The caller owns the
 * generator, so its seed and the calls made before decide which text comes out.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <random>

// Short texts made of the pieces that links are made of, for comparing the
// scanners with the regular expressions they mirror.
namespace linktest {

// maxPieces must be at least 1, the lower bound of the count; the result is then never empty.
inline QString randomLinkText(std::mt19937& random, int maxPieces = 12) {
    using namespace Qt::StringLiterals;
    // The full stop, the at sign and the blank are listed twice to be drawn twice as often.
    // Neighbouring pieces may merge into new words, such as "com" and "x1" into "comx1".
    static const QStringList pieces = {
        u"a"_s, u"Bob"_s, u"x1"_s, u"1"_s, u"8080"_s, u"com"_s, u"COM"_s, u"ru"_s, u"co"_s,
        u"comx"_s, u"technology"_s, u"txt"_s, u"zuno"_s, u"chat"_s, u"call"_s, u"u"_s, u"join"_s,
        u"."_s, u"."_s, u".."_s, u"@"_s, u"@"_s, u"-"_s, u"_"_s, u"/"_s, u":"_s, u"#"_s, u"%"_s,
        u"+"_s, u"?"_s, u"!"_s, u","_s, u"("_s, u")"_s, u"["_s, u"]"_s, u"\""_s, u"'"_s,
        u" "_s, u" "_s, u"\n"_s, u"\u00A0"_s, u"\u2026"_s, u"\u00BB"_s, u"é"_s, u"я"_s,
        u"\U0001F600"_s, u"\u200D"_s, u"\u0301"_s, u"\uFFFC"_s, u"<"_s, u"|"_s,
        u"http://"_s, u"https://"_s, u"HTTPS://"_s, u"zuno://"_s, u"mailto:"_s, u"ftp://"_s,
        u"example.com"_s, u"zuno.chat"_s, u"web.zuno.chat"_s, u"me@mail.ru"_s, u"@alice"_s,
        u"https://zuno.chat/call/"_s, u"zuno://join/"_s, u"http://web.zuno.chat/u/"_s, u"/set/"_s,
    };
    std::uniform_int_distribution<int> count(1, maxPieces);
    // Both bounds are inclusive, hence the size less one.
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString text;
    for (int i = count(random); i > 0; --i)
        text += pieces[pick(random)];
    return text;
}

} // namespace linktest
