#pragma once

#include <QStringView>

#include <array>
#include <vector>

namespace zuno::link_grammar {

// Where the web addresses of one text end. An address goes on while isUrlChar
// holds, then its end is trimmed back to `lowerBound`: sentence punctuation goes,
// and a closing bracket goes while the address holds more of it than of its
// opening bracket. One scanner serves the addresses of one pass over a text, in
// order: calls come with `lowerBound` and `from` never decreasing. What it has
// read it keeps, so addresses that share a long stretch (many schemes in one
// unbroken run) cost no more than reading that stretch once.
class UrlEndScanner {
public:
    explicit UrlEndScanner(QStringView text);

    qsizetype end(qsizetype lowerBound, qsizetype from);

private:
    // Opening minus closing brackets of each kind in [0, position), read forward.
    struct Balance {
        qsizetype position = 0;
        std::array<qsizetype, 3> open{};
    };

    qsizetype _stopAfter(qsizetype from);
    qsizetype _trim(qsizetype lowerBound, qsizetype end);
    const std::array<qsizetype, 3>& _balanceAt(Balance& balance, qsizetype position) const;

    QStringView _text;
    qsizetype _stopFrom = -1;
    qsizetype _stop = -1;
    // The run of trimmable characters before `_tailEnd`, and where each closing
    // bracket in it stands, nearest the end first.
    qsizetype _tailEnd = -1;
    qsizetype _tailStart = -1;
    std::array<std::vector<qsizetype>, 3> _closers;
    Balance _atLower;
    Balance _atEnd;
};

} // namespace zuno::link_grammar
