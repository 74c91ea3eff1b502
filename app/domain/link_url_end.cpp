#include "domain/link_url_end.h"

#include "domain/link_grammar.h"

#include <algorithm>

namespace zuno::link_grammar {

namespace {

constexpr std::array<char16_t, 3> kOpening = {u'(', u'[', u'{'};
constexpr std::array<char16_t, 3> kClosing = {u')', u']', u'}'};

bool isSentencePunctuation(char16_t c) {
    switch (c) {
    case u'.': case u',': case u';': case u':': case u'!': case u'?': case u'\'': case u'"':
    case u'\u00BB': case u'\u201D': case u'\u2019': case u'\u2026':
        return true;
    default:
        return false;
    }
}

int closingKind(char16_t c) {
    const auto it = std::ranges::find(kClosing, c);
    return it == kClosing.end() ? -1 : int(it - kClosing.begin());
}

} // namespace

UrlEndScanner::UrlEndScanner(QStringView text) : _text(text) {}

qsizetype UrlEndScanner::end(qsizetype lowerBound, qsizetype from) {
    return _trim(lowerBound, _stopAfter(from));
}

qsizetype UrlEndScanner::_stopAfter(qsizetype from) {
    if (from >= _stopFrom && from <= _stop)
        return _stop;
    _stopFrom = from;
    _stop = from;
    while (_stop < _text.size() && isUrlChar(_text[_stop]))
        ++_stop;
    return _stop;
}

const std::array<qsizetype, 3>& UrlEndScanner::_balanceAt(Balance& balance, qsizetype position) const {
    for (; balance.position < position; ++balance.position) {
        const char16_t c = _text[balance.position].unicode();
        for (std::size_t kind = 0; kind < 3; ++kind) {
            if (c == kOpening[kind])
                ++balance.open[kind];
            else if (c == kClosing[kind])
                --balance.open[kind];
        }
    }
    return balance.open;
}

// Trimming walks back from the end: punctuation always goes, and the k-th closing
// bracket of a kind from the end goes while fewer than the surplus of that kind
// between the lower bound and the end have gone. So the walk stops at the first
// of: the lower bound, the start of the trimmable run, or for each kind the
// closing bracket just past its surplus.
qsizetype UrlEndScanner::_trim(qsizetype lowerBound, qsizetype end) {
    if (end <= lowerBound)
        return end;
    if (end != _tailEnd) {
        _tailEnd = end;
        for (auto& closers : _closers)
            closers.clear();
        qsizetype i = end;
        for (; i > lowerBound; --i) {
            const char16_t c = _text[i - 1].unicode();
            const int kind = closingKind(c);
            if (kind >= 0)
                _closers[std::size_t(kind)].push_back(i - 1);
            else if (!isSentencePunctuation(c))
                break;
        }
        _tailStart = i;
    }
    qsizetype trimmed = std::max(lowerBound, _tailStart);
    if (std::ranges::all_of(_closers, &std::vector<qsizetype>::empty))
        return trimmed;
    const auto lower = _balanceAt(_atLower, lowerBound);
    const auto& upper = _balanceAt(_atEnd, end);
    for (std::size_t kind = 0; kind < 3; ++kind) {
        const qsizetype surplus = std::max<qsizetype>(lower[kind] - upper[kind], 0);
        if (surplus < qsizetype(_closers[kind].size()))
            trimmed = std::max(trimmed, _closers[kind][std::size_t(surplus)] + 1);
    }
    return trimmed;
}

} // namespace zuno::link_grammar
