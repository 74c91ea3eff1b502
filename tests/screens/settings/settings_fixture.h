#pragma once

// The settings pages over a signed-in (or signed-out) session on the loopback
// service: the account screens' fixture, a theme controller, and a power saver
// over a battery the test sets.
#include "models/theme_controller.h"
#include "store/power_saver.h"

#include "screens/account/account_fixture.h"
#include "support/scoped_locale.h"

#include "support/render_png.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QScrollBar>

#include <functional>
#include <memory>

namespace settingstest {

// Answers at once with whatever the test set; a change is announced like the system's.
class FakeBattery final : public zuno::BatteryProbe {
public:
    zuno::BatteryState state;
    QCoro::Task<zuno::BatteryState> probe() override { co_return state; }
    bool watch() override { return true; }
    void unwatch() override {}
    void set(int level, bool charging) {
        state = {level, charging};
        Q_EMIT stateChanged();
    }
};

// The window at the checked sizes with the top page's settings list scrolled to its end.
inline void renderScrolledToEnd(kit::Navigator* nav, const QString& name) {
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
        nav->resize(size);
        testsupport::processQueuedEvents();
        if (auto* list = nav->top()->findChild<zuno::SettingsListView*>())
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        testsupport::renderPng(nav, name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()), size.width(),
                               size.height());
    }
}

// Runs `render` once in each look a page is checked in, light and dark in
// English and Russian, with the suffix naming it ("light_en", …).
inline void forEveryLook(const std::function<void(const QString& suffix)>& render) {
    for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            zuno::setLocale(lang);
            testsupport::processQueuedEvents();
            render((b == kit::Brightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_")) + lang);
        }
    }
}

class SettingsFixture : public accounttest::AccountFixture {
protected:
    SettingsFixture() {
        battery = new FakeBattery;
        saver = std::make_unique<zuno::PowerSaver>(std::unique_ptr<zuno::BatteryProbe>(battery));
        zuno::PowerSaver::setInstance(saver.get());
        testsupport::runTask(saver->load());
        saver->start();
    }
    ~SettingsFixture() override {
        nav.reset();
        saver->dispose();
        zuno::PowerSaver::setInstance(nullptr);
    }

    // Every visible label's text under `w`.
    static QStringList texts(const QWidget* w) {
        QStringList out;
        for (const QLabel* label : w->findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    }
    QWidget* top() const { return nav->top(); }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    zuno::ThemeController theme;
    FakeBattery* battery = nullptr; // owned by the saver
    std::unique_ptr<zuno::PowerSaver> saver;
};

} // namespace settingstest
