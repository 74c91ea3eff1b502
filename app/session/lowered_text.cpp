#include "session/lowered_text.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <limits>
#include <unordered_map>
#include <vector>

namespace zuno {

namespace {
constexpr char16_t asciiLower(unsigned char c) { return char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// Straight from the units: the QString helpers would take a leading U+FEFF for a byte order mark.
std::u32string loweredCodePoints(char32_t cp) {
    std::u16string units;
    LoweredSearch::appendLowered(cp, units);
    const QList<uint> all = QStringView(units.data(), qsizetype(units.size())).toUcs4();
    return std::u32string(all.begin(), all.end());
}

std::string utf8Of(char32_t cp) {
    std::u16string units;
    if (cp < 0x10000) {
        units += char16_t(cp);
    } else {
        units += QChar::highSurrogate(cp);
        units += QChar::lowSurrogate(cp);
    }
    return QStringView(units.data(), qsizetype(units.size())).toUtf8().toStdString();
}

// For every code point that some other code point's lower case starts with, ends
// with or holds, those others: the few thousand letters with a case.
struct Sources {
    std::unordered_map<char32_t, std::vector<char32_t>> first, last, any;
    Sources() {
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp < 0xE000)
                continue;
            const std::u32string lower = loweredCodePoints(cp);
            if (lower.size() == 1 && lower.front() == cp)
                continue;
            first[lower.front()].push_back(cp);
            last[lower.back()].push_back(cp);
            for (const char32_t part : lower)
                any[part].push_back(cp);
        }
    }
    static const Sources& get() {
        static const Sources sources;
        return sources;
    }
};

// `cp` itself when its lower case keeps it in that place, and the others.
std::vector<char32_t> sourcesOf(char32_t cp, const std::unordered_map<char32_t, std::vector<char32_t>>& others,
                                bool anywhere) {
    std::vector<char32_t> all;
    const std::u32string own = loweredCodePoints(cp);
    if (anywhere ? own.find(cp) != std::u32string::npos : (own.size() == 1 && own.front() == cp))
        all.push_back(cp);
    if (const auto it = others.find(cp); it != others.end())
        all.insert(all.end(), it->second.begin(), it->second.end());
    return all;
}
} // namespace

LoweredSearch::LoweredSearch(QString loweredQuery) : _query(std::move(loweredQuery)) {
    _asciiQuery = std::all_of(_query.cbegin(), _query.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // A text with bytes that are not UTF-8 reads them as U+FFFD, which no byte
    // string of it shows; a lone surrogate has no UTF-8 form at all.
    const bool lone = !QStringView(_query).isValidUtf16();
    const QList<uint> points = QStringView(_query).toUcs4();
    if (lone || points.isEmpty() || points.contains(QChar::ReplacementCharacter))
        return;
    const Sources& sources = Sources::get();
    if (points.size() == 1) {
        // One code point: the text matches exactly when it holds one that lowers to it.
        for (const char32_t x : sourcesOf(points[0], sources.any, true))
            _needles.push_back(utf8Of(x));
        _decisive = true;
        _chooseAnchor();
        return;
    }
    // The first two code points side by side: the end of one lowered code point and
    // the start of the next, or the one code point whose lower case holds both.
    for (const char32_t a : sourcesOf(points[0], sources.last, false))
        for (const char32_t b : sourcesOf(points[1], sources.first, false))
            _needles.push_back(utf8Of(a) + utf8Of(b));
    if (loweredCodePoints(0x130).find(std::u32string{points[0], points[1]}) != std::u32string::npos)
        _needles.push_back(utf8Of(0x130));
    // In UTF-8 a code point's bytes are found only where it starts, so for two code
    // points these byte strings are the whole answer too.
    _decisive = points.size() == 2;
    _chooseAnchor();
}

namespace {
// How often a byte starts a false lead in ordinary text, roughly: lead bytes of
// two-byte letters and the space come every few bytes, continuation bytes and
// most ASCII far less often.
int commonness(unsigned char b) {
    if (b >= 0xC2 && b <= 0xF4)
        return b <= 0xD1 ? 3 : 2; // Latin-1, Greek and Cyrillic leads are the most common
    if (b == ' ')
        return 3;
    return 1;
}
} // namespace

void LoweredSearch::_chooseAnchor() {
    if (_needles.empty())
        return;
    _shortestNeedle = std::min_element(_needles.begin(), _needles.end(), [](const auto& a, const auto& b) {
                          return a.size() < b.size();
                      })->size();
    int best = std::numeric_limits<int>::max();
    for (size_t at = 0; at < _shortestNeedle; ++at) {
        std::string bytes;
        int cost = 0;
        for (const std::string& needle : _needles) {
            if (bytes.find(needle[at]) == std::string::npos) {
                bytes += needle[at];
                cost += commonness((unsigned char)needle[at]);
            }
        }
        if (cost < best) {
            best = cost;
            _anchorAt = at;
            _anchorBytes = std::move(bytes);
        }
    }
}

bool LoweredSearch::_anyHit(std::string_view utf8, const std::function<bool(size_t)>& accept) const {
    if (utf8.size() < _shortestNeedle)
        return false;
    // One pass of memchr per distinct anchor byte, then the needles compared at each hit.
    for (const char anchor : _anchorBytes) {
        const char* begin = utf8.data() + _anchorAt;
        const char* end = utf8.data() + utf8.size();
        for (const char* hit = begin; (hit = static_cast<const char*>(std::memchr(hit, anchor, size_t(end - hit))));
             ++hit) {
            const size_t start = size_t(hit - utf8.data()) - _anchorAt;
            for (const std::string& needle : _needles)
                if (needle[_anchorAt] == anchor && utf8.compare(start, needle.size(), needle) == 0 && accept(start))
                    return true;
        }
    }
    return false;
}

bool LoweredSearch::_foundNear(std::string_view utf8, size_t start) {
    // Every match that starts in the code point at `start` ends within the next
    // query-length code points; a code point has at most four bytes. Lowering
    // takes no context, so the window lowered is a piece of the whole text lowered.
    size_t end = std::min(utf8.size(), start + 4 * (size_t(_query.size()) + 2));
    while (end < utf8.size() && ((unsigned char)utf8[end] & 0xC0) == 0x80)
        --end; // back to the start of a code point
    if (!_lowerInto(utf8.substr(start, end - start)))
        return false; // cannot happen in valid UTF-8, which the caller checked
    return QStringView(_lowered.data(), qsizetype(_lowered.size())).contains(_query);
}

void LoweredSearch::appendLowered(char32_t codePoint, std::u16string& out) {
    // The one code point whose lower case is two (SpecialCasing.txt, unconditional).
    if (codePoint == 0x130) {
        out += u"i\u0307";
        return;
    }
    const char32_t lower = QChar::toLower(codePoint);
    if (lower < 0x10000) {
        out += char16_t(lower);
    } else {
        out += QChar::highSurrogate(lower);
        out += QChar::lowSurrogate(lower);
    }
}

bool LoweredSearch::foundIn(std::string_view utf8) {
    if (_query.isEmpty())
        return true;
    if (!_needles.empty()) {
        std::optional<bool> valid; // asked once, and only of texts that hold a needle
        const auto isValid = [&] {
            if (!valid)
                valid = QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8();
            return *valid;
        };
        bool undecided = false;
        const bool found = _anyHit(utf8, [&](size_t start) {
            if (!isValid()) { // broken bytes: the whole text is lowered below
                undecided = true;
                return true;
            }
            // Every match starts at a needle: it is enough to look there.
            return _decisive || _foundNear(utf8, start);
        });
        if (!undecided)
            return found;
    }
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return _asciiQuery && _foundInAscii(utf8);
    if (!_lowerInto(utf8))
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toLower().contains(_query);
    return QStringView(_lowered.data(), qsizetype(_lowered.size())).contains(_query);
}

bool LoweredSearch::_foundInAscii(std::string_view ascii) const {
    const qsizetype n = _query.size();
    if (qsizetype(ascii.size()) < n)
        return false;
    const char16_t* q = reinterpret_cast<const char16_t*>(_query.utf16());
    for (size_t at = 0; at + size_t(n) <= ascii.size(); ++at) {
        qsizetype i = 0;
        while (i < n && asciiLower((unsigned char)ascii[at + size_t(i)]) == q[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

bool LoweredSearch::_lowerInto(std::string_view utf8) {
    // The lower case of every code point of the basic plane, looked up instead of
    // asked for: most texts are two- and three-byte letters.
    static const std::vector<char16_t> basic = [] {
        std::vector<char16_t> table(0x10000);
        for (char32_t cp = 0; cp < 0x10000; ++cp)
            table[cp] = char16_t(QChar::toLower(cp));
        return table;
    }();
    // No code point gives more UTF-16 units than it has UTF-8 bytes.
    _lowered.resize(utf8.size());
    char16_t* out = _lowered.data();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = asciiLower(b);
            ++p;
        } else if ((b & 0xE0) == 0xC0) {
            if (end - p < 2 || !continuation(p[1]) || b < 0xC2) // 0xC0 and 0xC1 start overlong forms
                return false;
            const char32_t cp = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
            if (cp == 0x130) { // the one code point whose lower case is two (SpecialCasing.txt)
                *out++ = u'i';
                *out++ = u'\u0307';
            } else {
                *out++ = basic[cp];
            }
            p += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return false;
            const char32_t cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) // overlong, or a surrogate
                return false;
            *out++ = basic[cp];
            p += 3;
        } else if ((b & 0xF8) == 0xF0) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return false;
            const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return false;
            const char32_t lower = QChar::toLower(cp);
            if (lower < 0x10000) {
                *out++ = char16_t(lower);
            } else {
                *out++ = QChar::highSurrogate(lower);
                *out++ = QChar::lowSurrogate(lower);
            }
            p += 4;
        } else {
            return false;
        }
    }
    _lowered.resize(size_t(out - _lowered.data()));
    return true;
}

} // namespace zuno
