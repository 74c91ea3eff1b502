/*
 * Drives the channel post editor against the test service: drafts, publishing, suggestions,
 * scheduled posts and edits of a post that already exists. PostEditorTest creates the channel and
 * swaps the platform's file picker for one that answers from a field; PostEditTest builds on it
 * with a photo post of bob's, loaded into the session before the page opens. A test opens the page
 * with open(), acts through type(), press() or the page's own tasks, and then compares the page's
 * state with the requests the service received.
 */
#include "community_fixture.h"

#include "core/preferences.h"
#include "kit/buttons.h"
#include "kit/multi_line_field.h"
#include "l10n/l10n.h"
#include "screens/community/post_editor_screen.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace communitytest;
namespace L = zuno::L;
using zuno::PostEditorPlatform;
using zuno::PostEditorScreen;
using Action = PostEditorScreen::MediaAction;

namespace {

// Just the last extension counts, so a.png.exe falls back to image/jpeg. The video flag chooses
// the fallback: clip becomes video/mp4 and noextension image/jpeg, while clip.mov gives video/mp4
// too.
TEST(PostEditorMime, FollowsTheNameWhateverItsCase) {
    struct Case {
        const char* name;
        bool video;
        const char* mime;
    } cases[] = {
        {"clip.WEBM", true, "video/webm"}, {"clip.mov", true, "video/mp4"}, {"clip", true, "video/mp4"},
        {"photo.JPG", false, "image/jpeg"}, {"photo.png", false, "image/png"}, {"anim.GIF", false, "image/gif"},
        {"pic.webp", false, "image/webp"}, {"noextension", false, "image/jpeg"}, {"a.png.exe", false, "image/jpeg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostEditorScreen::mimeOf(QString::fromLatin1(c.name), c.video), QString::fromLatin1(c.mime)) << c.name;
}

class PostEditorTest : public CommunityFixture {
protected:
    PostEditorTest() {
        channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("Daily News"));
        photo = dir.filePath(QStringLiteral("sunset.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(photo);
        // nextPick is read when the picker runs, so a test can set or change it after the page is
        // open.
        PostEditorPlatform::I().pickFile = [this](QWidget*, bool video) -> QCoro::Task<std::optional<QString>> {
            pickedVideo = video;
            co_return nextPick;
        };
    }
    // The platform hooks capture this fixture, and the scheduling test adds hooks that refer to
    // its own locals, so they are cleared here before a later test could call them.
    ~PostEditorTest() override {
        nav.reset();
        PostEditorPlatform::I().reset();
    }
    // Signs in bob if there is no session yet, so a test for another user calls signIn() first.
    // editing is the seq of the post to change; without it the page writes a new post.
    PostEditorScreen* open(std::optional<qint64> editing = std::nullopt, bool suggest = false) {
        if (!session)
            signIn("bob");
        openWindow(1280, 720);
        auto* page = new PostEditorScreen(*session, channel, editing, suggest);
        push(page);
        return page;
    }
    // Replaces the whole caption, then lets queued events run so that the page has handled the
    // change before the test looks at it.
    void type(PostEditorScreen* page, const QString& text) {
        page->caption()->editor()->setPlainText(text);
        testsupport::processQueuedEvents();
    }
    // Reads the stored value, not the page; nullopt means that no draft is stored.
    std::optional<QString> draft() const {
        return core::Preferences::I().getString(PostEditorScreen::draftKey(channel));
    }
    // True once the page is no longer the navigator's current one; it does not tell whether the
    // widget still exists.
    bool closed(PostEditorScreen* page) const { return !nav->isCurrent(page); }

    qint64 channel = 0;
    QTemporaryDir dir;
    QString photo;
    std::optional<QString> nextPick;
    bool pickedVideo = false;
};

TEST_F(PostEditorTest, ABlankCaptionIsNoContentAndItsDraftGoes) {
    core::Preferences::I().setString(PostEditorScreen::draftKey(channel), QStringLiteral("old idea"));
    auto* page = open();
    testsupport::processQueuedEvents();
    EXPECT_EQ(page->caption()->text(), QStringLiteral("old idea"));
    EXPECT_TRUE(page->actionButton()->isEnabled());
    type(page, QStringLiteral("   "));
    EXPECT_FALSE(page->hasContent());
    EXPECT_FALSE(page->actionButton()->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("postEditorSchedule"))->isEnabled());
    // One millisecond short of the save delay the old draft is still stored. The advance(1) below
    // completes the delay, and the blank caption then removes the draft instead of being saved as
    // spaces.
    advance(PostEditorScreen::kDraftSaveMs - 1);
    EXPECT_TRUE(draft());
    advance(1);
    EXPECT_FALSE(draft());
    type(page, QStringLiteral(" next post "));
    advance(PostEditorScreen::kDraftSaveMs);
    EXPECT_EQ(draft(), QStringLiteral(" next post ")) << "kept as typed";
}

TEST_F(PostEditorTest, PublishingQueuesThePostAndClearsTheDraft) {
    auto* page = open();
    type(page, QStringLiteral("  Fresh news  "));
    // The draft has to be stored first, or its absence after publishing would prove nothing.
    advance(PostEditorScreen::kDraftSaveMs);
    ASSERT_TRUE(draft());
    ASSERT_TRUE(press(QStringLiteral("postEditorPublish")));
    EXPECT_TRUE(closed(page));
    EXPECT_FALSE(draft());
    // The page has closed right after the press, but the post may reach the service later, so its
    // arrival is waited for. The outer spaces are trimmed on the way, unlike in the draft.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto messages = service.messages(channel);
        return !messages.isEmpty() && messages.back().text() == "Fresh news";
    }));
}

TEST_F(PostEditorTest, ASuggestionGoesToTheAdministrationWithASnackBar) {
    // open() would sign in bob, so anna has to be signed in before it.
    signIn("anna");
    auto* page = open(std::nullopt, true);
    EXPECT_FALSE(find(QStringLiteral("postEditorSchedule")));
    type(page, QStringLiteral("An idea for the channel"));
    ASSERT_TRUE(press(QStringLiteral("postEditorPublish")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed(page); }));
    EXPECT_EQ(snack(), L::theSuggestionHasBeenSentTo());
    EXPECT_EQ(sent(Body::kSuggestPost), 1);
}

TEST_F(PostEditorTest, AScheduleTimeWithinAMinuteIsRefusedAndALaterOneIsSent) {
    const QDateTime start = clock->now().toLocalTime();
    // QTime wraps at midnight: at 23:59:30, adding 60 seconds gives 00:00:30, which is less than
    // the start, so the day must move on as well. The result is exactly one minute ahead, and that
    // is still refused.
    QTime pickedTime = start.time().addSecs(60);
    QDate pickedDay = start.date();
    if (pickedTime < start.time())
        pickedDay = pickedDay.addDays(1); // past midnight
    // The hooks refer to pickedDay and pickedTime themselves, so the second schedule() gets the
    // changed values without new hooks.
    PostEditorPlatform::I().pickDate = [&](QWidget*, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
        co_return pickedDay;
    };
    PostEditorPlatform::I().pickTime = [&](QWidget*, QTime) -> QCoro::Task<std::optional<QTime>> { co_return pickedTime; };
    auto* page = open();
    type(page, QStringLiteral("Weekly digest"));
    testsupport::runTask(page->schedule());
    EXPECT_EQ(page->error(), L::chooseAFutureTimeAtLeast());
    EXPECT_EQ(page->caption()->text(), QStringLiteral("Weekly digest"));
    EXPECT_EQ(sent(Body::kSchedulePost), 0);

    // Two days on at 9:05 is more than 33 hours ahead even when the test starts just before
    // midnight, so the minimum delay cannot interfere.
    const QDateTime later = start.addDays(2);
    pickedDay = later.date();
    pickedTime = QTime(9, 5);
    testsupport::runTask(page->schedule());
    ASSERT_TRUE(closed(page));
    ASSERT_EQ(sent(Body::kSchedulePost), 1);
    EXPECT_EQ(snack(), L::postScheduledPublishAtDayPublishAtMonth(later.date().day(), later.date().month(),
                                                                  later.date().year(), 9, 5));
    const auto request = requests(Body::kSchedulePost).front().schedule_post();
    // The request carries seconds since the epoch, while the picked day and time are local;
    // comparing the QDateTime values compares moments.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(request.publish_at().seconds()),
              QDateTime(later.date(), QTime(9, 5), Qt::LocalTime));
}

class PostEditTest : public PostEditorTest {
protected:
    PostEditTest() {
        v1::Attachment media;
        media.set_file_id("file-1");
        media.set_mime("image/png");
        media.set_name("old.png");
        // Only in the history, so the session reads the post as edited below.
        v1::Message post = service.postHistoryOnly(channel, bob, QStringLiteral("Bold words"));
        // Turns the text message into a photo post and marks offset 0, length 4, which is the word
        // "Bold" of "Bold words".
        service.editMessage(channel, post.seq(), [&](v1::Message& m) {
            m.set_kind(v1::MESSAGE_KIND_PHOTO);
            *m.mutable_attachment() = media;
            auto* bold = m.add_entities();
            bold->set_type("bold");
            bold->set_offset(0);
            bold->set_length(4);
        });
        seq = post.seq();
        signIn("bob");
        // Asking from seq + 1 makes the loaded history include the post itself.
        testsupport::runTask(session->loadHistory(channel, seq + 1));
        // The ASSERT_ macros cannot be used in a constructor, so a failure here is recorded and
        // the test body still runs.
        EXPECT_FALSE(session->messagesOf(channel).empty());
    }
    qint64 seq = 0;
};

// A newly picked file gives replace. Without one the result is remove if the post's own media was
// dropped and none if it was kept, so the removal must be remembered while a new file covers it.
TEST_F(PostEditTest, MediaActionsFollowWhatWasPickedAndRemoved) {
    auto* page = open(seq);
    EXPECT_EQ(page->mediaAction(), Action::none);
    EXPECT_TRUE(find(QStringLiteral("postEditorRemoveExisting")));
    nextPick = photo;
    testsupport::runTask(page->pickMedia(false));
    EXPECT_EQ(page->mediaAction(), Action::replace);
    page->removeNewMedia();
    EXPECT_EQ(page->mediaAction(), Action::none) << "the post's media is still there";

    page->removeExistingMedia();
    // The deleted note is looked up as a widget, so the page first gets to handle its queued
    // updates.
    testsupport::processQueuedEvents();
    EXPECT_EQ(page->mediaAction(), Action::remove);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("postEditorMediaDeletedNote")));
    testsupport::runTask(page->pickMedia(false));
    testsupport::processQueuedEvents();
    EXPECT_EQ(page->mediaAction(), Action::replace);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("postEditorMediaDeletedNote")));
    page->removeNewMedia();
    testsupport::processQueuedEvents();
    EXPECT_EQ(page->mediaAction(), Action::remove) << "the removal asked for before still holds";
    EXPECT_TRUE(find<QWidget>(QStringLiteral("postEditorMediaDeletedNote")));
}

TEST_F(PostEditTest, AFilePickedAndRemovedOnATextPostLeavesItsMediaAlone) {
    const v1::Message text = service.postMessage(channel, bob, QStringLiteral("Only words"));
    testsupport::runTask(session->loadHistory(channel, text.seq() + 1));
    auto* page = open(text.seq());
    nextPick = photo;
    testsupport::runTask(page->pickMedia(false));
    EXPECT_EQ(page->mediaAction(), Action::replace);
    page->removeNewMedia();
    EXPECT_EQ(page->mediaAction(), Action::none) << "nothing to replace any more";
    // Changes the text so that the saved edit carries a real change besides the untouched media.
    type(page, QStringLiteral("Other words"));
    testsupport::runTask(page->publish());
    ASSERT_EQ(sent(Body::kEditMessage), 1);
    const auto edit = requests(Body::kEditMessage).front().edit_message();
    EXPECT_FALSE(edit.remove_attachment());
    EXPECT_FALSE(edit.has_attachment());
}

// The caption is not typed into here, so the bold entity must reach the service once, neither
// dropped nor doubled, although the media changes.
TEST_F(PostEditTest, SavingARemovalSendsNoAttachmentAndKeepsUnchangedFormatting) {
    auto* page = open(seq);
    EXPECT_EQ(page->caption()->text(), QStringLiteral("Bold words"));
    page->removeExistingMedia();
    ASSERT_TRUE(press(QStringLiteral("postEditorPublish")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed(page); }));
    ASSERT_EQ(sent(Body::kEditMessage), 1);
    const auto edit = requests(Body::kEditMessage).front().edit_message();
    EXPECT_TRUE(edit.remove_attachment());
    EXPECT_FALSE(edit.has_attachment());
    ASSERT_EQ(edit.entities_size(), 1);
    EXPECT_EQ(edit.entities(0).type(), "bold");
}

TEST_F(PostEditTest, AnEmptyCaptionIsRefusedAndTheFormKeepsItsState) {
    auto* page = open(seq);
    type(page, QStringLiteral("  "));
    // When editing, a blank caption leaves the button enabled, unlike in a new post; the refusal
    // comes from publish(), before any request is sent.
    EXPECT_TRUE(page->actionButton()->isEnabled());
    testsupport::runTask(page->publish());
    EXPECT_EQ(page->error(), L::addTextOrMediaAnEmpty());
    EXPECT_FALSE(closed(page));
    EXPECT_EQ(sent(Body::kEditMessage), 0);
}

TEST_F(PostEditTest, APostMissingFromTheReadModelCannotBeSaved) {
    // No post has this seq, so the page has nothing to fill the form with and reports the error on
    // opening.
    auto* page = open(seq + 40);
    EXPECT_TRUE(page->caption()->text().isEmpty());
    EXPECT_FALSE(page->postFound());
    EXPECT_FALSE(page->actionButton()->isEnabled());
    EXPECT_TRUE(page->error());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("postEditorPicture")));
    // Calls publish() directly, past the disabled button, to show that the method itself refuses
    // as well.
    testsupport::runTask(page->publish());
    EXPECT_EQ(sent(Body::kEditMessage), 0);
}

TEST_F(PostEditTest, ASaveFailureComesBackToTheFormWithTheError) {
    auto* page = open(seq);
    type(page, QStringLiteral("New words"));
    // The fault must be in place before publish() runs, since the edit request is sent from there.
    service.setFault(Body::kEditMessage, {testsupport::Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нет прав")), 1});
    testsupport::runTask(page->publish());
    EXPECT_FALSE(closed(page));
    // busy() has to fall back to false after the failure, or the form could not be used for
    // another try.
    EXPECT_FALSE(page->busy());
    ASSERT_TRUE(page->error());
    // Checks that the message is visible on the screen, not just stored in the page.
    EXPECT_TRUE(shows(*page->error()));
    EXPECT_EQ(page->caption()->text(), QStringLiteral("New words"));
    EXPECT_EQ(page->mediaAction(), Action::none);
}

} // namespace
