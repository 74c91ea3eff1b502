// The about page: the developer dialog behind seven taps, which takes only a
// WebSocket address it may safely sign in to; and the manual update check.
#include "screens/settings/about_page.h"

#include "devserver/loopback_server.h"
#include "kit/fields.h"
#include "l10n/l10n.h"
#include "session/self_update/update_service.h"
#include "store/dev_server.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/render_png.h"

#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;
using Body = v1::Envelope;

class AboutPageTest : public settingstest::SettingsFixture {
protected:
    AboutPageTest() { signIn("bob"); }
    ~AboutPageTest() override {
        DevServerOverride::setForProcess(std::nullopt);
        LatestUpdate::I().set(std::nullopt);
    }
    AboutPage* open() { return page = show(new AboutPage(*session)); }
    void tapVersion(int times) {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(nav->findChild<QWidget*>(QStringLiteral("aboutVersion")), Qt::LeftButton);
        processQueuedEvents();
    }
    bool dialogOpen() const { return overlay(QStringLiteral("devServerDialog")) != nullptr; }
    kit::TextField* field() const { return find<kit::TextField>(QStringLiteral("devServerField")); }
    // Opens the dialog, types `text` in place of what it shows, and presses Save.
    void saveInDialog(const QString& text) {
        tapVersion(AboutPage::tapsToDeveloperDialog);
        ASSERT_TRUE(dialogOpen());
        field()->setText(text);
        ASSERT_TRUE(press(QStringLiteral("devServerSave")));
    }
    void closeDialog() {
        if (auto* o = overlay(QStringLiteral("devServerDialog")))
            o->dismiss();
        processQueuedEvents();
    }

    AboutPage* page = nullptr;
};

TEST_F(AboutPageTest, TheSeventhTapOpensTheDeveloperDialogAndTheFourteenthAgain) {
    open();
    tapVersion(6);
    EXPECT_FALSE(dialogOpen());
    tapVersion(1);
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(page->versionTaps(), 0);
    closeDialog();
    tapVersion(6);
    EXPECT_FALSE(dialogOpen());
    tapVersion(1);
    EXPECT_TRUE(dialogOpen());
}

TEST_F(AboutPageTest, TheOverrideTakesOnlyAddressesSignInMaySafelyUse) {
    open();
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused, what was stored before stays
    };
    const Case cases[] = {
        {"wss://chat.example.com/ws", "wss://chat.example.com/ws"},
        {"  wss://chat.example.com:8443/ws \t", "wss://chat.example.com:8443/ws"},
        {"ws://127.0.0.1:8080/ws", "ws://127.0.0.1:8080/ws"},
        {"ws://localhost:4000/ws", "ws://localhost:4000/ws"},
        {"ws://[::1]:4000/ws", "ws://[::1]:4000/ws"},
        {"WSS://Chat.Example.com/ws", "WSS://Chat.Example.com/ws"},
        {"ws://chat.example.com/ws", nullptr},  // plain to another machine
        {"ws://192.168.1.5:8080/ws", nullptr},  // plain on the local network
        {"ws://127.0.0.1.evil.example/ws", nullptr},
        {"https://chat.example.com/ws", nullptr},
        {"http://127.0.0.1:8080/ws", nullptr},
        {"chat.example.com", nullptr},
        {"wss:///ws", nullptr},
        {"wss://", nullptr},
        {"wss://bob:secret@chat.example.com/ws", nullptr},
        {"wss://chat example.com/ws", nullptr},
        {"javascript:alert(1)", nullptr},
    };
    const QString before = QStringLiteral("wss://before.example/ws");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DevServerOverride::save(before);
        saveInDialog(QString::fromUtf8(c.typed));
        if (c.stored) {
            EXPECT_FALSE(dialogOpen());
            EXPECT_EQ(DevServerOverride::load(), QString::fromUtf8(c.stored));
        } else {
            // Refused: the dialog stays with the reason and the text as typed.
            ASSERT_TRUE(dialogOpen());
            ASSERT_TRUE(field()->errorText().has_value());
            EXPECT_FALSE(field()->errorText()->isEmpty());
            EXPECT_EQ(field()->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(DevServerOverride::load(), before);
            // Editing clears the reason.
            field()->setText(field()->text() + u'x');
            EXPECT_FALSE(field()->errorText().has_value());
            closeDialog();
            EXPECT_EQ(DevServerOverride::load(), before);
        }
    }
}

TEST_F(AboutPageTest, AnEmptyFieldOrResetRemovesTheOverride) {
    open();
    DevServerOverride::save(QStringLiteral("wss://dev.example/ws"));
    tapVersion(7);
    EXPECT_EQ(field()->text(), QStringLiteral("wss://dev.example/ws"));
    ASSERT_TRUE(press(QStringLiteral("devServerReset")));
    EXPECT_FALSE(dialogOpen());
    EXPECT_FALSE(DevServerOverride::load());
    tapVersion(7);
    EXPECT_TRUE(field()->text().isEmpty());
    closeDialog();

    DevServerOverride::save(QStringLiteral("wss://dev.example/ws"));
    saveInDialog(QStringLiteral("   "));
    EXPECT_FALSE(dialogOpen());
    EXPECT_FALSE(DevServerOverride::load());
}

// The override is for the next sign-in: the signed-in session keeps talking to
// its own server, and its tokens never reach the new one.
TEST_F(AboutPageTest, ASavedOverrideNeverReceivesTheStoredTokens) {
    testsupport::LoopbackServer other;
    open();
    saveInDialog(other.wsUrl().toString());
    ASSERT_EQ(DevServerOverride::load(), other.wsUrl().toString());
    const size_t hellos = requests(Body::kHello).size();

    service.endpoint().dropWebSockets();
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(1000);
        return requests(Body::kHello).size() > hellos && session->state() == SessionState::online;
    }));
    EXPECT_TRUE(other.received().empty());
    EXPECT_EQ(session->url(), service.wsUrl().toString());
}

TEST_F(AboutPageTest, TheUpdateCheckSaysWhatItFoundAndRunsOneAtATime) {
    testsupport::LoopbackServer site;
    DevServerOverride::setForProcess(site.wsUrl().toString());
    const auto manifest = [&](int status, QByteArray body) {
        site.setHttpRoute("/version.json", [status, body](const testsupport::LoopbackServer::HttpRequest&) {
            return testsupport::LoopbackServer::HttpAnswer{status, body, {{"Content-Type", "application/json"}}};
        });
    };
    open();
    struct Case {
        int status;
        QByteArray body;
        std::optional<QString> snack; // none: the update dialog offers the version
    };
    const Case cases[] = {
        {500, "oops", QStringLiteral("Couldn’t check for updates")},
        {200, R"({"version": "1.0.91"})", QStringLiteral("You’re up to date")},
        {200, R"({"version": "1.0.95"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        UpdateManifest earlier;
        earlier.version = QStringLiteral("1.0.93");
        LatestUpdate::I().set(earlier);
        manifest(c.status, c.body);
        kit::SnackBarHost::of(nav.get())->clear();
        const size_t fetchesBefore = site.httpRequestsTo("/version.json").size();
        auto checking = page->checkForUpdates();
        EXPECT_TRUE(page->checking());
        EXPECT_TRUE(find<QWidget>(QStringLiteral("aboutUpdateSpinner")));
        // A second check meanwhile does nothing.
        testsupport::runTask(page->checkForUpdates());
        if (!c.snack) {
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("updateDialog")) != nullptr; }));
            EXPECT_FALSE(page->checking());
            overlay(QStringLiteral("updateDialog"))->dismiss();
        }
        testsupport::runTask(std::move(checking));
        EXPECT_FALSE(page->checking());
        EXPECT_FALSE(find<QWidget>(QStringLiteral("aboutUpdateSpinner")));
        EXPECT_EQ(snack(), c.snack);
        EXPECT_EQ(site.httpRequestsTo("/version.json").size(), fetchesBefore + 1);
        if (c.status != 200)
            continue;
        // An equal version clears an earlier offer; a newer one replaces it, for the home's card.
        if (c.snack) {
            EXPECT_FALSE(LatestUpdate::I().value());
        } else {
            ASSERT_TRUE(LatestUpdate::I().value());
            EXPECT_EQ(LatestUpdate::I().value()->version, QStringLiteral("1.0.95"));
        }
    }
}

TEST_F(AboutPageTest, RendersForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    settingstest::forEveryLook([&](const QString& suffix) {
        open();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_about_") + suffix);
        saveInDialog(QStringLiteral("ws://chat.example.com/ws"));
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_about_dialog_") + suffix);
        closeDialog();
    });
}

} // namespace
