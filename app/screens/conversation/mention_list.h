#pragma once

#include "session/chat_entry.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace zuno {

// The members offered for an @-token, in member order.
class MentionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { usernameRole = Qt::UserRole + 1, displayNameRole };
    using QAbstractListModel::QAbstractListModel;

    void setMembers(std::vector<ChatMemberInfo> members);
    const ChatMemberInfo* memberAt(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ChatMemberInfo> _members;
};

// One dense row: the letter avatar of the display name, "@" and the user name,
// and the display name under it when it says something else.
class MentionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The suggestion list over the composer row: at most 180 pixels high, on the
// highest surface colour; a tap (or Enter on a row) picks the member.
class MentionList : public QListView {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 180;
    explicit MentionList(QWidget* parent = nullptr);

    void setMembers(std::vector<ChatMemberInfo> members);
    int count() const { return _model.rowCount(); }
    const ChatMemberInfo* memberAt(int row) const { return _model.memberAt(row); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const zuno::ChatMemberInfo& member);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    MentionModel _model;
};

} // namespace zuno
