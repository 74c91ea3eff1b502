#pragma once

#include <QApplication>
#include <QWidget>

namespace testsupport {

// The kit's popup menu that is open now, if any (popups are windows of their own).
inline QWidget* openPopupMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("actionMenuPopup") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace testsupport
