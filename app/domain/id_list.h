#pragma once

#include <QString>
#include <QtGlobal>

#include <set>
#include <vector>

namespace zuno {

// A set of ids that remembers the order in which they came in: stored lists
// ("muted_chats", "hidden_calls") keep that order from one run to the next.
class OrderedIdSet {
public:
    using const_iterator = std::vector<qint64>::const_iterator;

    // False when the id was there already; it keeps its place.
    bool insert(qint64 id);
    // False when the id was not there.
    bool erase(qint64 id);
    bool contains(qint64 id) const { return _index.contains(id); }
    void clear();
    bool empty() const { return _order.empty(); }
    size_t size() const { return _order.size(); }
    const_iterator begin() const { return _order.begin(); }
    const_iterator end() const { return _order.end(); }
    const std::vector<qint64>& ids() const { return _order; }

    bool operator==(const OrderedIdSet& other) const { return _order == other._order; }

private:
    std::vector<qint64> _order;
    std::set<qint64> _index;
};

// The ids in decimal joined by "," without blanks; "" for none.
QString idListText(const OrderedIdSet& ids);
// The pieces between the "," that are decimal integers (white space around
// them allowed), in their order; every other piece is skipped.
std::vector<qint64> parseIdList(const QString& text);

} // namespace zuno
