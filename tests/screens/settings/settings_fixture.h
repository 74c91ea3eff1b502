#pragma once

// The settings pages over a signed-in (or signed-out) session on the loopback
// service: the account screens' fixture, a theme controller, a power saver over
// a battery the test sets, and the process-wide PIN lock over an in-memory
// secure store with a tiny work factor, with helpers that answer the code dialogs.
#include "core/secure_store.h"
#include "models/theme_controller.h"
#include "store/pin_lock_stored.h"
#include "store/power_saver.h"

#include "screens/account/account_fixture.h"
#include "support/scoped_locale.h"

#include "support/render_png.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QLineEdit>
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
        lock = std::make_unique<zuno::StoredPinLock>(
            zuno::StoredPinLock::Options{.store = &pinSecrets, .iterations = 8});
        zuno::PinLock::setInstance(lock.get());
        testsupport::runTask(lock->init());
    }
    ~SettingsFixture() override {
        nav.reset();
        zuno::PinLock::setInstance(nullptr);
        saver->dispose();
        zuno::PowerSaver::setInstance(nullptr);
    }

    // The open code dialog of that name: types `code` and presses its confirm
    // button (or Cancel when `confirm` is false). False when no dialog came.
    bool enterCode(const QString& dialog, const QString& code, bool confirm = true) {
        if (!testsupport::waitUntil([&] { return overlay(dialog) != nullptr; }))
            return false;
        kit::ModalOverlay* open = overlay(dialog);
        auto* editor = open->findChild<QLineEdit*>(dialog + QStringLiteral("Editor"));
        auto* button = open->findChild<QAbstractButton*>(dialog + (confirm ? QStringLiteral("Confirm")
                                                                           : QStringLiteral("Cancel")));
        if (!editor || !button)
            return false;
        QTest::keyClicks(editor, code);
        QTest::mouseClick(button, Qt::LeftButton);
        testsupport::processQueuedEvents();
        return true;
    }
    // Waits for the choice dialog of that name and taps its row.
    bool choose(const QString& dialog, const QString& row) {
        if (!testsupport::waitUntil([&] { return overlay(dialog) != nullptr; }))
            return false;
        auto* tapped = overlay(dialog)->findChild<QWidget*>(row);
        if (!tapped)
            return false;
        QTest::mouseClick(tapped, Qt::LeftButton);
        testsupport::processQueuedEvents();
        return true;
    }
    // Waits until the snack bar shows `text`.
    bool snackShows(const QString& text) {
        const bool shown = testsupport::waitUntil([&] { return snack() == text; });
        testsupport::processQueuedEvents();
        return shown;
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
    core::MemorySecureStore pinSecrets;
    std::unique_ptr<zuno::StoredPinLock> lock;
};

} // namespace settingstest
