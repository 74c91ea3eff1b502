/*
 * Presents the rows of a view that paints them itself as children of an accessible list. The list
 * creates a row interface when one is first asked for and keeps its id in _rows under the row's
 * key. A row stores only the view and that key, and looks the list up again for each question, so
 * its answers follow the current data. announceRowFocus tells assistive tools that the focus has
 * moved to a row.
 */
#include "ui/painted_list_accessible.h"

#include <QPointer>
#include <QWidget>

namespace zuno {

namespace {

// Returned by reference so that the same function serves for reading and for replacing the
// observer. It is empty until one is set.
std::function<void(QAccessibleEvent&)>& rowFocusObserver() {
    static std::function<void(QAccessibleEvent&)> observer;
    return observer;
}

// One row: every question goes back to the list, which asks its view.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(QWidget* view, QString key) : _view(view), _key(std::move(key)) {}

    // The interface can outlive its row: it stays registered, but counts as invalid while its key
    // is not among the list's keys.
    bool isValid() const override {
        const PaintedListAccessible* l = list();
        return l && l->rowKeys().contains(_key);
    }
    // A row has no QObject behind it, so Qt cannot find or free its interface through one; the
    // list registers and deletes it explicitly.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override {
        const PaintedListAccessible* l = list();
        if (!l)
            return {};
        switch (t) {
        case QAccessible::Name: return l->rowName(_key);
        case QAccessible::Description: return l->rowDescription(_key);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const PaintedListAccessible* l = list();
        if (!l)
            return {};
        const QRect box = l->rowRect(_key);
        // rowRect is in view coordinates and the caller expects screen ones: a box at (0, 40) in a
        // view at (100, 300) is reported at (100, 340). An empty box, meaning the row is not
        // shown, stays an empty rectangle.
        return box.isEmpty() ? QRect() : QRect(_view->mapToGlobal(box.topLeft()), box.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const PaintedListAccessible* l = list();
        if (!l) {
            // Without a list there is nothing to ask, so the row reports itself invalid instead of
            // giving default answers.
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.focused = l->rowFocused(_key);
        s.selected = l->rowSelected(_key);
        s.disabled = !l->rowEnabled(_key);
        s.invisible = l->rowRect(_key).isEmpty();
        s.offscreen = s.invisible;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast is needed because the action interface is the second base class, with its own
        // address inside the object. A plain conversion of this to void* would point at the first
        // base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // Has to offer the same choice that doAction accepts: a disabled row can be focused, but
    // neither pressed nor asked for its menu.
    QStringList actionNames() const override {
        const PaintedListAccessible* l = list();
        if (!l || !l->rowEnabled(_key))
            return {setFocusAction()};
        return {pressAction(), showMenuAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        PaintedListAccessible* l = list();
        // The row may have gone since the caller read its actions, so the key is checked again
        // before anything is done.
        if (!l || !l->rowKeys().contains(_key))
            return;
        // Comes before the enabled test because focusing is allowed on disabled rows too.
        if (name == setFocusAction())
            l->focusRow(_key);
        else if (!l->rowEnabled(_key))
            return;
        else if (name == pressAction())
            l->pressRow(_key);
        else if (name == showMenuAction())
            l->showRowMenu(_key);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Gives null once the view is destroyed, since the QPointer clears itself, and also when the
    // view's interface is of another class. Callers have to test the result.
    PaintedListAccessible* list() const {
        return _view ? dynamic_cast<PaintedListAccessible*>(QAccessible::queryAccessibleInterface(_view.data()))
                     : nullptr;
    }

    QPointer<QWidget> _view;
    QString _key;
};

} // namespace

PaintedListAccessible::PaintedListAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::List) {}

PaintedListAccessible::~PaintedListAccessible() {
    // registerAccessibleInterface gave the rows to Qt's cache, and with no QObject to follow they
    // would stay there after the list is gone.
    for (const auto& [key, id] : _rows)
        QAccessible::deleteAccessibleInterface(id);
}

// Repeated calls for a key return the same object, so a client can recognise a row it has met
// before, even after the order has changed. A new row is owned by Qt's cache from its registration
// on; _rows holds just the id.
QAccessibleInterface* PaintedListAccessible::rowInterface(const QString& key) const {
    if (const auto it = _rows.find(key); it != _rows.end())
        return QAccessible::accessibleInterface(it->second);
    auto* row = new RowAccessible(widget(), key);
    _rows.emplace(key, QAccessible::registerAccessibleInterface(row));
    return row;
}

int PaintedListAccessible::childCount() const { return int(rowKeys().size()); }

QAccessibleInterface* PaintedListAccessible::child(int index) const {
    const QStringList keys = rowKeys();
    // The keys are fetched once, so the bounds test and the access see the same list. An index
    // outside it gives null.
    return index >= 0 && index < keys.size() ? rowInterface(keys[index]) : nullptr;
}

int PaintedListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Only rows already handed out can match, so none is created here. The result is the place in
    // the current key order, not in _rows, and is -1 if the key has gone.
    for (const auto& [key, id] : _rows)
        if (QAccessible::accessibleInterface(id) == child)
            return int(rowKeys().indexOf(key));
    return -1;
}

QAccessibleInterface* PaintedListAccessible::childAt(int x, int y) const {
    // The point comes in screen coordinates, while rowRect works in those of the view.
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    for (const QString& key : rowKeys())
        if (rowRect(key).contains(local))
            return rowInterface(key);
    return nullptr;
}

QAccessibleInterface* PaintedListAccessible::focusChild() const {
    for (const QString& key : rowKeys())
        if (rowFocused(key))
            return rowInterface(key);
    return nullptr;
}

void announceRowFocus(QWidget* view, const QString& key) {
    // With no assistive tool and no observer the work is skipped, so moving the focus does not
    // create row interfaces needlessly.
    if (!QAccessible::isActive() && !rowFocusObserver())
        return;
    auto* list = dynamic_cast<PaintedListAccessible*>(QAccessible::queryAccessibleInterface(view));
    if (!list)
        return;
    // The event is built from the interface, as the row has no QObject to name. The observer
    // receives the same event after Qt has been told.
    QAccessibleEvent event(list->rowInterface(key), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
    if (rowFocusObserver())
        rowFocusObserver()(event);
}

// Replaces the earlier observer; an empty function removes it.
void setRowFocusObserver(std::function<void(QAccessibleEvent&)> observer) {
    rowFocusObserver() = std::move(observer);
}

} // namespace zuno
