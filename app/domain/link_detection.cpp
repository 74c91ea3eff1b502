#include "domain/link_detection.h"

#include "domain/link_grammar.h"
#include "domain/link_url_end.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <vector>

namespace zuno {

namespace lg = link_grammar;

namespace {

constexpr qsizetype kCachedTexts = 2000;

// Texts in the order first asked for; the oldest goes to make room.
class DetectionCache {
public:
    static DetectionCache& I() {
        static DetectionCache cache;
        return cache;
    }

    QList<TextLink> links(const QString& text) {
        if (const auto it = _links.constFind(text); it != _links.cend())
            return *it;
        QList<TextLink> found = findTextLinks(text);
        if (_order.size() >= std::size_t(kCachedTexts)) {
            _links.remove(_order.front());
            _order.pop_front();
        }
        _order.push_back(text);
        _links.insert(text, found);
        return found;
    }

private:
    QHash<QString, QList<TextLink>> _links;
    std::deque<QString> _order;
};

// The links one pass keeps, in order, none overlapping another.
class KeptLinks {
public:
    const std::vector<TextLink>& links() const { return _links; }
    qsizetype end() const { return _links.empty() ? 0 : _links.back().end(); }
    void keep(TextLink link) { _links.push_back(std::move(link)); }

private:
    std::vector<TextLink> _links;
};

// Whether ranges overlap the links an earlier pass kept, asked with starts never
// decreasing.
class OverlapProbe {
public:
    explicit OverlapProbe(const KeptLinks& kept) : _links(kept.links()) {}

    bool overlaps(qsizetype start, qsizetype end) {
        while (_next < _links.size() && _links[_next].end() <= start)
            ++_next;
        return _next < _links.size() && _links[_next].start() < end;
    }

private:
    const std::vector<TextLink>& _links;
    std::size_t _next = 0;
};

// Each pass walks its candidates by start. A candidate that starts inside a link
// kept before it, or overlaps a link of an earlier pass, can never be kept, so it
// is dropped before it is classified: the work goes to links that stay.

// E-mail addresses and addresses after a scheme, which come first.
KeptLinks firstPass(QStringView text) {
    std::vector<lg::Match> emails;
    for (auto m = lg::findEmail(text, 0); m; m = lg::findEmail(text, m->end)) {
        qsizetype start = m->start;
        while (text[start] == u'.')
            ++start;
        if (m->end - start >= 6)
            emails.push_back({start, m->end});
    }
    KeptLinks kept;
    std::size_t nextEmail = 0;
    // No e-mail address starts where a scheme does, so start order settles all.
    const auto takeEmailsBefore = [&](qsizetype position) {
        for (; nextEmail < emails.size() && emails[nextEmail].start < position; ++nextEmail) {
            const lg::Match& email = emails[nextEmail];
            if (email.start >= kept.end())
                kept.keep(TextLink(TextLinkKind::email, email.start, email.end,
                                   text.sliced(email.start, email.end - email.start).toString()));
        }
    };
    lg::UrlEndScanner urls(text);
    for (auto m = lg::findScheme(text, 0); m; m = lg::findScheme(text, m->end)) {
        takeEmailsBefore(m->start);
        if (m->start > 0 && lg::isAddressChar(text[m->start - 1]))
            continue;
        if (m->start < kept.end())
            continue;
        const qsizetype end = urls.end(m->end, m->end);
        if (end == m->end)
            continue;
        if (auto link = classifyScannedLink(text.sliced(m->start, end - m->start)))
            kept.keep(TextLink(link->kind, m->start, end, std::move(link->value)));
    }
    takeEmailsBefore(text.size() + 1);
    return kept;
}

bool goesOnAfterDomain(QStringView text, qsizetype end) {
    if (end >= text.size())
        return false;
    const QChar c = text[end];
    if (c == u'/' || c == u'?' || c == u'#')
        return true;
    return c == u':' && end + 1 < text.size() && text[end + 1] >= u'0' && text[end + 1] <= u'9';
}

// Bare domain names, and what follows one after "/", "?", "#" or a port.
KeptLinks domainPass(QStringView text, const KeptLinks& schemesAndEmails) {
    KeptLinks kept;
    OverlapProbe first(schemesAndEmails);
    lg::UrlEndScanner urls(text);
    for (auto m = lg::findDomain(text, 0); m; m = lg::findDomain(text, m->end)) {
        if (m->start < kept.end())
            continue;
        // Trimming stops at the domain itself, so a sentence's "?" right after it
        // goes as it does after an address with a scheme.
        const qsizetype end = goesOnAfterDomain(text, m->end) ? urls.end(m->end, m->end + 1) : m->end;
        if (first.overlaps(m->start, end))
            continue;
        if (auto link = classifyScannedLink(text.sliced(m->start, end - m->start)))
            kept.keep(TextLink(link->kind, m->start, end, std::move(link->value)));
    }
    return kept;
}

KeptLinks mentionPass(QStringView text, const KeptLinks& schemesAndEmails, const KeptLinks& bareDomains) {
    KeptLinks kept;
    OverlapProbe first(schemesAndEmails);
    OverlapProbe domains(bareDomains);
    for (auto m = lg::findMention(text, 0); m; m = lg::findMention(text, m->end)) {
        if (first.overlaps(m->start, m->end) || domains.overlaps(m->start, m->end))
            continue;
        const QStringView name = text.sliced(m->start + 1, m->end - m->start - 1);
        kept.keep(TextLink(TextLinkKind::mention, m->start, m->end, name.toString().toLower()));
    }
    return kept;
}

} // namespace

QList<TextLink> findTextLinks(QStringView text) {
    const KeptLinks first = firstPass(text);
    const KeptLinks domains = domainPass(text, first);
    const KeptLinks mentions = mentionPass(text, first, domains);
    QList<TextLink> links;
    links.reserve(qsizetype(first.links().size() + domains.links().size() + mentions.links().size()));
    for (const KeptLinks* pass : {&first, &domains, &mentions})
        links.append(QList<TextLink>(pass->links().begin(), pass->links().end()));
    std::ranges::sort(links, {}, &TextLink::start);
    return links;
}

QList<TextLink> detectTextLinks(const QString& text) {
    return DetectionCache::I().links(text);
}

} // namespace zuno
