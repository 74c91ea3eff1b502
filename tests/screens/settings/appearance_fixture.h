#pragma once

// The appearance page on a navigator window over fresh preferences, with the
// appearance controller and the theme controller of the test.
#include "kit/animations.h"
#include "kit/slider.h"
#include "kit/theme.h"
#include "models/appearance_controller.h"
#include "models/theme_controller.h"
#include "screens/settings/appearance_page.h"
#include "store/power_saver.h"

#include "support/navigator_window.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/slider_drag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace appearancetest {

class AppearanceFixture : public ::testing::Test, public testsupport::NavigatorWindow {
protected:
    AppearanceFixture() {
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        zuno::AppearanceController::setInstance(&look);
    }
    ~AppearanceFixture() override {
        nav.reset();
        zuno::AppearanceController::setInstance(nullptr);
        zuno::PowerSaver::setInterfaceAnimations(true);
        kit::AnimationPolicy::setSource({});
    }
    zuno::AppearancePage* show(int width = 1280, int height = 720) {
        openWindow(width, height);
        page = new zuno::AppearancePage(theme);
        push(page);
        return page;
    }
    QString text(const QString& label) const {
        auto* l = find<QLabel>(label);
        return l ? l->text() : QString();
    }
    void drag(kit::Slider* slider, int step, const std::function<void(int)>& during = {}) {
        testsupport::dragSlider(slider, step, during);
        testsupport::processQueuedEvents();
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    zuno::AppearanceController look;
    zuno::ThemeController theme;
    zuno::AppearancePage* page = nullptr;
};

} // namespace appearancetest
