#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace zuno {

// One chat offered for choosing: its id, the title it is shown by and the
// icon of its letter avatar.
struct ChatPickItem {
    qint64 chatId = 0;
    QString title;
    std::optional<QString> avatarIcon;
};

// The chats of a pick list and which of them are ticked; the ticks are kept by
// chat id, so they survive a new set of rows.
class ChatPickModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ChatIdRole = Qt::UserRole + 1, AvatarIconRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(std::vector<ChatPickItem> items);
    void setTicked(const QList<qint64>& ticked);
    const std::vector<ChatPickItem>& items() const { return _items; }
    int rowOf(qint64 chatId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ChatPickItem> _items;
    QList<qint64> _ticked;
};

// Paints a pick row: the letter avatar, the title, and the tick as a round mark
// at the end (`round`) or a check box at the start.
class ChatPickDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ChatPickDelegate(bool round, QObject* parent = nullptr);

    static constexpr int kRowHeight = 56;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool _round;
};

// The list of a ChatPickModel: a click, Space or Enter on a row asks for its
// tick to flip; Escape goes on to the page or sheet around it.
class ChatPickList : public QListView {
    Q_OBJECT
public:
    ChatPickList(ChatPickModel* model, bool round, QWidget* parent = nullptr);

    ChatPickModel* pickModel() const { return _model; }
    // Where the row of `chatId` is, in viewport coordinates; empty when not listed.
    QRect chatRect(qint64 chatId) const;
    // The height that shows every row.
    int contentHeight() const;

Q_SIGNALS:
    void toggleRequested(qint64 chatId);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    ChatPickModel* _model;
};

} // namespace zuno
