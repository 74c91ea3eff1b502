#pragma once

#include "screens/home/chat_list_screen.h"

#include <QStyledItemDelegate>

namespace zuno {

struct PersonRow;

// Paints PersonRow rows: the letter avatar, the title over a subtitle of one or
// two lines, the trailing icon or button, and a divider under the text.
class PersonRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PersonRowDelegate(qreal avatarRadius, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), _radius(avatarRadius) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the trailing button of a row in `rowRect` is; empty when it has none.
    static QRect trailingRect(const PersonRow& row, const QRect& rowRect);

private:
    qreal _radius;
};

// A painted list of PersonRow rows. A click on a row or Enter opens it; a click
// on its trailing button asks for that button's action; a right click, the
// menu key or Shift+F10 asks for the row menu. Section headings do nothing.
// With fitToContents the view is as high as its rows and never scrolls (it
// sits in a page that scrolls as a whole).
class PeopleListView : public ChatListView {
    Q_OBJECT
public:
    explicit PeopleListView(qreal avatarRadius, bool fitToContents = false, QWidget* parent = nullptr);

    PersonRowDelegate* delegate() const { return _delegate; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // As if the user had clicked the trailing button of `row`.
    void pressTrailing(int row);
    // The rows' heights changed (their number or texts).
    void contentsChanged();

Q_SIGNALS:
    // The button's rectangle in global coordinates, for a popup under it.
    void trailingRequested(int row, QRect globalRect);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool _isPerson(int row) const;

    PersonRowDelegate* _delegate;
    bool _fit;
};

} // namespace zuno
