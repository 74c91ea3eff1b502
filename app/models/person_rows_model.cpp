/*
 * Serves the rows a screen hands over to Qt's views, whole for a painter and as plain text for
 * display, accessibility and tooltips, and resets the views at every replacement.
 */
#include "models/person_rows_model.h"

namespace zuno {

void PersonRowsModel::setRows(std::vector<PersonRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int PersonRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant PersonRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const PersonRow& row = _rows[size_t(index.row())];
    switch (role) {
    case ViewRole: return QVariant::fromValue(row);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Title "A" with subtitle "B" reads "A, B"; an empty subtitle leaves no dangling comma.
        return row.subtitle.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.subtitle;
    case Qt::ToolTipRole: return row.trailingLabel.isEmpty() ? QVariant() : QVariant(row.trailingLabel);
    default: return {};
    }
}

} // namespace zuno
