#pragma once

#include "ui/painted_list_accessible.h"

#include <QAccessible>
#include <QStringList>

namespace testsupport {

// The painted lists' focus events while a test runs, as a screen reader
// would get them: the names of the rows they point at, in order.
class AccessibleFocusEvents {
public:
    AccessibleFocusEvents() {
        zuno::setRowFocusObserver([this](QAccessibleEvent& e) {
            if (e.type() != QAccessible::Focus)
                return;
            if (QAccessibleInterface* target = e.accessibleInterface())
                _names << target->text(QAccessible::Name);
        });
    }
    ~AccessibleFocusEvents() { zuno::setRowFocusObserver({}); }
    AccessibleFocusEvents(const AccessibleFocusEvents&) = delete;
    AccessibleFocusEvents& operator=(const AccessibleFocusEvents&) = delete;

    const QStringList& names() const { return _names; }

private:
    QStringList _names;
};

} // namespace testsupport
