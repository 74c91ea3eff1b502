/*
 * Trims a query before skipping "@", so signs behind leading spaces go too.
 */
#include "ui/people/person_query.h"

namespace zuno {

QString normalizePersonQuery(const QString& text) {
    const QString q = text.trimmed().toLower();
    qsizetype at = 0;
    while (at < q.size() && q.at(at) == u'@')
        ++at;
    return q.mid(at);
}

} // namespace zuno
