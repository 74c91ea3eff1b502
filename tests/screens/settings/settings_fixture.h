#pragma once

// The account screens' fixture with what the privacy pages add: the process-wide
// PIN lock over an in-memory secure store with a tiny work factor, and helpers
// that answer the code dialogs.
#include "core/secure_store.h"
#include "store/pin_lock_stored.h"

#include "screens/account/account_fixture.h"

#include <QLineEdit>

#include <memory>

namespace settingstest {

class SettingsFixture : public accounttest::AccountFixture {
protected:
    SettingsFixture() {
        lock = std::make_unique<zuno::StoredPinLock>(
            zuno::StoredPinLock::Options{.store = &pinSecrets, .iterations = 8});
        zuno::PinLock::setInstance(lock.get());
        testsupport::runTask(lock->init());
    }
    ~SettingsFixture() override {
        nav.reset();
        zuno::PinLock::setInstance(nullptr);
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

    core::MemorySecureStore pinSecrets;
    std::unique_ptr<zuno::StoredPinLock> lock;
};

} // namespace settingstest
