#pragma once

#include "ui/painted_list_accessible.h"

namespace zuno {

class ChatListView;

// The chat list and the search results for a screen reader: one child per
// row of the model (its child index is the row, as the list view's own focus
// events count), named by the model's accessible text and description;
// press opens the row, show menu opens its row menu.
class ChatListAccessible : public PaintedListAccessible {
public:
    explicit ChatListAccessible(ChatListView* view);

    QStringList rowKeys() const override;
    QString rowName(const QString& key) const override;
    QString rowDescription(const QString& key) const override;
    QRect rowRect(const QString& key) const override;
    bool rowFocused(const QString& key) const override;
    bool rowSelected(const QString& key) const override;
    bool rowEnabled(const QString& key) const override;
    void pressRow(const QString& key) override;
    void showRowMenu(const QString& key) override;
    void focusRow(const QString& key) override;

    // Makes QAccessible build this for every ChatListView (once per process).
    static void install();

private:
    ChatListView* view() const;
    QModelIndex indexOf(const QString& key) const;
};

} // namespace zuno
