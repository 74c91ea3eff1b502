/*
 * Drives the channel settings page the way a user does, with clicks, typed text and dialog
 * answers, and checks both the requests that reach the loopback service and what the page shows
 * afterwards. Tests that need earlier content make it through a signed-in session, end that
 * session, and only then open the page. Requests are counted across sessions, so one sent during
 * preparation is part of the later totals. Actions run asynchronously, which is why the checks
 * wait for a request count, an idle page or a visible text.
 */
#include "channel_settings_fixture.h"

#include "kit/action_menu.h"
#include "kit/fields.h"
#include "kit/multi_line_field.h"
#include "kit/snack_bar.h"
#include "l10n/l10n.h"
#include "session/community/channel_actions.h"
#include "session/session.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QPlainTextEdit>

using namespace channeltest;
using Body = zuno::v1::Envelope;

namespace {

// Adds two helpers for widgets on the page: finding one whose name ends in an id the test does not
// know, and replacing the text of a named field.
class ChannelActionsTest : public ChannelFixture {
protected:
    template <typename T>
    T* firstMatching(const QString& pattern) {
        // Matches object names anywhere below the navigator, open sheets and dialogs included.
        // Patterns therefore need both anchors to leave out similar names.
        const auto all = nav->findChildren<T*>(QRegularExpression(pattern));
        return all.isEmpty() ? nullptr : all.front();
    }
    // Returns void because the ASSERT macros require it. A failed one ends this helper, and the
    // calling test goes on.
    void setField(const QString& name, const QString& text) {
        auto* field = nav->findChild<kit::TextField*>(name);
        ASSERT_TRUE(field) << name.toStdString();
        // Typing replaces the selection, so the old value need not be known. An empty text would
        // type nothing and leave the old value in place.
        field->editor()->selectAll();
        QTest::keyClicks(field->editor(), text);
    }
};

// One confirmation makes two requests: the title with the description first, then the address
// alone. The spaces around the title are trimmed, and "@Morning_News" goes out as "morning_news".
TEST_F(ChannelActionsTest, ProfileSavesTitleAndLowerCaseAddressWithoutTheAt) {
    auto* page = open("bob");
    ASSERT_TRUE(press(QStringLiteral("channelEditProfile")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelProfileDialog")); }));
    setField(QStringLiteral("channelProfileTitle"), QStringLiteral("  Morning News "));
    setField(QStringLiteral("channelProfileAddress"), QStringLiteral("@Morning_News"));
    ASSERT_TRUE(press(QStringLiteral("channelProfileDialogConfirm")));
    // The count alone would be reached before the second answer is handled; the page must also be
    // idle before it is opened for editing again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kUpdateGroup) == 2 && !page->busy(); }));
    const auto updates = requests(Body::kUpdateGroup);
    EXPECT_EQ(updates[0].update_group().title(), "Morning News");
    // The description goes along although nobody touched it.
    EXPECT_TRUE(updates[0].update_group().has_description());
    EXPECT_FALSE(updates[0].update_group().has_username());
    EXPECT_EQ(updates[1].update_group().username(), "morning_news");
    EXPECT_FALSE(updates[1].update_group().has_title());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("@morning_news")); }));

    // Unchanged address: only the title and the description go.
    ASSERT_TRUE(press(QStringLiteral("channelEditProfile")));
    ASSERT_TRUE(answer(QStringLiteral("channelProfileDialog"), QStringLiteral("channelProfileDialogConfirm")));
    // The total moves from 2 to 3, not to 4, since the address request is skipped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kUpdateGroup) == 3 && !page->busy(); }));
}

TEST_F(ChannelActionsTest, EmptyWelcomeTurnsItOff) {
    signIn("bob");
    // This is the first of the two group updates counted below; the page sends only the second.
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
    // The field must be present and empty. A missing field would mean that the welcome text is not
    // part of the update, and the old one would stay.
    EXPECT_TRUE(update.has_welcome_message());
    EXPECT_EQ(update.welcome_message(), "");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("off — not sent to new subscribers")); }));
}

// "abc" fails as a number, while "0" is a number but no usable id. Both have to stop on the page.
TEST_F(ChannelActionsTest, DiscussionIdThatIsNotANumberSendsNothing) {
    open("bob");
    for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("0")}) {
        QTest::mouseClick(find<QWidget>(QStringLiteral("channelDiscussionRow")), Qt::LeftButton);
        // Confirming the first dialog only leads to the second one, where the id is typed, so each
        // round passes through both.
        ASSERT_TRUE(answer(QStringLiteral("channelDiscussionDialog"), QStringLiteral("channelDiscussionDialogConfirm")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelDiscussionIdDialog")); }));
        setField(QStringLiteral("channelDiscussionIdField"), typed);
        ASSERT_TRUE(press(QStringLiteral("channelDiscussionIdDialogConfirm")));
        // Nothing is expected to happen, so there is no condition to wait for. Running the queued
        // events gives an unwanted request the chance to show up before the count.
        testsupport::processQueuedEvents();
    }
    EXPECT_EQ(sent(Body::kLinkDiscussion), 0);
}

TEST_F(ChannelActionsTest, SuggestedPostPublishedAsIsSendsAnEmptyText) {
    // A subscriber suggests the post and the owner decides on it, so two people sign in one after
    // the other.
    signIn("carl");
    testsupport::runTask(session->suggestPost(channel, {.text = QStringLiteral("An idea"), .attachment = std::nullopt}));
    endSession();
    auto* page = open("bob");
    ASSERT_TRUE(shows(QStringLiteral("Suggested posts (1)")));
    // The name ends in the post's id. Asking for digits only keeps out the sheet's own entries,
    // such as channelSuggested-publish.
    auto* row = firstMatching<QWidget>(QStringLiteral("^channelSuggested-\\d+$"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelSuggestedSheetModal")); }));
    ASSERT_TRUE(press(QStringLiteral("channelSuggested-publish")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kDecideSuggestedPost) == 1 && !page->busy(); }));
    const auto decision = requests(Body::kDecideSuggestedPost).front().decide_suggested_post();
    EXPECT_TRUE(decision.approve());
    // Empty text together with approval tells the server to publish the post unchanged.
    EXPECT_EQ(decision.new_text(), "");
    EXPECT_TRUE(testsupport::waitUntil([&] { return snack() == QStringLiteral("The post is live in the channel"); }));
    EXPECT_FALSE(shows(QStringLiteral("Suggested posts (1)")));
}

// Publishing with an edit: the trimmed text goes out; an emptied text never does,
// since the server reads it as "unchanged" and would publish what was removed.
TEST_F(ChannelActionsTest, SuggestedPostPublishedWithAnEditSendsTheTrimmedTextOrRefusesAnEmptyOne) {
    // One row for each outcome of an edit. Text and photo posts are both tried with new text and
    // with none, because the two refusals are worded differently: an empty text post lacks
    // content, while a photo only loses its caption.
    struct Case {
        QString suggested; // names the case, and finds its post in the list
        bool media;
        QString typed;
        std::optional<std::string> sentText; // none: refused on the page
        QString snack;
    };
    const Case cases[] = {
        {QStringLiteral("Text post, edited"), false, QStringLiteral("  A better idea  "), "A better idea",
         QStringLiteral("The post is live in the channel")},
        {QStringLiteral("Text post, emptied"), false, QStringLiteral("   "), std::nullopt,
         QStringLiteral("Empty text: add text or media")},
        {QStringLiteral("Photo, caption edited"), true, QStringLiteral("New caption"), "New caption",
         QStringLiteral("The post is live in the channel")},
        {QStringLiteral("Photo, caption removed"), true, QString(), std::nullopt,
         QStringLiteral("The caption cannot be removed: publish as is, edit it or decline")},
    };
    signIn("carl");
    for (const Case& c : cases) {
        zuno::PostContent post{.text = c.suggested, .attachment = std::nullopt};
        // For a photo the suggested text serves as the caption. The attachment is optional, so it
        // has to be created before its fields are set.
        if (c.media) {
            post.kind = zuno::v1::MESSAGE_KIND_PHOTO;
            post.attachment.emplace();
            post.attachment->set_file_id("photo-1");
            post.attachment->set_mime("image/jpeg");
        }
        testsupport::runTask(session->suggestPost(channel, post));
    }
    endSession();
    auto* page = open("bob");
    QStringList done;
    // All four posts wait in one list and each round decides the first one found. The order of the
    // list is not assumed; the case is picked later from the text in the edit field.
    for (size_t round = 0; round < std::size(cases); ++round) {
        kit::SnackBarHost::of(nav.get())->clear(); // the app's clock stands still: the last one stays
        // Counts are compared with this value, since decisions from earlier rounds stay in the
        // record.
        const int before = sent(Body::kDecideSuggestedPost);
        auto* row = firstMatching<QWidget>(QStringLiteral("^channelSuggested-\\d+$"));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelSuggestedSheetModal")); }));
        ASSERT_TRUE(press(QStringLiteral("channelSuggested-edit")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelSuggestedEditDialog")); }));
        auto* field = nav->findChild<kit::MultiLineField*>(QStringLiteral("channelSuggestedEditField"));
        ASSERT_TRUE(field);
        // The field opens with the suggested text, which is unique to each case. It has to be read
        // before the field is cleared below.
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& k) { return k.suggested == field->text(); });
        ASSERT_NE(c, std::end(cases)) << field->text().toStdString();
        SCOPED_TRACE(c->suggested.toStdString());
        done << c->suggested;
        field->editor()->clear();
        // An empty text types nothing, so the field stays as cleared, which is the removed
        // caption.
        QTest::keyClicks(field->editor(), c->typed);
        ASSERT_TRUE(press(QStringLiteral("channelSuggestedEditDialogConfirm")));
        if (c->sentText) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kDecideSuggestedPost) == before + 1; }));
            const auto decision = requests(Body::kDecideSuggestedPost).back().decide_suggested_post();
            EXPECT_TRUE(decision.approve());
            EXPECT_EQ(decision.new_text(), *c->sentText);
            EXPECT_TRUE(testsupport::waitUntil([&] { return snack() == c->snack; }));
        } else {
            // The refusal is seen first and the count checked after it, so the unchanged number is
            // not just a request that has yet to leave.
            ASSERT_TRUE(testsupport::waitUntil([&] { return snack() == c->snack; }));
            testsupport::processQueuedEvents();
            EXPECT_EQ(sent(Body::kDecideSuggestedPost), before);
            // Declined instead, so that the list moves on to the next post.
            QTest::mouseClick(row, Qt::LeftButton);
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelSuggestedSheetModal")); }));
            ASSERT_TRUE(press(QStringLiteral("channelSuggested-reject")));
            ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kDecideSuggestedPost) == before + 1; }));
            EXPECT_FALSE(requests(Body::kDecideSuggestedPost).back().decide_suggested_post().approve());
        }
        // The decided post leaves the reloaded list.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // The heading carries the number of posts still waiting: 4 in the first round, then 3,
            // 2 and 1. Until the old number is gone, the next round could pick up the row of the
            // post just decided.
            return !page->busy() && !page->loading() &&
                   !shows(zuno::L::suggestedPostsPostsLength(qint64(std::size(cases) - round)));
        }));
        testsupport::processQueuedEvents();
    }
    EXPECT_EQ(done.size(), qsizetype(std::size(cases)));
    // A set drops duplicates, so equal sizes prove that four different cases were met and none was
    // run twice.
    EXPECT_EQ(QSet<QString>(done.begin(), done.end()).size(), done.size());
    EXPECT_FALSE(firstMatching<QWidget>(QStringLiteral("^channelSuggested-\\d+$")));
}

TEST_F(ChannelActionsTest, ScheduledPostCancelledAfterTheQuestion) {
    // The post is due one day after the app clock's present time, so it is still waiting when the
    // page opens.
    signIn("bob");
    testsupport::runTask(session->schedulePost(channel, {.text = QStringLiteral("Later"), .attachment = std::nullopt},
                                               core::Clock::I().now().addDays(1)));
    endSession();
    auto* page = open("bob");
    auto* cancel = firstMatching<QAbstractButton>(QStringLiteral("^channelScheduledCancel-\\d+$"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Answering Cancel in the question keeps the post, so no request may go out.
    ASSERT_TRUE(answer(QStringLiteral("channelScheduledCancelDialog"), QStringLiteral("channelScheduledCancelDialogCancel")));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kCancelScheduledPost), 0);
    // The button is looked up again because the page may have rebuilt its list in the meantime,
    // which would leave the earlier pointer dangling.
    cancel = firstMatching<QAbstractButton>(QStringLiteral("^channelScheduledCancel-\\d+$"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("channelScheduledCancelDialog"), QStringLiteral("channelScheduledCancelDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kCancelScheduledPost) == 1 && !page->busy(); }));
    EXPECT_FALSE(shows(QStringLiteral("Scheduled posts (1)")));
}

// After the answer the page goes away, so the waits look at the request count and at the
// navigator's top screen instead of asking the page whether it is busy.
TEST_F(ChannelActionsTest, UnsubscribingClosesThePage) {
    open("carl");
    ASSERT_TRUE(press(QStringLiteral("channelUnsubscribe")));
    ASSERT_TRUE(answer(QStringLiteral("channelLeaveDialog"), QStringLiteral("channelLeaveDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kLeaveGroup) == 1; }));
    // The check goes by class name, which for Qt's inherits() must include the namespace.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->top()->inherits("zuno::ChannelSettingsScreen"); }));
}

TEST_F(ChannelActionsTest, UnbanAndJoinRequestApproval) {
    const qint64 dora = addPerson("dora", "Dora");
    // The request is placed straight on the service, so Dora never has to sign in.
    service.requestToJoin(channel, dora);
    signIn("bob");
    testsupport::runTask(session->setChannelBan(channel, carl, true, QStringLiteral("spam")));
    endSession();
    auto* page = open("bob");
    ASSERT_TRUE(shows(QStringLiteral("spam · banned by: @bob")));
    ASSERT_TRUE(press(QStringLiteral("channelUnban-%1").arg(carl)));
    // Banning and unbanning share one request kind. The ban made during preparation is the first,
    // and the page's request, with the flag off, is the second.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kSetChannelBan) == 2 && !page->busy(); }));
    EXPECT_FALSE(requests(Body::kSetChannelBan).back().set_channel_ban().banned());
    ASSERT_TRUE(press(QStringLiteral("channelRequestApprove-%1").arg(dora)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kDecideJoinRequest) == 1 && !page->busy(); }));
    // Approval has to show in two places: the person joins the subscribers, and the section with
    // the single request disappears.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("@dora · subscriber")); }));
    EXPECT_FALSE(shows(QStringLiteral("Join requests (1)")));
}

} // namespace
