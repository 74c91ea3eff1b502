/*
 * Finds links by collecting candidates from four regular expressions, settling overlaps by
 * priority and returning the winners in text order. Matches of a scheme or a domain get their end
 * from referenceUrlEnd and must pass classifyLink, while e-mail addresses and mentions become
 * candidates directly. The character classes, the classifier and the domain list come from the
 * domain code itself, so a comparison tests scanning, trimming and selecting but not those shared
 * parts.
 */
#pragma once

#include "domain/link_classify.h"
#include "domain/link_grammar.h"
#include "domain/link_tlds.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <tuple>
#include <vector>

// Link detection written the plain way, as the rules read: regular expressions,
// a trim that recounts brackets at every step, all candidates classified and then
// selected. Slow and only for short texts, it is what the linear scanners are
// compared with. (After a bare domain the trim stops at the domain itself.)
namespace linktest {

// Brackets are missing here because whether they go depends on their count.
inline bool isTrimPunctuation(QChar c) {
    return QStringView(u".,;:!?'\"\u00BB\u201D\u2019\u2026").contains(c);
}

// Reads on from "from" over URL characters, then trims back, at most to lowerBound. For "a/(b))."
// with both at 0 the run ends at 7; the full stop goes, then one bracket (one opens, two close),
// and the result is 5.
inline qsizetype referenceUrlEnd(QStringView text, qsizetype lowerBound, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && zuno::link_grammar::isUrlChar(text[end]))
        ++end;
    while (end > lowerBound) {
        const QChar last = text[end - 1];
        if (isTrimPunctuation(last)) {
            --end;
            continue;
        }
        // The position in this string picks the matching opening bracket from the string below, so
        // both must keep the same order.
        const qsizetype kind = QStringView(u")]}").indexOf(last);
        if (kind < 0)
            break;
        // Counts from lowerBound, so a bracket opened before the address does not save the closing
        // one after it.
        const QStringView span = text.sliced(lowerBound, end - lowerBound);
        if (span.count(QStringView(u"([{")[kind]) - span.count(last) >= 0)
            break;
        --end;
    }
    return end;
}

struct ReferenceLink {
    // The lower number wins an overlap: 0 for schemes and e-mail addresses, 1 for bare domains, 2
    // for mentions.
    int priority;
    qsizetype start;
    qsizetype end;
    zuno::TextLinkKind kind;
    QString value;
};

// The patterns as regular expressions; PCRE's backtracking picks the same matches
// as the engine they were written for.
struct Patterns {
    QRegularExpression scheme;
    QRegularExpression email;
    // Group 1 is the character before the domain or empty at the start of the text; group 2 is the
    // domain.
    QRegularExpression domain;
    // Group 2 is the name without the at sign.
    QRegularExpression mention;
};

inline const Patterns& patterns() {
    using namespace Qt::StringLiterals;
    // Compiled once, on the first call. The initialisers below follow the order of the fields, on
    // which the unpacking in referenceDetect also relies.
    static const Patterns p = [] {
        QStringList tlds;
        for (std::string_view name : zuno::link_grammar::listedTopLevelDomains())
            tlds.append(QString::fromLatin1(name.data(), qsizetype(name.size())));
        return Patterns{
            QRegularExpression(u"https?://|zuno://"_s, QRegularExpression::CaseInsensitiveOption),
            QRegularExpression(
                uR"([A-Za-z0-9._%+\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)*\.[A-Za-z]{2,})"_s),
            QRegularExpression(uR"((^|[^A-Za-z0-9_@./#%\-])((?:[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?\.)+(?:)"_s +
                                   tlds.join(u'|') + uR"())(?![A-Za-z0-9\-_]))"_s,
                               QRegularExpression::CaseInsensitiveOption),
            QRegularExpression(uR"((^|[^A-Za-z0-9_@])@([A-Za-z][A-Za-z0-9_]{2,31})(?![A-Za-z0-9_@]))"_s),
        };
    }();
    return p;
}

inline QList<zuno::TextLink> referenceDetect(const QString& text) {
    namespace lg = zuno::link_grammar;
    const auto& [scheme, email, domain, mention] = patterns();
    std::vector<ReferenceLink> candidates;
    const auto classified = [&](int priority, qsizetype start, qsizetype end) {
        // A candidate that does not classify is dropped before the selection, so it cannot push
        // out another link in its range.
        if (const auto link = zuno::classifyLink(QStringView(text).sliced(start, end - start)))
            candidates.push_back({priority, start, end, link->kind, link->value});
    };
    for (auto it = scheme.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const qsizetype s = m.capturedStart();
        if (s > 0 && lg::isAddressChar(text[s - 1]))
            continue;
        const qsizetype end = referenceUrlEnd(text, m.capturedEnd(), m.capturedEnd());
        if (end > m.capturedEnd())
            classified(0, s, end);
    }
    for (auto it = email.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        qsizetype start = m.capturedStart();
        // Ends at the at sign at the latest, which the expression guarantees.
        while (text[start] == u'.')
            ++start;
        if (m.capturedEnd() - start >= 6)
            candidates.push_back({0, start, m.capturedEnd(), zuno::TextLinkKind::email,
                                  text.sliced(start, m.capturedEnd() - start)});
    }
    for (auto it = domain.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const qsizetype matchEnd = m.capturedEnd();
        qsizetype end = matchEnd;
        // The null character stands for the end of the text and fails the tests below.
        const QChar after = matchEnd < text.size() ? text[matchEnd] : QChar();
        // isDigit also accepts digits of other scripts, hence the limit to ASCII.
        const bool port = after == u':' && matchEnd + 1 < text.size() && text[matchEnd + 1].isDigit() &&
                          text[matchEnd + 1].unicode() < 128;
        if (after == u'/' || after == u'?' || after == u'#' || port)
            end = referenceUrlEnd(text, matchEnd, matchEnd + 1);
        classified(1, m.capturedStart(2), end);
    }
    for (auto it = mention.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        candidates.push_back(
            {2, m.capturedStart(2) - 1, m.capturedEnd(), zuno::TextLinkKind::mention, m.captured(2).toLower()});
    }
    // Among equal priorities the earlier start comes first, and at the same start the longer
    // candidate.
    std::ranges::stable_sort(candidates, {}, [](const ReferenceLink& c) { return std::tuple(c.priority, c.start, -c.end); });
    std::vector<ReferenceLink> kept;
    for (const ReferenceLink& c : candidates) {
        // Ranges are half open, so links that merely touch are both kept.
        const bool overlaps = std::ranges::any_of(kept, [&](const ReferenceLink& k) { return c.start < k.end && k.start < c.end; });
        if (!overlaps)
            kept.push_back(c);
    }
    // Until here the winners stand in order of priority, not of position.
    std::ranges::sort(kept, {}, &ReferenceLink::start);
    QList<zuno::TextLink> links;
    for (const ReferenceLink& k : kept)
        links.append(zuno::TextLink(k.kind, k.start, k.end, k.value));
    return links;
}

} // namespace linktest
