#pragma once

// Bob signed in against the loopback service on the manual clock, a navigator
// window to push the account screens on, and helpers to find what they show.
#include "kit/animations.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "screens/account/account_platform.h"

#include "support/navigator_window.h"
#include "support/signed_in_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace accounttest {

class AccountFixture : public ::testing::Test, public testsupport::SignedInEnv, public testsupport::NavigatorWindow {
protected:
    AccountFixture() {
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna Petrova");
    }
    ~AccountFixture() override {
        nav.reset();
        zuno::AccountPlatform::I().reset();
        kit::AnimationPolicy::setSource({});
    }
    // A navigator window with an empty root page; `page` is pushed over it.
    template <typename Page>
    Page* show(Page* page, int width = 1280, int height = 720) {
        openWindow(width, height);
        push(page);
        return page;
    }
    // `show`, then waits for the page's first load to end.
    template <typename Page>
    Page* showLoaded(Page* page) {
        show(page);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !page->loading(); }));
        testsupport::processQueuedEvents();
        return page;
    }
    std::optional<QString> snack() const { return kit::SnackBarHost::of(nav.get())->currentText(); }

    qint64 bob = 0;
    qint64 anna = 0;
};

} // namespace accounttest
