#include "channel_settings_fixture.h"

#include "kit/action_menu.h"
#include "kit/fields.h"
#include "kit/multi_line_field.h"
#include "session/session.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QPlainTextEdit>

using namespace channeltest;
using Body = zuno::v1::Envelope;

namespace {

class ChannelActionsTest : public ChannelFixture {
protected:
    template <typename T>
    T* firstMatching(const QString& pattern) {
        const auto all = nav->findChildren<T*>(QRegularExpression(pattern));
        return all.isEmpty() ? nullptr : all.front();
    }
    void setField(const QString& name, const QString& text) {
        auto* field = nav->findChild<kit::TextField*>(name);
        ASSERT_TRUE(field) << name.toStdString();
        field->editor()->selectAll();
        QTest::keyClicks(field->editor(), text);
    }
};

TEST_F(ChannelActionsTest, ProfileSavesTitleAndLowerCaseAddressWithoutTheAt) {
    auto* page = open("bob");
    ASSERT_TRUE(press(QStringLiteral("channelEditProfile")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelProfileDialog")); }));
    setField(QStringLiteral("channelProfileTitle"), QStringLiteral("  Morning News "));
    setField(QStringLiteral("channelProfileAddress"), QStringLiteral("@Morning_News"));
    ASSERT_TRUE(press(QStringLiteral("channelProfileDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kUpdateGroup) == 2 && !page->busy(); }));
    const auto updates = requests(Body::kUpdateGroup);
    EXPECT_EQ(updates[0].update_group().title(), "Morning News");
    EXPECT_TRUE(updates[0].update_group().has_description());
    EXPECT_FALSE(updates[0].update_group().has_username());
    EXPECT_EQ(updates[1].update_group().username(), "morning_news");
    EXPECT_FALSE(updates[1].update_group().has_title());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("@morning_news")); }));

    // Unchanged address: only the title and the description go.
    ASSERT_TRUE(press(QStringLiteral("channelEditProfile")));
    ASSERT_TRUE(answer(QStringLiteral("channelProfileDialog"), QStringLiteral("channelProfileDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kUpdateGroup) == 3 && !page->busy(); }));
}

TEST_F(ChannelActionsTest, EmptyWelcomeTurnsItOff) {
    signIn("bob");
    testsupport::runTask(session->updateGroup(channel, {.welcomeMessage = QStringLiteral("Hello!")}));
    endSession();
    auto* page = open("bob");
    ASSERT_TRUE(shows(QStringLiteral("Hello!")));
    QTest::mouseClick(find<QWidget>(QStringLiteral("channelWelcomeRow")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelWelcomeDialog")); }));
    auto* field = nav->findChild<kit::MultiLineField*>(QStringLiteral("channelWelcomeField"));
    ASSERT_TRUE(field);
    field->editor()->clear();
    ASSERT_TRUE(press(QStringLiteral("channelWelcomeDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kUpdateGroup) == 2 && !page->busy(); }));
    const auto update = requests(Body::kUpdateGroup).back().update_group();
    EXPECT_TRUE(update.has_welcome_message());
    EXPECT_EQ(update.welcome_message(), "");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("off — not sent to new subscribers")); }));
}

TEST_F(ChannelActionsTest, DiscussionIdThatIsNotANumberSendsNothing) {
    open("bob");
    for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("0")}) {
        QTest::mouseClick(find<QWidget>(QStringLiteral("channelDiscussionRow")), Qt::LeftButton);
        ASSERT_TRUE(answer(QStringLiteral("channelDiscussionDialog"), QStringLiteral("channelDiscussionDialogConfirm")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelDiscussionIdDialog")); }));
        setField(QStringLiteral("channelDiscussionIdField"), typed);
        ASSERT_TRUE(press(QStringLiteral("channelDiscussionIdDialogConfirm")));
        testsupport::processQueuedEvents();
    }
    EXPECT_EQ(sent(Body::kLinkDiscussion), 0);
}

TEST_F(ChannelActionsTest, SuggestedPostPublishedAsIsSendsAnEmptyText) {
    signIn("carl");
    testsupport::runTask(session->suggestPost(channel, {.text = QStringLiteral("An idea"), .attachment = std::nullopt}));
    endSession();
    auto* page = open("bob");
    ASSERT_TRUE(shows(QStringLiteral("Suggested posts (1)")));
    auto* row = firstMatching<QWidget>(QStringLiteral("^channelSuggested-\\d+$"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelSuggestedSheetModal")); }));
    ASSERT_TRUE(press(QStringLiteral("channelSuggested-publish")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kDecideSuggestedPost) == 1 && !page->busy(); }));
    const auto decision = requests(Body::kDecideSuggestedPost).front().decide_suggested_post();
    EXPECT_TRUE(decision.approve());
    EXPECT_EQ(decision.new_text(), "");
    EXPECT_TRUE(testsupport::waitUntil([&] { return snack() == QStringLiteral("The post is live in the channel"); }));
    EXPECT_FALSE(shows(QStringLiteral("Suggested posts (1)")));
}

TEST_F(ChannelActionsTest, ScheduledPostCancelledAfterTheQuestion) {
    signIn("bob");
    testsupport::runTask(session->schedulePost(channel, {.text = QStringLiteral("Later"), .attachment = std::nullopt},
                                               core::Clock::I().now().addDays(1)));
    endSession();
    auto* page = open("bob");
    auto* cancel = firstMatching<QAbstractButton>(QStringLiteral("^channelScheduledCancel-\\d+$"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("channelScheduledCancelDialog"), QStringLiteral("channelScheduledCancelDialogCancel")));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kCancelScheduledPost), 0);
    cancel = firstMatching<QAbstractButton>(QStringLiteral("^channelScheduledCancel-\\d+$"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("channelScheduledCancelDialog"), QStringLiteral("channelScheduledCancelDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kCancelScheduledPost) == 1 && !page->busy(); }));
    EXPECT_FALSE(shows(QStringLiteral("Scheduled posts (1)")));
}

TEST_F(ChannelActionsTest, UnsubscribingClosesThePage) {
    open("carl");
    ASSERT_TRUE(press(QStringLiteral("channelUnsubscribe")));
    ASSERT_TRUE(answer(QStringLiteral("channelLeaveDialog"), QStringLiteral("channelLeaveDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kLeaveGroup) == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->top()->inherits("zuno::ChannelSettingsScreen"); }));
}

TEST_F(ChannelActionsTest, UnbanAndJoinRequestApproval) {
    const qint64 dora = addPerson("dora", "Dora");
    service.requestToJoin(channel, dora);
    signIn("bob");
    testsupport::runTask(session->setChannelBan(channel, carl, true, QStringLiteral("spam")));
    endSession();
    auto* page = open("bob");
    ASSERT_TRUE(shows(QStringLiteral("spam · banned by: @bob")));
    ASSERT_TRUE(press(QStringLiteral("channelUnban-%1").arg(carl)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kSetChannelBan) == 2 && !page->busy(); }));
    EXPECT_FALSE(requests(Body::kSetChannelBan).back().set_channel_ban().banned());
    ASSERT_TRUE(press(QStringLiteral("channelRequestApprove-%1").arg(dora)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kDecideJoinRequest) == 1 && !page->busy(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("@dora · subscriber")); }));
    EXPECT_FALSE(shows(QStringLiteral("Join requests (1)")));
}

} // namespace
