/*
 * Checks what the channel settings page loads and shows for an owner, a plain subscriber and a
 * member with only the statistics right, and how it follows changes. The request record of the
 * loopback service shows which lists were asked for, and the labels and named widgets show what
 * came of them. open() returns only after loading has ended, so a count of zero right after it
 * means the list was not requested. Removing a member and deleting the channel are also taken
 * through their questions, with both answers.
 */
#include "channel_settings_fixture.h"

#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "screens/channel/channel_stats_views.h"
#include "ui/settings_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>

using namespace channeltest;
using Body = zuno::v1::Envelope;

namespace {

// Adds nothing to the fixture; it gives these tests a suite of their own.
class ChannelSettingsTest : public ChannelFixture {};

TEST_F(ChannelSettingsTest, OwnerSeesTheAdministratorSectionsAndCreatesALink) {
    service.requestToJoin(channel, addPerson("dora", "Dora"));
    auto* page = open("bob");
    EXPECT_EQ(sent(Body::kListInvites), 1);
    EXPECT_EQ(sent(Body::kListSuggestedPosts), 1);
    // An unset list was not loaded, while a set but empty one is what "No links yet" stands for.
    ASSERT_TRUE(page->invites());
    EXPECT_TRUE(shows(QStringLiteral("No links yet")));
    EXPECT_TRUE(shows(QStringLiteral("Join requests (1)")));
    // Bob, Anna and Carl. Dora has only asked to join and is not counted.
    EXPECT_TRUE(shows(QStringLiteral("Subscribers (3)")));
    EXPECT_TRUE(shows(QStringLiteral("Statistics")));
    EXPECT_TRUE(find(QStringLiteral("channelDeleteForEveryone")));
    EXPECT_FALSE(find(QStringLiteral("channelUnsubscribe")));
    EXPECT_TRUE(find(QStringLiteral("addSubscribersButton")));
    // The own row has no menu; the others do.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("channelMember-%1").arg(bob))->findChild<kit::IconView*>());
    // The icon inside a row is the sign of its menu, so looking for one tells whether the viewer
    // can act on that member.
    EXPECT_TRUE(find<QWidget>(QStringLiteral("channelMember-%1").arg(anna))->findChild<kit::IconView*>());

    ASSERT_TRUE(press(QStringLiteral("channelCreateInvite")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->invites() && page->invites()->size() == 1; }));
    testsupport::processQueuedEvents();
    EXPECT_TRUE(shows(QStringLiteral("Invite links (1)")));
    EXPECT_TRUE(shows(QStringLiteral("uses: 0")));
    // The new link can be listed while the action is still finishing, so the test lets it end
    // before teardown.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !page->busy(); }));
}

TEST_F(ChannelSettingsTest, SubscriberLoadsNoAdministratorListsAndSeesNoControls) {
    auto* page = open("carl");
    // These are the administrators' lists. The page has to leave them alone from the start rather
    // than ask and be refused.
    for (const Body::BodyCase kind : {Body::kListInvites, Body::kListJoinRequests, Body::kChannelStats,
                                      Body::kListChannelBans, Body::kGetAdminLog, Body::kListScheduledPosts,
                                      Body::kListSuggestedPosts})
        EXPECT_EQ(sent(kind), 0) << kind;
    EXPECT_FALSE(page->stats());
    EXPECT_TRUE(find(QStringLiteral("channelUnsubscribe")));
    EXPECT_FALSE(find(QStringLiteral("addSubscribersButton")));
    EXPECT_FALSE(find(QStringLiteral("channelEditProfile")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("channelMember-%1").arg(anna))->findChild<kit::IconView*>());
    EXPECT_TRUE(shows(QStringLiteral("@anna · subscriber")));
    EXPECT_TRUE(shows(QStringLiteral("@bob · owner")));
}

TEST_F(ChannelSettingsTest, ALiveUpdateRebuildsTheListWhereTheUserHadScrolledIt) {
    // The window is low so that the content overflows and there is something to scroll.
    open("carl", 800, 360);
    // A QPointer turns null when its object is destroyed, which is how the test notices that the
    // list was replaced.
    QPointer<zuno::SettingsListView> old = nav->top()->findChild<zuno::SettingsListView*>();
    ASSERT_TRUE(old);
    const int maximum = old->verticalScrollBar()->maximum();
    ASSERT_GT(maximum, 40) << "the page must scroll at this size";
    // A place 20 px above the end differs from both the top and the bottom, so a rebuilt list that
    // jumps to either one fails the check.
    old->verticalScrollBar()->setValue(maximum - 20);
    service.postMessage(channel, bob, QStringLiteral("Breaking news"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !old; })) << "a new post rebuilds the page";
    auto* list = nav->top()->findChild<zuno::SettingsListView*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->verticalScrollBar()->value(), maximum - 20);
}

TEST_F(ChannelSettingsTest, StatisticsRightLoadsOnlyTheStatistics) {
    // 1024 is the only right given, and it opens the statistics while the other administrator
    // lists stay closed.
    service.addMember(channel, addPerson("stat", "Stat Viewer"), 1024);
    auto* page = open("stat");
    EXPECT_EQ(sent(Body::kChannelStats), 1);
    for (const Body::BodyCase kind : {Body::kListInvites, Body::kListJoinRequests, Body::kListChannelBans,
                                      Body::kGetAdminLog, Body::kListScheduledPosts, Body::kListSuggestedPosts})
        EXPECT_EQ(sent(kind), 0) << kind;
    ASSERT_TRUE(page->stats());
    EXPECT_TRUE(shows(QStringLiteral("Statistics")));
    EXPECT_TRUE(find<zuno::GrowthChart>(QStringLiteral("channelGrowthChart")));
    // Unset rather than empty, since the links were never requested.
    EXPECT_FALSE(page->invites());

    ASSERT_TRUE(press(QStringLiteral("channelStatsExport")));
    const QString copied = QGuiApplication::clipboard()->text();
    // The three members of the fixture and the viewer make 4. The space after it keeps a number
    // such as 40 from matching.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Channel statistics: Daily News\nSubscribers: 4 ")));
    EXPECT_TRUE(copied.endsWith(u'\n'));
}

TEST_F(ChannelSettingsTest, RemovingAMemberAsksFirst) {
    auto* page = open("bob");
    const QString row = QStringLiteral("channelMember-%1").arg(carl);
    // Opens the member's sheet and chooses removal, stopping at the question. The row is looked up
    // by name on each call, so it works after a rebuild too.
    auto removeFromSheet = [&] {
        QTest::mouseClick(find<QWidget>(row), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelMemberSheetModal")); }));
        // The owner's sheet for another member has exactly six entries, so adding or dropping one
        // means changing this number.
        ASSERT_EQ(overlay(QStringLiteral("channelMemberSheetModal"))->findChildren<kit::MenuRow*>().size(), 6);
        ASSERT_TRUE(press(QStringLiteral("channelMember-remove")));
    };
    removeFromSheet();
    ASSERT_TRUE(answer(QStringLiteral("channelRemoveMemberDialog"), QStringLiteral("channelRemoveMemberDialogCancel")));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kRemoveMember), 0);

    removeFromSheet();
    ASSERT_TRUE(answer(QStringLiteral("channelRemoveMemberDialog"), QStringLiteral("channelRemoveMemberDialogConfirm")));
    // Waits for the shorter list, 3 down to 2, and not just for the request, as the page has to
    // reload before the row is gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->members() && page->members()->size() == 2 && !page->busy(); }));
    EXPECT_EQ(sent(Body::kRemoveMember), 1);
}

TEST_F(ChannelSettingsTest, RoleChangeSendsTheChannelRoleAndRelabels) {
    auto* page = open("bob");
    QTest::mouseClick(find<QWidget>(QStringLiteral("channelMember-%1").arg(anna)), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelMemberSheetModal")); }));
    ASSERT_TRUE(press(QStringLiteral("channelMember-editor")));
    // The request and the new label are waited for separately, because the label changes only once
    // the members have been loaded again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kSetChannelMemberRole) == 1 && !page->busy(); }));
    EXPECT_EQ(requests(Body::kSetChannelMemberRole).front().set_channel_member_role().role(),
              zuno::v1::CHANNEL_ROLE_EDITOR);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("@anna · editor")); }));
}

TEST_F(ChannelSettingsTest, AddedSubscriberShowsAfterTheReload) {
    addPerson("erin", "Erin");
    auto* page = open("bob");
    zuno::ZunoConnection* connection = session->connection();
    ASSERT_TRUE(connection);
    // The call goes straight through the connection, past the page, so the page is then told to
    // reload by hand.
    testsupport::runTask(connection->addChannelSubscriber(channel, QStringLiteral("erin")));
    testsupport::runTask(page->reload());
    EXPECT_EQ(page->members()->size(), 4u);
    EXPECT_TRUE(shows(QStringLiteral("Subscribers (4)")));
    // Adding someone already there is refused; so is a subscriber adding anyone.
    EXPECT_THROW(testsupport::runTask(connection->addChannelSubscriber(channel, QStringLiteral("erin"))),
                 zuno::ZunoApiError);
    endSession();
    // Fred is not in the channel yet, so this refusal comes from Carl's missing right and not from
    // a duplicate.
    addPerson("fred", "Fred");
    signIn("carl");
    EXPECT_THROW(testsupport::runTask(session->connection()->addChannelSubscriber(channel, QStringLiteral("fred"))),
                 zuno::ZunoApiError);
}

TEST_F(ChannelSettingsTest, FailedActionShowsTheErrorLineUntilTheNextOne) {
    auto* page = open("bob");
    // The refusal is set up for the first press. The second one goes through, which is why the
    // error line can stay away afterwards.
    service.setFault(Body::kCreateInvite, {testsupport::Reply::error(zuno::v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нельзя")), 1});
    ASSERT_TRUE(press(QStringLiteral("channelCreateInvite")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->errorText().has_value() && !page->busy(); }));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("channelSettingsError")));
    // A reload keeps it; the next guarded action clears it.
    testsupport::runTask(page->reload());
    EXPECT_TRUE(page->errorText().has_value());
    ASSERT_TRUE(press(QStringLiteral("channelCreateInvite")));
    // Checked straight after the press, without waiting: the old error is cleared when an action
    // starts, not when its answer arrives.
    EXPECT_FALSE(page->errorText().has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->busy(); }));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("channelSettingsError")));
}

TEST_F(ChannelSettingsTest, DeletingNeedsBothConfirmations) {
    open("bob");
    ASSERT_TRUE(press(QStringLiteral("channelDeleteForEveryone")));
    ASSERT_TRUE(answer(QStringLiteral("channelDeleteDialog"), QStringLiteral("channelDeleteDialogConfirm")));
    // Saying yes to the first question and Cancel to the second must send nothing.
    ASSERT_TRUE(answer(QStringLiteral("channelDeleteAgainDialog"), QStringLiteral("channelDeleteAgainDialogCancel")));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kDeleteGroup), 0);
    // The earlier yes is not remembered, so the second attempt begins at the first question again.
    ASSERT_TRUE(press(QStringLiteral("channelDeleteForEveryone")));
    ASSERT_TRUE(answer(QStringLiteral("channelDeleteDialog"), QStringLiteral("channelDeleteDialogConfirm")));
    ASSERT_TRUE(answer(QStringLiteral("channelDeleteAgainDialog"), QStringLiteral("channelDeleteAgainDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kDeleteGroup) == 1; }));
    // Once the channel is deleted its page has nothing left to show and leaves the navigator.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->top()->inherits("zuno::ChannelSettingsScreen"); }));
}

} // namespace
