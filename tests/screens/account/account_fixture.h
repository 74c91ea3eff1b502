#pragma once

// Bob signed in against the loopback service on the manual clock, a navigator
// window to push the account screens on, and helpers to find what they show.
#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "screens/account/account_platform.h"
#include "screens/home/people_hooks.h"

#include "support/signed_in_env.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace accounttest {

class AccountFixture : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    AccountFixture() {
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna Petrova");
    }
    ~AccountFixture() override {
        nav.reset();
        zuno::PeopleHooks::I() = {};
        zuno::AccountPlatform::I().reset();
        kit::AnimationPolicy::setSource({});
    }
    // A navigator window with an empty root page; `page` is pushed over it.
    template <typename Page>
    Page* show(Page* page, int width = 1280, int height = 720) {
        nav = std::make_unique<kit::Navigator>();
        nav->setRoot(new QWidget);
        nav->resize(width, height);
        nav->show();
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        nav->pushDetached(page);
        testsupport::processQueuedEvents();
        return page;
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
    // Presses the visible button of that name, in whatever layer it is.
    bool press(const QString& name) {
        auto* button = find(name);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        testsupport::processQueuedEvents();
        return true;
    }
    // Waits for the open dialog of that name and presses its button.
    bool answer(const QString& dialog, const QString& button) {
        if (!testsupport::waitUntil([&] { return overlay(dialog) != nullptr; }))
            return false;
        return press(button);
    }
    std::optional<QString> snack() const { return kit::SnackBarHost::of(nav.get())->currentText(); }

    qint64 bob = 0;
    qint64 anna = 0;
    std::unique_ptr<kit::Navigator> nav;
};

} // namespace accounttest
