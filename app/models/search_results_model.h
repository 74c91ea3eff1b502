#pragma once

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <vector>

namespace zuno {

// One row of the search screen's list, as it is painted.
struct SearchRow {
    enum class Kind {
        section,   // an upper-case heading
        note,      // a muted line, such as "nothing found"
        chat,      // a chat of the user's
        person,    // a person of the directory
        community, // a group or channel of the directory
        status,    // the directory's status line (a widget over the row)
        message,   // a matching message
    };

    Kind kind = Kind::note;
    QString title;    // the heading, the note, or the row's first line
    QString subtitle; // the second line; a message's text
    QString trailing; // the kind badge, or a message's time
    QString highlight; // what the title and the second line highlight
    QString avatarName;
    std::optional<QString> avatarIcon;
    bool accent = false;       // a heading in the primary colour
    bool dividerAbove = false; // a full-width line above a heading
    bool directoryEmpty = false; // the status row: the directory lists no row
    qint64 chatId = 0;         // what a chat, message or community row opens
    qint64 accountId = 0;      // the person of a person row
    QString address;           // a person's or community's user name

    bool tappable() const { return kind == Kind::chat || kind == Kind::person || kind == Kind::community || kind == Kind::message; }
    bool operator==(const SearchRow&) const = default;
};

// The rows of the search screen. The screen replaces them on every keystroke;
// the same rows again change nothing, so session notifications that do not
// touch the results cost no relayout.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, ChatIdRole };

    explicit SearchResultsModel(QObject* parent = nullptr);

    // True when the rows changed (the model was reset).
    bool setRows(std::vector<SearchRow> rows);
    const std::vector<SearchRow>& rows() const { return _rows; }
    const SearchRow& rowAt(int row) const { return _rows.at(size_t(row)); }
    std::optional<int> statusRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<SearchRow> _rows;
};

} // namespace zuno
