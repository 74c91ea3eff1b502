#pragma once

#include "kit/navigator.h"
#include "kit/overlay.h"

#include "support/recording_routes.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// A navigator window with an empty root page for a screen test, and finding
// and pressing what the pages pushed on it show, in whatever layer. Where its
// pages lead is written down in `routes`.
class NavigatorWindow {
protected:
    // Opens the window, with nothing over its root yet.
    void openWindow(int width, int height) {
        nav = std::make_unique<kit::Navigator>();
        nav->setRoot(new QWidget);
        routes.attachTo(nav.get());
        nav->resize(width, height);
        nav->show();
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    }
    void push(QWidget* page) {
        nav->pushDetached(page);
        processQueuedEvents();
    }
    // The open modal layer of that name, if any.
    kit::ModalOverlay* overlay(const QString& name) const {
        for (auto* o : nav->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    template <typename T = QAbstractButton>
    T* find(const QString& name) const {
        for (auto* w : nav->findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Presses the visible button of that name.
    bool press(const QString& name) {
        auto* button = find(name);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        processQueuedEvents();
        return true;
    }
    // Waits for the open dialog of that name and presses its button. A freshly
    // opened dialog's buttons are shown one event-loop turn after the dialog.
    bool answer(const QString& dialog, const QString& button) {
        if (!waitUntil([&] { return overlay(dialog) != nullptr && find(button) != nullptr; }))
            return false;
        return press(button);
    }

    RecordingRoutes routes; // outlives the window
    std::unique_ptr<kit::Navigator> nav;
};

} // namespace testsupport
