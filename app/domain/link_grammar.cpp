#include "domain/link_grammar.h"

#include "domain/link_tlds.h"

namespace zuno::link_grammar {

namespace {

bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isAlnum(char16_t c) {
    return isLetter(c) || isDigit(c);
}
// [A-Za-z0-9\-]: what a domain label is made of.
bool isLabelChar(char16_t c) {
    return isAlnum(c) || c == u'-';
}
// [A-Za-z0-9_]
bool isWordChar(char16_t c) {
    return isAlnum(c) || c == u'_';
}
// [A-Za-z0-9._%+\-]
bool isEmailLocalChar(char16_t c) {
    return isAlnum(c) || c == u'.' || c == u'_' || c == u'%' || c == u'+' || c == u'-';
}

char16_t at(QStringView text, qsizetype i) {
    return i < text.size() ? text[i].unicode() : u'\0';
}

qsizetype skipLabelChars(QStringView text, qsizetype i) {
    while (i < text.size() && isLabelChar(text[i].unicode()))
        ++i;
    return i;
}

// A whole label [A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])? over [from, to), where
// everything in between is a label character already.
bool isWholeLabel(QStringView text, qsizetype from, qsizetype to) {
    return to > from && isAlnum(text[from].unicode()) && isAlnum(text[to - 1].unicode());
}

// The end of the e-mail pattern's domain part from `from` (just past the "@").
// Every label before a full stop is a whole run of label characters, so the only
// choice left is how many of them the repeated group takes: as many as leave a
// full stop and two letters behind, and then all the letters there are.
std::optional<qsizetype> emailDomainEnd(QStringView text, qsizetype from) {
    qsizetype segmentEnd = skipLabelChars(text, from);
    if (!isWholeLabel(text, from, segmentEnd) || at(text, segmentEnd) != u'.')
        return std::nullopt;
    std::optional<qsizetype> end;
    for (qsizetype segment = segmentEnd + 1;;) {
        qsizetype letters = segment;
        while (letters < text.size() && isLetter(text[letters].unicode()))
            ++letters;
        if (letters - segment >= 2)
            end = letters;
        segmentEnd = skipLabelChars(text, letters);
        if (!isWholeLabel(text, segment, segmentEnd) || at(text, segmentEnd) != u'.')
            return end;
        segment = segmentEnd + 1;
    }
}

// The end of the domain pattern's second group from `from`. Labels again take whole
// runs; the top-level domain must be followed by no [A-Za-z0-9_-], so it is the
// whole run of those characters after the last full stop taken, and the longest
// list of labels that leaves a listed one there wins.
std::optional<qsizetype> domainEnd(QStringView text, qsizetype from) {
    std::optional<qsizetype> end;
    for (qsizetype segment = from;;) {
        const qsizetype segmentEnd = skipLabelChars(text, segment);
        if (segment > from) {
            qsizetype word = segmentEnd;
            while (word < text.size() && (isWordChar(text[word].unicode()) || text[word] == u'-'))
                ++word;
            if (isListedTopLevelDomain(text.sliced(segment, word - segment)))
                end = word;
        }
        if (!isWholeLabel(text, segment, segmentEnd) || at(text, segmentEnd) != u'.')
            return end;
        segment = segmentEnd + 1;
    }
}

// The end of a mention's user name from `from` (just past the "@").
std::optional<qsizetype> mentionEnd(QStringView text, qsizetype from) {
    if (!isLetter(at(text, from)))
        return std::nullopt;
    qsizetype end = from + 1;
    // One past the longest name is enough to know it is too long.
    while (end < text.size() && end - from <= 32 && isWordChar(text[end].unicode()))
        ++end;
    const qsizetype length = end - from;
    if (length < 3 || length > 32 || at(text, end) == u'@')
        return std::nullopt;
    return end;
}

bool startsWithNoCase(QStringView text, qsizetype from, QStringView ascii) {
    if (text.size() - from < ascii.size())
        return false;
    for (qsizetype i = 0; i < ascii.size(); ++i) {
        char16_t c = text[from + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != ascii[i].unicode())
            return false;
    }
    return true;
}

} // namespace

bool isLinkSpace(QChar c) {
    return c.isSpace() || c == u'\uFEFF';
}

QStringView trimLinkSpace(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isLinkSpace(text[from]))
        ++from;
    while (to > from && isLinkSpace(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool containsControl(QStringView text) {
    for (QChar c : text)
        if (isControl(c))
            return true;
    return false;
}

bool isUrlChar(QChar c) {
    const char16_t u = c.unicode();
    if (u <= 0x20 || u == 0x7F || u == 0xFFFC)
        return false;
    switch (u) {
    case u'<': case u'>': case u'"': case u'{': case u'}':
    case u'|': case u'\\': case u'^': case u'`':
        return false;
    default:
        // Above the blank, no ASCII character is white space.
        return u < 0x80 || !isLinkSpace(c);
    }
}

bool isAddressChar(QChar c) {
    const char16_t u = c.unicode();
    return isAlnum(u) || u == u'_' || u == u'@' || u == u'.' || u == u'/' || u == u'%' || u == u'#';
}

bool isUserName(QStringView text) {
    if (text.size() < 3 || text.size() > 32 || !isLetter(text[0].unicode()))
        return false;
    for (QChar c : text)
        if (!isWordChar(c.unicode()))
            return false;
    return true;
}

bool isLinkToken(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isWordChar(c.unicode()) && c != u'-')
            return false;
    return true;
}

bool isHost(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (isLabelChar(text[i].unicode()) || text[i] == u'.'))
        ++i;
    if (i == 0)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != u':' || i + 1 == text.size())
        return false;
    for (++i; i < text.size(); ++i)
        if (!isDigit(text[i].unicode()))
            return false;
    return true;
}

bool isEmailAddress(QStringView text) {
    const auto match = findEmail(text, 0);
    return match && match->start == 0 && match->end == text.size();
}

QStringView schemeName(QStringView text) {
    if (text.isEmpty() || !isLetter(text[0].unicode()))
        return {};
    qsizetype i = 1;
    while (i < text.size() && (isAlnum(text[i].unicode()) || text[i] == u'+' || text[i] == u'.' || text[i] == u'-'))
        ++i;
    return at(text, i) == u':' ? text.first(i) : QStringView();
}

std::optional<Match> findScheme(QStringView text, qsizetype from) {
    for (qsizetype s = from; s < text.size(); ++s) {
        const char16_t c = text[s].unicode() | 0x20;
        if (c != u'h' && c != u'z')
            continue;
        for (QStringView scheme : {QStringView(u"https://"), QStringView(u"http://"), QStringView(u"zuno://")})
            if (startsWithNoCase(text, s, scheme))
                return Match{s, s + scheme.size()};
    }
    return std::nullopt;
}

std::optional<Match> findEmail(QStringView text, qsizetype from) {
    // A match starts where a run of local-part characters does (or at `from`): the
    // run must end at "@", and starting later in the same run meets the same "@".
    qsizetype run = from;
    while (run < text.size()) {
        qsizetype runEnd = run;
        while (runEnd < text.size() && isEmailLocalChar(text[runEnd].unicode()))
            ++runEnd;
        if (runEnd > run && at(text, runEnd) == u'@') {
            if (const auto end = emailDomainEnd(text, runEnd + 1))
                return Match{run, *end};
        }
        run = runEnd + 1;
    }
    return std::nullopt;
}

std::optional<Match> findDomain(QStringView text, qsizetype from) {
    // Every character a failed attempt reads is one the first group refuses, so
    // the loop skips over them one step each.
    for (qsizetype s = from; s < text.size(); ++s) {
        if (s == 0) {
            if (const auto end = domainEnd(text, 0))
                return Match{0, *end};
        }
        const char16_t c = text[s].unicode();
        const bool refused = isWordChar(c) || c == u'@' || c == u'.' || c == u'/' || c == u'#' || c == u'%' || c == u'-';
        if (refused || !isAlnum(at(text, s + 1)))
            continue;
        if (const auto end = domainEnd(text, s + 1))
            return Match{s + 1, *end};
    }
    return std::nullopt;
}

std::optional<Match> findMention(QStringView text, qsizetype from) {
    for (qsizetype s = from; s < text.size(); ++s) {
        if (s == 0 && text[0] == u'@') {
            if (const auto end = mentionEnd(text, 1))
                return Match{0, *end};
        }
        const char16_t c = text[s].unicode();
        if (isWordChar(c) || c == u'@' || at(text, s + 1) != u'@')
            continue;
        if (const auto end = mentionEnd(text, s + 2))
            return Match{s + 1, *end};
    }
    return std::nullopt;
}

} // namespace zuno::link_grammar
