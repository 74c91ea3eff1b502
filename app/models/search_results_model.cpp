/*
 * Holds the search screen's rows for a view, resets it only when the new rows differ, and decides
 * from a row's kind whether the user can select it.
 */
#include "models/search_results_model.h"

namespace zuno {

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

bool SearchResultsModel::setRows(std::vector<SearchRow> rows) {
    // Every field takes part in the comparison, so a change in one row's trailing text alone still
    // resets the whole list, which invalidates the view's indexes.
    if (rows == _rows)
        return false;
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return true;
}

std::optional<int> SearchResultsModel::statusRow() const {
    for (size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].kind == SearchRow::Kind::status)
            return int(i);
    return std::nullopt;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SearchRow& row = _rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.subtitle.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.subtitle;
    case KindRole: return int(row.kind);
    case ChatIdRole: return row.chatId;
    default: return {};
    }
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    // Headings, notes and the status line get no flags, so the view neither selects nor activates
    // them.
    return rowAt(index.row()).tappable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace zuno
