// The settings home against the loopback service: which rows it shows and what
// they open, the devices count and when it is asked for, the saved-messages
// guard, sign-out, and its texts in both languages.
#include "screens/settings/settings_home.h"

#include "kit/overlay.h"
#include "l10n/l10n.h"
#include "screens/settings/about_page.h"
#include "screens/settings/language_page.h"
#include "screens/settings/power_page.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/render_png.h"

#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// A page standing in for the chat: open until the test pops it.
QCoro::Task<> pushUntilPopped(kit::Navigator* nav) {
    // The page is pushed before the await, so it is on top while this task is suspended; popping
    // it lets the task finish.
    auto showing = nav->pushAny(new QWidget);
    co_await std::move(showing);
}

// Routes whose chat stays open for as long as `open` says.
class HeldChatRoutes final : public testsupport::RecordingRoutes {
public:
    // The callback's task is handed straight to the caller, so the caller waits exactly as long as
    // that task runs.
    explicit HeldChatRoutes(std::function<QCoro::Task<>(qint64)> open) : _open(std::move(open)) {}
    QCoro::Task<> openChatUntilClosed(qint64 chatId) override { return _open(chatId); }

private:
    std::function<QCoro::Task<>(qint64)> _open;
};

// Drives the home page inside a real navigator. open() builds both; row() and subtitleOf() read
// what the page shows, tapAndTakeTop() and backToHome() move away and return, and listings() tells
// how often the service was asked for sessions. Expected texts are English unless a test switches
// the language.
class SettingsHomeTest : public settingstest::SettingsFixture {
protected:
    SettingsHomeScreen* open(SettingsHomeScreen::Hooks hooks = {}, bool active = true) {
        // A test that needs another session, such as one without an account, assigns it before
        // calling open(), and no sign-in happens then.
        if (!session)
            signIn("bob");
        home = new SettingsHomeScreen(*session, theme, std::move(hooks));
        nav = std::make_unique<kit::Navigator>();
        routes.attachTo(nav.get());
        nav->setRoot(home);
        nav->resize(1280, 720);
        nav->show();
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        // Selecting the tab comes last, once the window is up, because that is what lets the page
        // ask for the session count. With active false, a test can see that nothing was asked.
        home->setActive(active);
        processQueuedEvents();
        return home;
    }
    // Returns null when the page has no such row.
    SettingsItem* row(const QString& key) const {
        return home->findChild<SettingsItem*>(QStringLiteral("settingsRow-") + key);
    }
    QString subtitleOf(const QString& key) const {
        SettingsItem* item = row(key);
        if (!item)
            return {};
        // The first visible label other than the title counts as the subtitle. Visibility is
        // judged relative to the row, so the answer does not depend on whether the page itself is
        // on screen. A row without a subtitle and a missing row both give an empty string.
        for (const QLabel* label : item->findChildren<QLabel*>())
            if (label != item->titleLabel() && label->isVisibleTo(item))
                return label->text();
        return {};
    }
    // A click on the row, then what the navigator shows on top.
    QWidget* tapAndTakeTop(QWidget* w) {
        // Aims near the left edge at half height instead of the centre: a row 60 pixels tall is
        // hit at (20, 30). This keeps the click away from controls further right.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, w->height() / 2));
        processQueuedEvents();
        return top();
    }
    void backToHome() {
        // The home page is the root at depth 1, so the loop stops before popping it.
        while (nav->depth() > 1)
            nav->pop();
        processQueuedEvents();
    }
    // Counts from the start of the test, so later expectations are running totals.
    int listings() const { return int(requests(Body::kListSessions).size()); }

    SettingsHomeScreen* home = nullptr;
};

TEST_F(SettingsHomeTest, ShowsEveryPageThatExistsInOrderAndLeavesOutTheOthers) {
    open();
    const QStringList shown{QStringLiteral("favorites"), QStringLiteral("devices"), QStringLiteral("myBots"),
                            QStringLiteral("chatTabs"),  QStringLiteral("notifications"),
                            QStringLiteral("permissions"), QStringLiteral("privacy"),
                            QStringLiteral("profilePrivacy"), QStringLiteral("appearance"),
                            QStringLiteral("storage"),   QStringLiteral("power"),
                            QStringLiteral("language"),  QStringLiteral("emojiSets"),
                            QStringLiteral("about")};
    // Starts below zero so that a first row at y = 0 would still pass the strict comparison.
    int lastY = -1;
    for (const QString& key : shown) {
        SCOPED_TRACE(key.toStdString());
        SettingsItem* item = row(key);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isVisible());
        EXPECT_TRUE(item->tappable());
        // Positions are mapped to the page because rows inside different parents would otherwise
        // report coordinates that cannot be compared.
        const int y = item->mapTo(home, QPoint(0, 0)).y();
        EXPECT_GT(y, lastY);
        lastY = y;
    }
    EXPECT_EQ(subtitleOf(QStringLiteral("language")), QStringLiteral("English"));
    EXPECT_EQ(subtitleOf(QStringLiteral("about")), QStringLiteral("Version 1.0.91 · beta"));
    EXPECT_TRUE(home->findChild<SettingsItem*>(QStringLiteral("settingsLogout"))->isVisible());
}

TEST_F(SettingsHomeTest, RowsAndTheHeaderOpenTheirPages) {
    open();
    struct Case {
        const char* widget;
        const char* page;
    };
    // Both columns are object names: the widget to tap and the page expected on top afterwards.
    const Case cases[] = {
        {"settingsRow-chatTabs", "chatTabsScreen"}, {"settingsRow-power", "powerPage"},
        {"settingsRow-notifications", "notificationsPage"}, {"settingsRow-permissions", "permissionsPage"},
        {"settingsRow-language", "languagePage"},   {"settingsRow-about", "aboutPage"},
        {"settingsRow-devices", "devicesScreen"},   {"settingsHeader", "profileScreen"},
        {"settingsHeaderQr", "profileQrScreen"},    {"settingsRow-storage", "storagePage"},
        {"settingsRow-emojiSets", "emojiSetsPage"}, {"settingsRow-myBots", "myBotsPage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        auto* w = home->findChild<QWidget*>(QString::fromLatin1(c.widget));
        ASSERT_TRUE(w);
        // The QR button is clicked in its centre instead of at the fixed offset of
        // tapAndTakeTop(), which is meant for wide widgets. The comma expression clicks, runs the
        // queued events and then yields the top page.
        QWidget* page = w->objectName() == u"settingsHeaderQr" ? (QTest::mouseClick(w, Qt::LeftButton),
                                                                   processQueuedEvents(), top())
                                                                : tapAndTakeTop(w);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->objectName(), QString::fromLatin1(c.page));
        // Each case has to start from the home page again, since the widgets tapped belong to it.
        backToHome();
        EXPECT_EQ(top(), home);
    }
}

TEST_F(SettingsHomeTest, AsksForTheSessionCountOnlyWhileItsTabIsSelectedAndOnline) {
    open({}, false);
    EXPECT_EQ(listings(), 0);
    EXPECT_EQ(subtitleOf(QStringLiteral("devices")), QStringLiteral("View active sessions"));

    home->setActive(true);
    ASSERT_TRUE(waitUntil([&] { return home->sessionCount().has_value(); }));
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(subtitleOf(QStringLiteral("devices")), QStringLiteral("Active sessions: 1"));
    // Other changes of the session ask nothing more.
    session->_refreshPresenceOnce();
    processQueuedEvents();
    EXPECT_EQ(listings(), 1);

    // Leaving the tab drops the count, so the row falls back to its general text instead of
    // showing an old number.
    home->setActive(false);
    EXPECT_EQ(subtitleOf(QStringLiteral("devices")), QStringLiteral("View active sessions"));

    // Offline the selected tab asks nothing; coming back online it asks again.
    service.endpoint().stopListening();
    // The tab is selected only after the session knows it is offline; otherwise a request could
    // still be tried.
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    home->setActive(true);
    processQueuedEvents();
    EXPECT_EQ(listings(), 1);
    EXPECT_FALSE(home->sessionCount());
    ASSERT_TRUE(service.endpoint().resumeListening());
    // Each poll moves the test clock on by 1000, so that waits measured on it, such as a pause
    // before reconnecting, can run out.
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(1000);
        return home->sessionCount().has_value();
    }));
    // One listing from the first selection and one after the reconnect; selecting the tab while
    // offline added none.
    EXPECT_EQ(listings(), 2);
}

TEST_F(SettingsHomeTest, CountsAgainAfterTheDevicesPageCloses) {
    open();
    // The count must be known before leaving, so that the 2 below can only come from a newer
    // answer. An empty optional does not equal 1, so this also waits for the first reply.
    ASSERT_TRUE(waitUntil([&] { return home->sessionCount() == 1; }));
    ASSERT_EQ(tapAndTakeTop(row(QStringLiteral("devices")))->objectName(), QStringLiteral("devicesScreen"));
    service.signIn(bob); // another device meanwhile
    backToHome();
    ASSERT_TRUE(waitUntil([&] { return home->sessionCount() == 2; }));
    EXPECT_EQ(subtitleOf(QStringLiteral("devices")), QStringLiteral("Active sessions: 2"));
}

TEST_F(SettingsHomeTest, SavedMessagesOpensOnceUntilItsChatIsClosedWhateverPageAsks) {
    int opened = 0;
    std::optional<qint64> chat;
    open();
    // The chat stays open until the test pops it.
    HeldChatRoutes held([&](qint64 chatId) {
        // Counted when the route is called, not when the chat closes, so a second opening would
        // show at once.
        ++opened;
        chat = chatId;
        return pushUntilPopped(nav.get());
    });
    // Takes over from the routes that open() attached, so the chat now lasts as long as the pushed
    // page.
    held.attachTo(nav.get());
    QTest::mouseClick(row(QStringLiteral("favorites")), Qt::LeftButton);
    // The second click lands while the first opening is still under way and has to be ignored.
    QTest::mouseClick(row(QStringLiteral("favorites")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened > 0; }));
    // Gives a wrongly queued second opening the chance to run before the count is checked.
    processQueuedEvents();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(SettingsHomeScreen::favoritesOpening());
    EXPECT_EQ(requests(Body::kGetOrCreateFavorites).size(), 1u);
    // A second instance of the page shares the guard.
    SettingsHomeScreen other(*session, theme);
    // The guard is up, so this has to finish at once; had it opened the chat, it would wait for a
    // page that nobody pops.
    runTask(other.openFavorites());
    EXPECT_EQ(opened, 1);

    // Popping the chat ends the task the page is waiting on, and that lowers the guard.
    backToHome();
    EXPECT_FALSE(SettingsHomeScreen::favoritesOpening());
    // Known now: opened again without asking the server.
    QTest::mouseClick(row(QStringLiteral("favorites")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened == 2; }));
    EXPECT_EQ(requests(Body::kGetOrCreateFavorites).size(), 1u);
    ASSERT_TRUE(chat);
    EXPECT_EQ(session->chatTypeOf(*chat), v1::CHAT_TYPE_FAVORITES);
    // Closes the second chat before the local routes go out of scope, and leaves the static guard
    // down for whichever test runs next.
    backToHome();
}

TEST_F(SettingsHomeTest, SavedMessagesOfflineSaysSoAndStaysUsable) {
    open();
    service.endpoint().stopListening();
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    QTest::mouseClick(row(QStringLiteral("favorites")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(*snack(), QStringLiteral("The service is temporarily unavailable, try again later"));
    // A failed opening must lower the guard too, or the row would ignore later taps.
    EXPECT_FALSE(SettingsHomeScreen::favoritesOpening());
    EXPECT_EQ(top(), home);
}

TEST_F(SettingsHomeTest, SavedMessagesOpensNothingOnceThePageIsHidden) {
    open();
    service.setReplyDelay(Body::kGetOrCreateFavorites, std::chrono::milliseconds(500), 1);
    QTest::mouseClick(row(QStringLiteral("favorites")), Qt::LeftButton);
    // The request has to reach the service before the window is hidden; the case of interest is a
    // page hidden between request and reply.
    ASSERT_TRUE(waitUntil([&] { return requests(Body::kGetOrCreateFavorites).size() == 1; }));
    nav->hide();
    // Moves the clock by the full delay of 500, which releases the held reply.
    clock->advance(500);
    // The guard going down marks the end of the attempt, so an empty list of visits afterwards
    // means the chat was dropped, not merely late.
    ASSERT_TRUE(waitUntil([] { return !SettingsHomeScreen::favoritesOpening(); }));
    EXPECT_TRUE(routes.visits.empty());
    // Shown again, it opens the chat.
    nav->show();
    QTest::mouseClick(row(QStringLiteral("favorites")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !routes.visits.empty(); }));
    ASSERT_EQ(routes.routes(), QStringList{QStringLiteral("openChatUntilClosed")});
    EXPECT_EQ(session->chatTypeOf(routes.visits[0].chatId), v1::CHAT_TYPE_FAVORITES);
}

// Goes through the three ways out of the dialog in turn. Cancelling and dismissing must leave the
// account in place, so the same session can still be used for the confirmed attempt.
TEST_F(SettingsHomeTest, SignOutOnlyAfterTheConfirmation) {
    open();
    auto* logout = home->findChild<SettingsItem*>(QStringLiteral("settingsLogout"));
    QTest::mouseClick(logout, Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("logoutDialog"), QStringLiteral("confirmDialogCancel")));
    processQueuedEvents();
    EXPECT_TRUE(session->account().has_value());

    QTest::mouseClick(logout, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("logoutDialog")) != nullptr; }));
    overlay(QStringLiteral("logoutDialog"))->dismiss(); // a tap outside
    processQueuedEvents();
    EXPECT_TRUE(session->account().has_value());

    QTest::mouseClick(logout, Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("logoutDialog"), QStringLiteral("confirmDialogConfirm")));
    // Waited for, because signing out finishes after the dialog has closed.
    ASSERT_TRUE(waitUntil([&] { return !session->account().has_value(); }));
}

TEST_F(SettingsHomeTest, TheAppearanceRowNamesTheThemeOrTheSchedule) {
    open();
    struct Case {
        ThemeMode mode;
        bool schedule;
        const char* subtitle;
    };
    // The schedule wins over the mode: light with a schedule and system with a schedule give the
    // same text, while without one the mode is named.
    const Case cases[] = {
        {ThemeMode::system, false, "Follow system"}, {ThemeMode::light, false, "Light"},
        {ThemeMode::dark, false, "Dark"},            {ThemeMode::light, true, "Dark on a schedule"},
        {ThemeMode::system, true, "Dark on a schedule"},
    };
    for (const Case& c : cases) {
        theme.set(c.mode);
        theme.setSchedule(c.schedule);
        // Read straight after the setters with no events run between, so the row has to follow the
        // theme synchronously.
        EXPECT_EQ(subtitleOf(QStringLiteral("appearance")), QString::fromUtf8(c.subtitle)) << c.subtitle;
    }
    theme.setSchedule(false);
}

TEST_F(SettingsHomeTest, WithoutAnAccountTheHeaderSaysNoNameAndStillOpensTheProfile) {
    // Planted before open(), which then skips signing in and builds the page over a session that
    // has no account.
    session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    open({}, true);
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("settingsHeaderName"))->text(), QStringLiteral("(no name set)"));
    EXPECT_TRUE(home->findChild<QLabel*>(QStringLiteral("settingsHeaderUsername"))->text().isEmpty());
    EXPECT_FALSE(home->findChild<QWidget*>(QStringLiteral("settingsHeaderQr"))->isEnabled());
    // The tab is selected here, but without a signed-in session there is nothing to ask for.
    EXPECT_EQ(listings(), 0);
    EXPECT_EQ(tapAndTakeTop(home->findChild<QWidget*>(QStringLiteral("settingsHeader")))->objectName(),
              QStringLiteral("profileScreen"));
}

TEST_F(SettingsHomeTest, TheHeaderShowsTheAccountAndFollowsItsChanges) {
    open();
    // The label is kept across the rename below, so the page is expected to change its text in
    // place rather than replace the header.
    auto* name = home->findChild<QLabel*>(QStringLiteral("settingsHeaderName"));
    EXPECT_EQ(name->text(), QStringLiteral("Bob"));
    EXPECT_EQ(name->accessibleName(), QStringLiteral("My profile, Bob"));
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("settingsHeaderUsername"))->text(), QStringLiteral("@bob"));
    runTask(session->updateProfileEx(QStringLiteral("Robert")));
    EXPECT_TRUE(waitUntil([&] { return name->text() == QStringLiteral("Robert"); }));
}

TEST_F(SettingsHomeTest, ANewLanguageRebuildsItsTextsAtOnce) {
    open();
    // The count has to be there before the language changes: the translated row must still show 1,
    // which proves that the rebuild keeps it.
    ASSERT_TRUE(waitUntil([&] { return home->sessionCount().has_value(); }));
    setLocale(QStringLiteral("ru"));
    processQueuedEvents();
    EXPECT_EQ(home->appBar()->title(), QStringLiteral("Настройки"));
    // Collected anew after each switch, since the list is a copy of the texts visible at that
    // moment.
    QStringList shown = texts(home);
    for (const char* text : {"Аккаунт", "Настройки приложения", "Избранное", "Устройства", "Активные сеансы: 1",
                             "Язык", "Русский", "Выйти"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    // Switching back checks that the rebuild works from either language, not just away from the
    // one the page was created in.
    setLocale(QStringLiteral("en"));
    processQueuedEvents();
    EXPECT_EQ(home->appBar()->title(), QStringLiteral("Settings"));
    shown = texts(home);
    for (const char* text : {"Account", "App settings", "Saved messages", "Devices", "Active sessions: 1", "Language",
                             "English", "Sign out"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
}

TEST_F(SettingsHomeTest, RendersForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    open();
    home->setSignInRemembered(false);
    // Waits for the count so that the pictures do not depend on how quickly the reply comes.
    ASSERT_TRUE(waitUntil([&] { return home->sessionCount().has_value(); }));
    // One page serves all the looks: it is not rebuilt by the test, so the pictures also show how
    // an open page takes on a new theme and language.
    settingstest::forEveryLook([&](const QString& suffix) {
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_home_") + suffix);
        settingstest::renderScrolledToEnd(nav.get(), QStringLiteral("settings_home_end_") + suffix);
    });
}

} // namespace
