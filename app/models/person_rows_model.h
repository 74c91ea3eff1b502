#pragma once

#include "models/person_row.h"

#include <QAbstractListModel>

#include <vector>

namespace zuno {

// A list of painted rows that a screen has built; setRows() replaces them.
class PersonRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ViewRole = Qt::UserRole + 1 };

    explicit PersonRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setRows(std::vector<PersonRow> rows);
    const std::vector<PersonRow>& rows() const { return _rows; }
    const PersonRow& rowAt(int row) const { return _rows[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<PersonRow> _rows;
};

} // namespace zuno
