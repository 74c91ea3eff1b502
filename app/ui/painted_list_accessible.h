#pragma once

#include <QAccessibleWidget>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace zuno {

// What a screen reader sees of a painted list: the view, and one child per
// row it exposes (a list item with a name, a box, its states and the actions
// press, show menu and set focus). A row is known by a key that outlives
// scrolling and model changes; its interface lives until the view goes.
class PaintedListAccessible : public QAccessibleWidget {
public:
    explicit PaintedListAccessible(QWidget* view);
    ~PaintedListAccessible() override;

    // The rows exposed now, in reading order.
    virtual QStringList rowKeys() const = 0;
    virtual QString rowName(const QString& key) const = 0;
    virtual QString rowDescription(const QString&) const { return {}; }
    // The row's box in the view's coordinates; empty while it is not shown.
    virtual QRect rowRect(const QString& key) const = 0;
    virtual bool rowFocused(const QString& key) const = 0;
    virtual bool rowSelected(const QString&) const { return false; }
    virtual bool rowEnabled(const QString&) const { return true; }
    // What Enter does, what the menu key does, and moving the focus there.
    virtual void pressRow(const QString& key) = 0;
    virtual void showRowMenu(const QString& key) = 0;
    virtual void focusRow(const QString& key) = 0;

    // The child of the row (registered with QAccessible, deleted with this).
    QAccessibleInterface* rowInterface(const QString& key) const;

    QAccessible::Role role() const override { return QAccessible::List; }
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    mutable std::map<QString, QAccessible::Id> _rows;
};

// Makes QAccessible build an `Accessible` for every `View` (once per process).
template <class View, class Accessible>
void installAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className == QLatin1String(View::staticMetaObject.className()) && object && object->isWidgetType())
                return new Accessible(static_cast<View*>(object));
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// Tells a screen reader that the row of `key` in `view` has the focus now.
void announceRowFocus(QWidget* view, const QString& key);
// Sees every such event as well: QAccessible drops events on platforms
// without an accessibility bridge (offscreen), where tests still listen.
void setRowFocusObserver(std::function<void(QAccessibleEvent&)> observer);

} // namespace zuno
