/*
 * Keeps ids unique and in order of arrival, and turns such lists into text and back. The vector
 * holds the order and the set answers membership, so every change must touch both.
 */
#include "domain/id_list.h"

#include <QStringList>

#include <algorithm>

namespace zuno {

bool OrderedIdSet::insert(qint64 id) {
    if (!_index.insert(id).second)
        return false;
    _order.push_back(id);
    return true;
}

bool OrderedIdSet::erase(qint64 id) {
    if (!_index.erase(id))
        return false;
    // The set just confirmed the id, so the search finds it; its cost grows with the list.
    _order.erase(std::find(_order.begin(), _order.end(), id));
    return true;
}

void OrderedIdSet::clear() {
    _order.clear();
    _index.clear();
}

QString idListText(const OrderedIdSet& ids) {
    QStringList pieces;
    pieces.reserve(qsizetype(ids.size()));
    for (qint64 id : ids)
        pieces.append(QString::number(id));
    return pieces.join(u',');
}

std::vector<qint64> parseIdList(const QString& text) {
    std::vector<qint64> ids;
    for (const auto& piece : text.split(u',')) {
        bool ok = false;
        // Empty and out-of-range pieces fail here too. "7, x,9,7" gives 7, 9, 7: repeats stay.
        const qint64 id = piece.trimmed().toLongLong(&ok);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

} // namespace zuno
