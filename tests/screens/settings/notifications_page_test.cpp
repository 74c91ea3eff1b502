// The notifications page and a category's page over the loopback service:
// switches save a copy at once, a refusal flips them back, exceptions go one
// request each; and the notify-category rules the pages share.
#include "screens/settings/notifications_page.h"
#include "screens/settings/notify_category.h"
#include "screens/settings/notify_category_page.h"
#include "screens/settings/notify_platform.h"
#include "screens/settings/notify_rule_sheet.h"

#include "kit/icons.h"
#include "kit/sheets.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_rows.h"
#include "session/session.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/render_png.h"

#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

// Runs the notifications page and the category page against the loopback service, with bob signed
// in and one private chat and one group prepared. A click changes a switch, the session sends the
// preferences, and the tests compare three places: the row on screen, the session's copy and what
// the service stored. The switch for hiding text takes another path, through the NotifyPlatform
// callbacks, which are replaced here by storedHide and writes. The remaining tests call the
// notifycat functions and the rule sheet directly, without a page.
class NotificationsPageTest : public settingstest::SettingsFixture {
protected:
    NotificationsPageTest() {
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Hikers"));
        // The replaced callbacks belong to a shared object and capture this fixture. They read
        // storedHide when called, so a test can still change the value before it opens the page.
        NotifyPlatform::I().hidePreview = [this]() -> QCoro::Task<bool> { co_return storedHide; };
        NotifyPlatform::I().setHidePreview = [this](bool on) -> QCoro::Task<> {
            // Records each write in order without changing storedHide, so a test can tell how many
            // writes happened and with which value.
            writes << on;
            co_return;
        };
    }
    // Drops the callbacks before the fixture goes away, as they would otherwise keep pointing at a
    // destroyed object.
    ~NotificationsPageTest() override { NotifyPlatform::I() = {}; }

    void signInLoaded() {
        signIn("bob");
        // Being signed in is not enough: the preferences arrive separately, and the tests
        // dereference the optional without checking it again.
        ASSERT_TRUE(waitUntil([&] { return session->notificationPrefs().has_value(); }));
    }
    template <typename T = QWidget>
    T* named(const QString& name) const {
        // Searches only below nav. It finds hidden widgets too and gives null when there is none.
        return nav->findChild<T*>(name);
    }
    bool visible(const QString& name) const {
        // isVisible() is also false when a parent is hidden, so this asks whether the widget is
        // really on screen. A missing widget counts as not visible.
        auto* w = named(name);
        return w && w->isVisible();
    }
    void click(QWidget* w) {
        // Clicks 20 pixels from the left at half height, which lands on the row itself and not on
        // the switch or button at its far end. The widget must exist, as its height is read here.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, w->height() / 2));
        processQueuedEvents();
    }
    // Reads the switch inside the row and not the stored preference, so it shows what the user
    // sees. The row has to exist.
    bool switchOn(const QString& row) const { return switchOf(named<SettingsItem>(row))->isChecked(); }
    v1::NotificationPrefs serverPrefs() const { return service.notificationPrefs(bob); }

    qint64 chat = 0;
    qint64 group = 0;
    bool storedHide = true;
    QList<bool> writes;
};

} // namespace

TEST_F(NotificationsPageTest, BeforeThePreferencesLoadOnlyThePlaceholdersShow) {
    // Replaces the fixture's session with one that never connects, so the preferences stay unset
    // and the page remains in its waiting state.
    session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault); // never connected
    show(new SettingsNotificationsScreen(*session));
    EXPECT_TRUE(visible(QStringLiteral("notifCatsPlaceholder")));
    EXPECT_TRUE(visible(QStringLiteral("notifInAppPlaceholder")));
    EXPECT_FALSE(named<SettingsItem>(QStringLiteral("notifCatsPlaceholder"))->tappable());
    for (const char* key : {"notifCategory-private", "notifCategory-groups", "notifInApp-sound", "notifInApp-whenOpen"})
        EXPECT_FALSE(visible(QString::fromLatin1(key))) << key;
    // The hide-text value comes from the device callback and not from the account, so this switch
    // gets its value even though the session never loads anything.
    ASSERT_TRUE(waitUntil([&] { return named<SettingsNotificationsScreen>(QStringLiteral("notificationsPage"))
                                    ->hidePreviewShown()
                                    .has_value(); }));
    EXPECT_TRUE(switchOn(QStringLiteral("notifHidePreview")));
}

TEST_F(NotificationsPageTest, AnInAppSwitchSavesACopyAndLeavesEverythingElse) {
    signInLoaded();
    v1::NotificationPrefs start = *session->notificationPrefs();
    // An absent category is not the same as a disabled one in the message. The page has to show it
    // as off, and saving another switch must not create it.
    start.clear_groups(); // a category the server never set
    start.set_inapp_vibration(true);
    start.set_inapp_sound(false);
    // Stored before the page opens, so the page and the service both start from exactly this
    // message.
    runTask(session->setNotificationPrefs(start));
    show(new SettingsNotificationsScreen(*session));
    EXPECT_FALSE(visible(QStringLiteral("notifCatsPlaceholder")));
    for (const char* key : {"notifCategory-private", "notifCategory-groups", "notifCategory-channels"})
        EXPECT_TRUE(visible(QString::fromLatin1(key))) << key;
    auto mark = [&](const char* key) {
        return named<SettingsItem>(QStringLiteral("notifCategory-") + QString::fromLatin1(key))->trailing();
    };
    // The cast is unchecked and relies on category rows having an icon at their end. The group row
    // shows the crossed-out bell because its category is absent, while the private one keeps the
    // chevron.
    EXPECT_EQ(static_cast<kit::IconView*>(mark("groups"))->name(), QStringLiteral("notifications_off"));
    EXPECT_EQ(static_cast<kit::IconView*>(mark("private"))->name(), QStringLiteral("chevron_right"));
    EXPECT_FALSE(switchOn(QStringLiteral("notifInApp-sound")));

    click(named(QStringLiteral("notifInApp-sound")));
    // Checked without waiting, so this is the session's own early change and not the server's
    // answer. The wait that follows covers the stored value.
    EXPECT_TRUE(session->notificationPrefs()->inapp_sound()) << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return serverPrefs().inapp_sound(); }));
    // The expected message is the starting one with a single field changed. Comparing the
    // serialized bytes then also catches a category that was added, or another field that was
    // reset, on the way.
    v1::NotificationPrefs expected = start;
    expected.set_inapp_sound(true);
    EXPECT_EQ(serverPrefs().SerializeAsString(), expected.SerializeAsString());
}

TEST_F(NotificationsPageTest, ARefusedOrOfflineSaveFlipsTheSwitchBackAndSaysWhy) {
    signInLoaded();
    show(new SettingsNotificationsScreen(*session));
    // The starting value is read and not assumed, since the check is that the switch returns to
    // it, whichever it was.
    const bool before = switchOn(QStringLiteral("notifInApp-whenOpen"));
    service.setFault(v1::Envelope::kSetNotificationPrefs,
                     {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom")), 1});
    click(named(QStringLiteral("notifInApp-whenOpen")));
    // The snack bar marks the end of the failed request. Checked earlier, the switch could still
    // show the new value.
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(switchOn(QStringLiteral("notifInApp-whenOpen")), before);
    EXPECT_EQ(session->notificationPrefs()->inapp_when_open(), before);

    // Removes the first message, so the next check cannot be satisfied by the snack bar of the
    // refused save.
    kit::SnackBarHost::of(nav.get())->clear();
    service.endpoint().stopListening();
    // The session has to notice the loss first. Then the click meets an offline session and the
    // message is expected without any wait.
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    click(named(QStringLiteral("notifInApp-showText")));
    EXPECT_TRUE(snackShows(L::errServiceUnavailable()));
    EXPECT_EQ(switchOn(QStringLiteral("notifInApp-showText")), session->notificationPrefs()->inapp_show_text());
}

TEST_F(NotificationsPageTest, TheHideTextSwitchMovesAtOnceAndIsStoredOnThisDevice) {
    // Set before the page opens, because the page reads the value through the callback when it
    // loads.
    storedHide = false;
    signInLoaded();
    show(new SettingsNotificationsScreen(*session));
    // The callback is a coroutine, so its value reaches the switch through the event loop. The
    // click has to come after that to turn a known "off" into "on".
    processQueuedEvents();
    click(named(QStringLiteral("notifHidePreview")));
    EXPECT_TRUE(switchOn(QStringLiteral("notifHidePreview")));
    // Comparing the whole list also checks the number of writes: a second write, even of the same
    // value, would fail.
    EXPECT_EQ(writes, QList<bool>{true});
    EXPECT_TRUE(requests(v1::Envelope::kSetNotificationPrefs).empty()) << "not part of the account's preferences";
}

TEST_F(NotificationsPageTest, ACategorySwitchCreatesTheCategoryAndGatesItsRows) {
    signInLoaded();
    v1::NotificationPrefs start = *session->notificationPrefs();
    // With no channels message at all, the switch has to create the category and not just change a
    // field in it.
    start.clear_channels();
    runTask(session->setNotificationPrefs(start));
    show(new NotifyCategoryScreen(*session, NotifyCategory::channels));
    for (const char* key : {"sound", "vibration", "showText", "hideTextLock"}) {
        auto* row = named<SettingsItem>(QStringLiteral("notifyCat-") + QString::fromLatin1(key));
        // The rows stay on screen while notifications are off, but their switches must not react.
        EXPECT_FALSE(switchOf(row)->isEnabled()) << key << ": inactive while notifications are off";
    }
    click(named(QStringLiteral("notifyCat-enabled")));
    ASSERT_TRUE(waitUntil([&] { return serverPrefs().channels().enabled(); }));
    // serverPrefs() returns by value, so the copy has to be kept: channels refers into it and
    // would dangle if taken from the temporary.
    const auto prefs = serverPrefs();
    const auto& channels = prefs.channels();
    // Turning a category on sets only enabled. The other fields of the new message keep their
    // default, false.
    EXPECT_FALSE(channels.sound() || channels.vibration() || channels.show_text() || channels.hide_text_lock());
    // The rows open up once the session tells of the stored preferences.
    EXPECT_TRUE(waitUntil([&] { return switchOf(named<SettingsItem>(QStringLiteral("notifyCat-sound")))->isEnabled(); }));
}

TEST_F(NotificationsPageTest, ExceptionsAreAddedFromThePickerListedByCategoryAndReset) {
    signInLoaded();
    // Stored before the page opens. It gives the page a rule that belongs to another category, so
    // the filtering has something to leave out.
    runTask(session->setChatNotifyRule(group, notifycat::ruleOf({.muted = true})));
    auto* page = show(new NotifyCategoryScreen(*session, NotifyCategory::privateChats));
    // rules() holds the exceptions of every category. Waiting for the one rule here makes the
    // empty result below a matter of filtering and not of a list that has not arrived.
    ASSERT_TRUE(waitUntil([&] { return page->rules().size() == 1; }));
    EXPECT_TRUE(page->rulesOfCategory().isEmpty()) << "the group's exception belongs to groups";
    EXPECT_FALSE(visible(QStringLiteral("notifyCatRulesLabel")));

    click(named(QStringLiteral("notifyCatAddRule")));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("notifyChatPickerModal")) != nullptr; }));
    EXPECT_FALSE(overlay(QStringLiteral("notifyChatPickerModal"))
                     ->findChild<QWidget*>(QStringLiteral("notifyChatPicker-") + QString::number(group)))
        << "a group is not a private chat";
    click(overlay(QStringLiteral("notifyChatPickerModal"))
              ->findChild<QWidget*>(QStringLiteral("notifyChatPicker-") + QString::number(chat)));
    // Picking a chat leads straight to the rule sheet, where nothing is saved until its button is
    // pressed.
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("notifyRuleSheetModal")) != nullptr; }));
    auto* sheet = overlay(QStringLiteral("notifyRuleSheetModal"));
    click(sheet->findChild<QWidget*>(QStringLiteral("notifyRuleNoSound")));
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("notifyRuleSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("notifyRule-") + QString::number(chat)) != nullptr; }));
    EXPECT_EQ(named<SettingsItem>(QStringLiteral("notifyRule-") + QString::number(chat))->titleLabel()->text(),
              QStringLiteral("Anna Petrova"));
    // The group's rule from the start and the new one for the private chat: adding one exception
    // must not replace the others.
    ASSERT_EQ(service.chatNotifyRules(bob).size(), 2u);

    QTest::mouseClick(named<QAbstractButton>(QStringLiteral("notifyRuleRemove-") + QString::number(chat)),
                      Qt::LeftButton);
    EXPECT_TRUE(snackShows(L::notifyCatResetDone()));
    EXPECT_TRUE(page->rulesOfCategory().isEmpty());
    // Removing takes away only the private chat's rule, so the count goes from 2 to 1 and the
    // group's remains for the last check.
    EXPECT_EQ(service.chatNotifyRules(bob).size(), 1u);
    EXPECT_TRUE(named(QStringLiteral("notifyCatAddRule"))->isVisible()) << "an empty category still offers it";

    // The same stored rule appears once the page is opened for its own category, which shows that
    // it was only filtered out before.
    auto* groups = show(new NotifyCategoryScreen(*session, NotifyCategory::groups));
    ASSERT_TRUE(waitUntil([&] { return groups->rulesOfCategory().size() == 1; }));
    EXPECT_EQ(groups->findChild<SettingsItem*>(QStringLiteral("notifyRule-") + QString::number(group))->titleLabel()->text(),
              QStringLiteral("Hikers"));
}

TEST(NotifyCategoryRules, TheSheetBuildsNormalisedRulesAndSummaries) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // A muted rule makes no sound anyway, so the other choices are dropped: sound = false comes
    // out as true and hideText = true as false. The summary then says only "muted".
    const v1::ChatNotifyRule muted = notifycat::ruleOf({.muted = true, .sound = false, .hideText = true});
    EXPECT_TRUE(muted.sound() && muted.vibration() && muted.show_text());
    EXPECT_FALSE(muted.hide_text());
    EXPECT_FALSE(muted.has_until());
    EXPECT_EQ(notifycat::ruleSummary(muted), QStringLiteral("muted"));

    const QDateTime end = notifycat::endOfDay(QDate(2026, 3, 4));
    const v1::ChatNotifyRule until = notifycat::ruleOf({.muted = true, .end = end});
    // The rule stores the end as UTC seconds while the sheet works with local time, so the
    // conversion must keep the same instant.
    EXPECT_EQ(until.until().seconds(), end.toUTC().toSecsSinceEpoch());
    EXPECT_EQ(notifycat::ruleSummary(until), QStringLiteral("muted, ") + L::notifyCatUntil(end));

    // The end is given on purpose although the rule is not muted. An end only limits a mute, so it
    // must not reach the message.
    const v1::ChatNotifyRule quiet =
        notifycat::ruleOf({.muted = false, .sound = false, .vibration = false, .showText = false, .end = end});
    EXPECT_FALSE(quiet.has_until()) << "an unmuted rule carries no end";
    EXPECT_EQ(notifycat::ruleSummary(quiet), QStringLiteral("no sound, no vibration, no text"));
    // An empty draft gives a rule without any deviation, which has its own word in place of an
    // empty summary.
    EXPECT_EQ(notifycat::ruleSummary(notifycat::ruleOf({})), QStringLiteral("default"));

    // Today's 00:00 has passed already: the earliest end is tomorrow's.
    const QDateTime now(QDate(2026, 5, 10), QTime(15, 30), Qt::LocalTime);
    // At 15:30 on 10 May the first day offered is 11 May, and the last is the same date one year
    // later, 10 May 2027.
    EXPECT_EQ(notifycat::firstEndDay(now), QDate(2026, 5, 11));
    EXPECT_EQ(notifycat::lastEndDay(now), QDate(2027, 5, 10));
    EXPECT_GT(notifycat::endOfDay(notifycat::firstEndDay(now)), now);

    // A chat the session does not know counts as a private chat.
    v1::ChatNotifyRule unknown;
    unknown.set_chat_id(987654);
    // A lookup that never knows the type, as for a chat that is not in the session's list.
    const auto none = [](qint64) -> std::optional<v1::ChatType> { return std::nullopt; };
    EXPECT_EQ(notifycat::rulesOf({unknown}, NotifyCategory::privateChats, none).size(), 1);
    EXPECT_TRUE(notifycat::rulesOf({unknown}, NotifyCategory::groups, none).isEmpty());
    EXPECT_EQ(L::notifyCatChatN(987654), QStringLiteral("Chat 987654"));
    // The favourites chat is neither a group nor a channel and is counted with the private chats.
    EXPECT_TRUE(notifycat::holds(NotifyCategory::privateChats, v1::CHAT_TYPE_FAVORITES));
    EXPECT_FALSE(notifycat::holds(NotifyCategory::groups, v1::CHAT_TYPE_CHANNEL));
}

// Uses the sheet alone, without nav. Three clicks go from unmuted to muted, unmuted and muted
// again, with the end set during the first mute. The draft has to bring that end back although it
// had no use while unmuted.
TEST_F(NotificationsPageTest, TheRuleSheetKeepsTheEndAcrossMuteToggles) {
    NotifyRuleSheet sheet(std::nullopt);
    const QDateTime end = notifycat::endOfDay(QDate(2026, 6, 1));
    auto* muted = sheet.findChild<SettingsItem*>(QStringLiteral("notifyRuleMuted"));
    switchOf(muted)->click();
    sheet.setEnd(end);
    switchOf(muted)->click();
    switchOf(muted)->click();
    EXPECT_TRUE(sheet.draft().muted);
    EXPECT_EQ(sheet.draft().end, end);
    // While muted the sound choice has no effect and is locked, whereas hiding the text stays
    // available.
    EXPECT_FALSE(switchOf(sheet.findChild<SettingsItem*>(QStringLiteral("notifyRuleNoSound")))->isEnabled());
    EXPECT_TRUE(switchOf(sheet.findChild<SettingsItem*>(QStringLiteral("notifyRuleHideText")))->isEnabled());
}

TEST_F(NotificationsPageTest, RendersForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    signInLoaded();
    v1::NotificationPrefs start = *session->notificationPrefs();
    // Groups are switched off so that the picture shows both states of a category row.
    start.mutable_groups()->set_enabled(false);
    runTask(session->setNotificationPrefs(start));
    // Gives the private category one exception, which the later steps need for the list and for
    // the sheet.
    runTask(session->setChatNotifyRule(chat, notifycat::ruleOf({.muted = true, .end = notifycat::endOfDay(QDate(2026, 2, 1))})));
    settingstest::forEveryLook([&](const QString& suffix) {
        show(new SettingsNotificationsScreen(*session));
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_notifications_") + suffix);
        settingstest::renderScrolledToEnd(nav.get(), QStringLiteral("settings_notifications_end_") + suffix);
        // The sheet is opened from this page's own rules, so the list has to be loaded before its
        // first entry is used.
        auto* category = show(new NotifyCategoryScreen(*session, NotifyCategory::privateChats));
        waitUntil([&] { return !category->rules().isEmpty(); });
        processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_notify_category_") + suffix);
        category->editRule(category->rules().first()); // not awaited: the sheet stays open for the picture
        waitUntil([&] { return overlay(QStringLiteral("notifyRuleSheetModal")) != nullptr; });
        processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_notify_rule_sheet_") + suffix);
        // closeModal() gets the sheet inside the overlay and not the overlay itself. It is closed
        // before the next look starts, so that each pass opens a sheet of its own.
        kit::closeModal(overlay(QStringLiteral("notifyRuleSheetModal"))->findChild<NotifyRuleSheet*>());
        processQueuedEvents();
    });
}
