#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace zuno {

// Whether a UTF-8 text, fully lower-cased, contains a query already lower-cased:
// exactly what QString::fromStdString(text).toLower().contains(query) answers,
// without building two strings for every text. Lower-casing takes no context (a
// final sigma stays σ), so it goes one code point at a time into a buffer that
// lives as long as the search.
class LoweredSearch {
public:
    explicit LoweredSearch(QString loweredQuery);
    bool foundIn(std::string_view utf8);

    // The lower case of one code point, as QString::toLower gives it, appended.
    static void appendLowered(char32_t codePoint, std::u16string& out);

private:
    // Some UTF-8 form that any match must start with: the text holds one of these
    // byte strings, or it cannot match. With `_decisive` holding one is a match.
    // Whether `accept` takes some place where a needle starts.
    bool _anyHit(std::string_view utf8, const std::function<bool(size_t)>& accept) const;
    // Whether the query is found in the few code points from `start` on (valid UTF-8 only).
    bool _foundNear(std::string_view utf8, size_t start);
    void _chooseAnchor();
    bool _foundInAscii(std::string_view ascii) const;
    // False for bytes that are not UTF-8; the caller then asks QString itself.
    bool _lowerInto(std::string_view utf8);

    QString _query;
    bool _asciiQuery = true;
    std::vector<std::string> _needles; // empty: no quick test, every text is lowered
    // Where the needles are looked for: the offset whose bytes are rarest in text
    // (a Cyrillic lead byte starts every other letter), and its distinct bytes.
    size_t _anchorAt = 0;
    std::string _anchorBytes;
    size_t _shortestNeedle = 0;
    bool _decisive = false;
    std::u16string _lowered;
};

} // namespace zuno
