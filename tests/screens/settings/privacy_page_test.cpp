// The privacy page against the loopback service: the blocked list following
// the session, unblocking, and the default auto-delete period as the server
// keeps it (Off is sent as 0 and really turns it off).
#include "screens/settings/privacy_page.h"

#include "domain/account_rules.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "l10n/l10n.h"
#include "screens/settings/auto_delete_section.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/scoped_locale.h"

#include <QLabel>

namespace {

using namespace zuno;
using settingstest::SettingsFixture;
using testsupport::Reply;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Name of the period dialog and also the prefix of its options: the choice of one week is
// "autoDeleteDefaultDialog-604800".
const QString kDialog = QStringLiteral("autoDeleteDefaultDialog");

// Checks the privacy page from both ends: what its rows show and what the service received or
// keeps. Helpers that read the auto-delete row go through `page`, so open() has to come before
// them, and each further open() points them to the new page.
class PrivacyPageTest : public SettingsFixture {
protected:
    SettingsPrivacyScreen* open() {
        page = show(new SettingsPrivacyScreen(*session, *lock));
        return page;
    }
    SettingsItem* autoRow() const { return find<SettingsItem>(QStringLiteral("autoDeleteRow")); }
    QString autoSubtitle() const { return page->autoDelete()->subtitle(); }
    bool autoLoaded() { return waitUntil([&] { return page->autoDelete()->loaded(); }); }
    // Asks the service anew instead of trusting the page; empty means that no period is stored.
    std::optional<quint32> serverPeriod() { return runTask(session->accountSettings()).autoDeletePrivateAfter; }
    // Taps the row, picks `seconds` and waits until the server has the request.
    void choosePeriod(quint32 seconds) {
        const size_t before = requests(Body::kSetAccountSettings).size();
        QTest::mouseClick(autoRow(), Qt::LeftButton);
        ASSERT_TRUE(choose(kDialog, kDialog + QLatin1Char('-') + QString::number(seconds)));
        ASSERT_TRUE(waitUntil([&] { return requests(Body::kSetAccountSettings).size() == before + 1; }));
        testsupport::processQueuedEvents();
    }
    // Saves through the session and not the page, to prepare a stored period.
    void setServerPeriod(quint32 seconds) { runTask(session->setAutoDeletePrivateAfter(seconds)); }

    // The expected texts, such as "1 wk" and "Off", are English, so the language is fixed before a
    // test body runs.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    SettingsPrivacyScreen* page = nullptr;
};

TEST_F(PrivacyPageTest, TheBlockedListFollowsTheSessionAndUnblockRemovesTheRow) {
    signIn("bob");
    open();
    auto* none = find<SettingsItem>(QStringLiteral("privacyNoBlocked"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->isEnabled());
    EXPECT_EQ(none->titleLabel()->text(), L::privNoBlocked());

    // Blocked elsewhere: the page shows it without being opened again.
    runTask(session->block(QStringLiteral("anna")));
    ASSERT_TRUE(waitUntil([&] { return find<SettingsItem>(QStringLiteral("privacyBlocked-anna")) != nullptr; }));
    auto* row = find<SettingsItem>(QStringLiteral("privacyBlocked-anna"));
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("@anna"));
    EXPECT_EQ(row->findChild<kit::ClampedLabel*>()->text(), QStringLiteral("blocked"));
    // The placeholder and the blocked rows exclude each other, so it has to go when the first name
    // arrives.
    EXPECT_FALSE(find<SettingsItem>(QStringLiteral("privacyNoBlocked")));

    ASSERT_TRUE(press(QStringLiteral("privacyUnblock-anna")));
    ASSERT_TRUE(waitUntil([&] { return find<SettingsItem>(QStringLiteral("privacyNoBlocked")) != nullptr; }));
    EXPECT_FALSE(find<SettingsItem>(QStringLiteral("privacyBlocked-anna")));
    EXPECT_FALSE(session->isBlocked(anna));
    ASSERT_EQ(requests(Body::kUnblockUser).size(), 1u);
    EXPECT_EQ(requests(Body::kUnblockUser).front().unblock_user().username(), "anna");
}

TEST_F(PrivacyPageTest, AFailedUnblockIsToldAndTheRowStays) {
    signIn("bob");
    runTask(session->block(QStringLiteral("anna")));
    open();
    // Makes the service refuse the unblock with its own message, which the page should show word
    // for word.
    service.setFault(Body::kUnblockUser, {Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("not now")), 1});
    ASSERT_TRUE(press(QStringLiteral("privacyUnblock-anna")));
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(snack(), QStringLiteral("not now"));
    EXPECT_TRUE(find<SettingsItem>(QStringLiteral("privacyBlocked-anna")));
    EXPECT_TRUE(session->isBlocked(anna));

    // Offline the text is the service's being unavailable, whatever the action raised.
    kit::SnackBarHost::of(nav.get())->clear();
    // The drop alone is not enough: the session has to notice it before the tap, or the action
    // could still start as online.
    service.endpoint().dropWebSockets();
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    ASSERT_TRUE(press(QStringLiteral("privacyUnblock-anna")));
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(snack(), L::errServiceUnavailable());
    EXPECT_TRUE(find<SettingsItem>(QStringLiteral("privacyBlocked-anna")));
}

TEST_F(PrivacyPageTest, EachPeriodChosenIsKeptByTheServerAndOffReallyTurnsItOff) {
    signIn("bob");
    open();
    // Checked before the load is awaited: until the answer comes, the row says that it is reading.
    EXPECT_EQ(autoSubtitle(), L::privAutoReading());
    ASSERT_TRUE(autoLoaded());
    EXPECT_EQ(autoSubtitle(), QStringLiteral("Off")) << "no period stored";

    struct Step {
        quint32 seconds;
        const char* shown;
    };
    // Off comes twice, after a month and after three days, so it is tested against a stored period
    // both times. 2592000 seconds are 30 days and read as "1 month".
    const Step steps[] = {{604800, "1 wk"}, {3600, "1 h"}, {2592000, "1 month"}, {0, "Off"}, {259200, "3 d"}, {0, "Off"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        choosePeriod(step.seconds);
        const auto sent = requests(Body::kSetAccountSettings).back().set_account_settings().settings();
        // The field's presence is checked apart from its value, because a field left out would
        // also read as 0.
        EXPECT_TRUE(sent.has_auto_delete_private_after()) << "Off is sent, not left out";
        EXPECT_EQ(sent.auto_delete_private_after(), step.seconds);
        ASSERT_TRUE(waitUntil([&] { return autoSubtitle() == QString::fromLatin1(step.shown); }));
        // The two sides differ for Off: 0 goes out, and reading back gives no period at all.
        EXPECT_EQ(serverPeriod(), step.seconds ? std::optional<quint32>(step.seconds) : std::nullopt);
    }

    // Cancelling sends nothing.
    const size_t sent = requests(Body::kSetAccountSettings).size();
    QTest::mouseClick(autoRow(), Qt::LeftButton);
    // The dialog has to be open before it is dismissed, or the unchanged request count would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return overlay(kDialog) != nullptr; }));
    overlay(kDialog)->dismiss();
    testsupport::processQueuedEvents();
    EXPECT_EQ(requests(Body::kSetAccountSettings).size(), sent);

    // New private chats of bob get the default; Off gives them none.
    choosePeriod(86400);
    const qint64 chat = runTask(session->openChatByUsername(QStringLiteral("anna")));
    ASSERT_TRUE(session->chatOf(chat));
    EXPECT_EQ(session->chatOf(chat)->auto_delete_after(), 86400u);
}

TEST_F(PrivacyPageTest, AFailedSaveIsToldAndTheRowKeepsTheStoredPeriod) {
    signIn("bob");
    // Stored before the page opens, so there is a known period to fall back to.
    setServerPeriod(604800);
    open();
    ASSERT_TRUE(autoLoaded());
    EXPECT_EQ(autoSubtitle(), QStringLiteral("1 wk"));
    service.setFault(Body::kSetAccountSettings, {Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("not now")), 1});
    choosePeriod(0);
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(snack(), QStringLiteral("not now"));
    // The refused Off must leave no trace in the row's text, in its value or on the server.
    EXPECT_EQ(autoSubtitle(), QStringLiteral("1 wk"));
    EXPECT_EQ(page->autoDelete()->value(), 604800u);
    EXPECT_EQ(serverPeriod(), 604800u);
}

TEST_F(PrivacyPageTest, PeriodsOutsideTheOfferReadByTheSameRules) {
    signIn("bob");
    struct Case {
        quint32 seconds;
        const char* shown;
    };
    // A period is shown in its largest whole unit and the rest is dropped: 90000 seconds are 25
    // hours and read "1 d", 1300000 are a little over 15 days and read "2 wk".
    for (const Case& c : {Case{7200, "2 h"}, Case{90000, "1 d"}, Case{1300000, "2 wk"}}) {
        SCOPED_TRACE(c.seconds);
        setServerPeriod(c.seconds);
        open();
        ASSERT_TRUE(autoLoaded());
        EXPECT_EQ(autoSubtitle(), QString::fromLatin1(c.shown));
    }
}

TEST_F(PrivacyPageTest, OpenedOfflineTheRowOffersARetryThatLoadsOnceOnline) {
    signIn("bob");
    setServerPeriod(43200);
    service.endpoint().dropWebSockets();
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    open();
    // loaded() means that the attempt is over, not that it worked; failed() tells the two apart.
    ASSERT_TRUE(autoLoaded());
    EXPECT_TRUE(page->autoDelete()->failed());
    EXPECT_EQ(autoSubtitle(), L::privAutoFailed());
    // Still offline, so the retry fails as well and the row has to keep its failure text.
    QTest::mouseClick(autoRow(), Qt::LeftButton);
    testsupport::processQueuedEvents();
    EXPECT_FALSE(overlay(kDialog)) << "a failed row retries, it does not pick";
    EXPECT_EQ(autoSubtitle(), L::privAutoFailed());

    // Moves the test's clock by 500 ms at each poll, so that waits measured by it run out until
    // the session is online again.
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(500);
        return session->state() == SessionState::online;
    }));
    QTest::mouseClick(autoRow(), Qt::LeftButton);
    // The same tap now succeeds, and the 43200 seconds stored at the start appear as 12 hours.
    ASSERT_TRUE(waitUntil([&] { return !page->autoDelete()->failed(); }));
    EXPECT_EQ(autoSubtitle(), QStringLiteral("12 h"));
}

} // namespace
