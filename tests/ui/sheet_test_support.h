#pragma once

#include "kit/animations.h"
#include "kit/overlay.h"

#include "support/run_task.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace uitest {

// A content view that wishes for a fixed height.
class Wish : public QWidget {
public:
    explicit Wish(int height, QWidget* parent = nullptr) : QWidget(parent), _h(height) {}
    QSize sizeHint() const override { return {300, _h}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int _h;
};

// A shown 800 × 600 window with animations off, so geometry is final at once.
struct WindowFixture : ::testing::Test {
    QWidget window;
    void SetUp() override {
        kit::AnimationPolicy::setSource([] { return false; });
        window.resize(800, 600);
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override { kit::AnimationPolicy::setSource({}); }

    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : window.findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    // Lets layout requests settle.
    void settle() {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
};

} // namespace uitest
