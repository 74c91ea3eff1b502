/*
 * Answers an accessibility client about the chat list's rows and carries out its commands. A key
 * is a row number in decimal: indexOf turns it back into a model index, and the answer is then
 * read from the model or view, so nothing is cached here. A key names a position, so after a
 * reorder the same key can mean another chat.
 */
#include "screens/home/chat_list_accessible.h"

#include "screens/home/chat_list_screen.h"

namespace zuno {

ChatListAccessible::ChatListAccessible(ChatListView* view) : PaintedListAccessible(view) {}

void ChatListAccessible::install() { installAccessibleFactory<ChatListView, ChatListAccessible>(); }

ChatListView* ChatListAccessible::view() const { return static_cast<ChatListView*>(widget()); }

// A key that is not a number, or a missing model, gives an invalid index: its data is empty, it
// has no flags and its row is -1.
QModelIndex ChatListAccessible::indexOf(const QString& key) const {
    bool ok = false;
    const int row = key.toInt(&ok);
    const QAbstractItemModel* model = view()->model();
    return ok && model ? model->index(row, 0) : QModelIndex();
}

QStringList ChatListAccessible::rowKeys() const {
    QStringList keys;
    const int n = view()->model() ? view()->model()->rowCount() : 0;
    keys.reserve(n);
    for (int r = 0; r < n; ++r)
        keys << QString::number(r);
    return keys;
}

QString ChatListAccessible::rowName(const QString& key) const {
    const QModelIndex at = indexOf(key);
    QString name = at.data(Qt::AccessibleTextRole).toString();
    if (name.isEmpty())
        name = at.data(Qt::DisplayRole).toString();
    // The unread count and the muted mark are part of what a reader hears first.
    if (const QString extra = rowDescription(key); !extra.isEmpty())
        name += QStringLiteral(", ") + extra;
    return name;
}

QString ChatListAccessible::rowDescription(const QString& key) const {
    return indexOf(key).data(Qt::AccessibleDescriptionRole).toString();
}

QRect ChatListAccessible::rowRect(const QString& key) const {
    const QModelIndex at = indexOf(key);
    // visualRect is in viewport coordinates, so the visible part is moved by the viewport's offset
    // into the list widget's own. A row scrolled out of sight gives an empty rectangle.
    const QRect box = at.isValid() ? view()->visualRect(at).intersected(view()->viewport()->rect()) : QRect();
    return box.isEmpty() ? QRect() : box.translated(view()->viewport()->pos());
}

bool ChatListAccessible::rowFocused(const QString& key) const {
    return view()->hasFocus() && view()->currentIndex() == indexOf(key);
}

bool ChatListAccessible::rowSelected(const QString& key) const {
    return view()->selectionModel() && view()->selectionModel()->isSelected(indexOf(key));
}

bool ChatListAccessible::rowEnabled(const QString& key) const {
    return indexOf(key).flags() & Qt::ItemIsEnabled;
}

void ChatListAccessible::pressRow(const QString& key) { view()->openRow(indexOf(key).row()); }

void ChatListAccessible::showRowMenu(const QString& key) { view()->openRowMenu(indexOf(key).row()); }

void ChatListAccessible::focusRow(const QString& key) {
    // Focus comes first because ChatListView::currentChanged announces a row only while the list
    // has the focus.
    view()->setFocus(Qt::OtherFocusReason);
    view()->setCurrentIndex(indexOf(key));
}

} // namespace zuno
