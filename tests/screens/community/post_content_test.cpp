// What posts and comments show: their formatted text, their downloaded media,
// the editor's upload progress, and the channel composer's way to the editor.
#include "post_fixture.h"

#include "kit/buttons.h"
#include "l10n/l10n.h"
#include "kit/multi_line_field.h"
#include "media/attachment_upload.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/media_transfers.h"
#include "screens/community/channel_comments_screen.h"
#include "screens/community/channel_post_card.h"
#include "screens/community/community_preview_screen.h"
#include "screens/community/post_editor_screen.h"
#include "screens/community/post_media_view.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/text_link_actions.h"
#include "screens/media/expired_attachment.h"
#include "screens/media/media_viewer.h"
#include "ui/media/transfer_overlay_view.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace communitytest;
using namespace std::chrono_literals;
using zuno::PostMediaView;
using zuno::RichTextView;

namespace {

// Links that would leave the app, kept instead.
class RecordedLinks : public zuno::SystemLinks {
public:
    // Returning true tells the caller that the link was opened, so it has no reason to report a
    // failure.
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
    void copyText(const QString&) override {}
    QStringList opened;
};

// The point of a link's first character in the view, searched along its first line.
std::optional<QPoint> linkPoint(const RichTextView& view) {
    // Tries points 2 px apart in rows 4 px apart, from the top left, so the first hit lies at the
    // left edge of the topmost link. The extra pixel in x moves the click off that edge and into
    // the link.
    for (int y = 2; y < view.height(); y += 4)
        for (int x = 0; x < view.width(); x += 2)
            if (view.linkAt(QPoint(x, y)))
                return QPoint(x + 1, y);
    // Also reached when the view has no size yet, so queued layout events should be processed
    // before calling this.
    return std::nullopt;
}

// Puts a recorder in place of the system's link handling for the length of a test. The slot is
// shared by the process, so it is emptied again at the end.
class PostContentTest : public PostFixture {
protected:
    PostContentTest() { zuno::SystemLinks::setForTesting(&links); }
    ~PostContentTest() override {
        // Pages go before the recorder is taken away, so that none of them is left alive without
        // it.
        nav.reset();
        zuno::SystemLinks::setForTesting(nullptr);
    }

    RecordedLinks links;
};

// Builds one formatting range. Offset and length count characters of the plain text and must not
// be negative, as both are cast to unsigned.
v1::Entity entity(const char* type, int offset, int length) {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(quint32(offset));
    e.set_length(quint32(length));
    return e;
}

TEST_F(PostContentTest, PostAndCommentTextsAreDrawnAsTheChatDrawsThemAndTheirLinksOpen) {
    start("anna");
    const QString text = QStringLiteral("<i>Read</i> https://example.org/news today");
    // The bold range covers "<i>Read</i>", 3 + 4 + 4 = 11 characters, so the tags count as
    // ordinary text.
    auto* card = showCard(post(text, std::nullopt, v1::MESSAGE_KIND_TEXT, {entity("bold", 0, 11)}));
    RichTextView* view = card->text();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->text(), text) << "peer text is never markup";
    // linkPoint() works with the view's size, which is settled only after the queued layout
    // events.
    testsupport::processQueuedEvents();
    const auto at = linkPoint(*view);
    ASSERT_TRUE(at) << "the address is a link";
    QTest::mouseClick(view, Qt::LeftButton, {}, *at);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !links.opened.isEmpty(); }));
    // The link has to stop at the space: " today" is not part of the address.
    EXPECT_EQ(links.opened, QStringList{QStringLiteral("https://example.org/news")});

    // A comment's text: its link opens too, and a drag on the text still answers the comment.
    const v1::Message live = service.postMessage(channel, bob, QStringLiteral("The post"));
    const qint64 threadSeq = live.post_meta().thread_seq();
    const v1::Message comment = service.postHistoryOnly(group, bob, QStringLiteral("See https://example.org/comment"));
    // The reply to the thread's message is what makes this group message a comment on the post.
    service.editMessage(group, comment.seq(), [&](v1::Message& m) { m.set_reply_to_seq(threadSeq); });
    auto* page = new zuno::ChannelCommentsScreen(*session, {channel, live.seq(), group, threadSeq});
    push(page);
    // Waiting for the end of loading alone is not enough, since the comment's row must exist
    // before its text view can be looked up.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->loading() && page->comments().size() == 1; }));
    testsupport::processQueuedEvents();
    RichTextView* commentText = find<RichTextView>(QStringLiteral("commentText"));
    ASSERT_TRUE(commentText);
    const auto onLink = linkPoint(*commentText);
    ASSERT_TRUE(onLink);
    QTest::mouseClick(commentText, Qt::LeftButton, {}, *onLink);
    ASSERT_TRUE(testsupport::waitUntil([&] { return links.opened.size() == 2; }));
    EXPECT_EQ(links.opened.back(), QStringLiteral("https://example.org/comment"));

    const QPoint from(2, commentText->height() / 2);
    QTest::mousePress(commentText, Qt::LeftButton, {}, from);
    // Eight moves of 10 px, so the drag grows step by step to 80 px, as a real one would.
    for (int dx = 10; dx <= 80; dx += 10) {
        // Built by hand to report a drag: no button changes in a move event, while the left one is
        // listed as held.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)),
                         commentText->mapToGlobal(QPointF(from + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(commentText, &move);
    }
    // No release has been sent, so the moves alone must have chosen the comment to answer.
    EXPECT_EQ(page->replyToSeq(), comment.seq());
}

TEST_F(PostContentTest, ThePreviewBubbleShowsTheMessageWithItsFormatting) {
    // The preview finds the channel by its address, so it needs a username and must be public.
    service.editChat(channel, [&](v1::Chat& c) {
        c.set_is_public(true);
        c.set_username("daily");
    });
    const v1::Message m = service.postMessage(channel, bob, QStringLiteral("<script>hi</script> @anna"));
    // Covers "<script>", 8 characters, which must stay visible text in the bubble.
    service.editMessage(channel, m.seq(), [&](v1::Message& msg) { *msg.add_entities() = entity("italic", 0, 8); });
    signIn("anna");
    openWindow(1280, 720);
    push(new zuno::CommunityPreviewScreen(*session, {.address = QStringLiteral("@daily")}, {}));
    // The bubble exists only after the preview has loaded, so the wait is for the view itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return find<RichTextView>(QStringLiteral("communityPreviewText")); }));
    EXPECT_EQ(find<RichTextView>(QStringLiteral("communityPreviewText"))->text(),
              QStringLiteral("<script>hi</script> @anna"));
    EXPECT_TRUE(linkPoint(*find<RichTextView>(QStringLiteral("communityPreviewText")))) << "the mention is a link";
}

TEST_F(PostContentTest, PostMediaDownloadsAndOpensAsInTheChat) {
    start("anna");
    const v1::Attachment photo = upload(png(64, 48), QStringLiteral("image/png"), QStringLiteral("sunset.png"));
    const v1::Attachment clip = upload(QByteArray(4096, 'v'), QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"));
    // Both broken cases start as copies of the good photo. One changes just the file id, the other
    // just the expired flag, so the state they lead to can be put down to that single change.
    v1::Attachment missing = photo;
    missing.set_file_id("no-such-file");
    v1::Attachment expired = photo;
    expired.set_expired(true);
    struct Case {
        const char* name;
        v1::Attachment attachment;
        v1::MessageKind kind;
        PostMediaView::State state;
        int height; // at a width of 400
    } cases[] = {
        {"photo", photo, v1::MESSAGE_KIND_PHOTO, PostMediaView::State::ready, 300},
        {"video", clip, v1::MESSAGE_KIND_VIDEO, PostMediaView::State::ready, PostMediaView::kVideoHeight},
        {"a file the server lacks", missing, v1::MESSAGE_KIND_PHOTO, PostMediaView::State::failed,
         PostMediaView::kThumbHeight},
        {"expired", expired, v1::MESSAGE_KIND_PHOTO, PostMediaView::State::expired, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* card = showCard(post(QStringLiteral("with media"), c.attachment, c.kind));
        PostMediaView* view = card->media();
        ASSERT_TRUE(view);
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->state() == c.state; }, 20s));
        // The photo is 64 by 48, so at a width of 400 it is 400 * 48 / 64 = 300 high, unless
        // kMaxHeight is lower. The -1 of the expired case means there is no height to check.
        if (c.height > 0)
            EXPECT_EQ(view->heightForWidth(400), std::min(c.height, PostMediaView::kMaxHeight));
        if (c.state == PostMediaView::State::expired) {
            EXPECT_TRUE(view->findChild<zuno::ExpiredAttachment*>());
            continue;
        }
        if (c.state != PostMediaView::State::ready) {
            // open() must refuse while there is no file, here after a failed download.
            EXPECT_FALSE(view->open()) << "nothing to open yet";
            continue;
        }
        ASSERT_TRUE(view->file());
        testsupport::processQueuedEvents();
        // The parent layout must have applied heightForWidth for the real width, not only for the
        // 400 asked about above.
        EXPECT_EQ(view->height(), view->heightForWidth(view->width())) << "laid out at the height for its width";
        if (c.kind == v1::MESSAGE_KIND_PHOTO)
            EXPECT_EQ(view->picture().size(), QSize(64, 48));
        // Emptied so that the route checked below can only come from this click.
        routes.visits.clear();
        // One click, two ways: a video goes out through the playVideo route with its local file,
        // while a photo puts a viewer page on the navigator.
        QTest::mouseClick(view, Qt::LeftButton);
        if (c.kind == v1::MESSAGE_KIND_VIDEO) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !routes.visits.empty(); }, 10s));
            EXPECT_EQ(routes.texts(QStringLiteral("playVideo")), QStringList{*view->file()})
                << "the player, for the file";
            continue;
        }
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return qobject_cast<zuno::MediaViewerRoute*>(nav->top()) != nullptr; }, 10s))
            << "the viewer is on top";
        // Takes the viewer away again, so the next case does not start beneath it.
        nav->popPage(nav->top());
        testsupport::processQueuedEvents();
    }
}

TEST_F(PostContentTest, TheEditorDownloadsTheEditedPostsMedia) {
    start("bob");
    const v1::Attachment photo = upload(png(80, 40), QStringLiteral("image/png"), QStringLiteral("old.png"));
    const zuno::ChatEntry entry = post(QStringLiteral("caption"), photo, v1::MESSAGE_KIND_PHOTO);
    auto* page = new zuno::PostEditorScreen(*session, channel, *entry.seq);
    push(page);
    auto* existing = find<PostMediaView>(QStringLiteral("postEditorExistingMedia"));
    ASSERT_TRUE(existing);
    ASSERT_TRUE(testsupport::waitUntil([&] { return existing->state() == PostMediaView::State::ready; }, 20s));
    EXPECT_EQ(existing->picture().size(), QSize(80, 40));
    // At 1200 px wide, an 80 by 40 picture would be 600 px high by its proportions. The editor
    // keeps it to 220 so that the text field has room.
    EXPECT_LE(existing->heightForWidth(1200), 220);
}

TEST_F(PostContentTest, PublishingWithMediaShowsTheUploadsProgressWhileBusy) {
    start("bob");
    const QString path = files.filePath(QStringLiteral("big.png"));
    {
        // Noise does not compress: over 1 MiB, whose progress shows as soon as bytes flow.
        QImage noise(1000, 800, QImage::Format_RGB32);
        // The fixed seed gives the same picture in each run. 800000 pixels with three random bytes
        // each hold about 2.4 MB, well over the limit even after PNG packing.
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate());
        ASSERT_TRUE(noise.save(path));
        // Guards the premise: a smaller file might finish without its progress ever showing.
        ASSERT_GT(QFileInfo(path).size(), 1048576);
    }
    zuno::PostEditorPlatform::I().pickFile = [path](QWidget*, bool) -> QCoro::Task<std::optional<QString>> {
        co_return path;
    };
    auto* page = new zuno::PostEditorScreen(*session, channel);
    push(page);
    testsupport::runTask(page->pickMedia(false));
    const QString key = QString::fromLatin1(zuno::PostEditorScreen::kProgressKey);
    bool seenRunning = false;
    // Connected before publish(), so no change is missed. The flag stays set once the view has
    // shown a running transfer, because the upload is over by the time it is checked. The page as
    // context ends the connection when the page is destroyed.
    QObject::connect(&zuno::MediaTransfers::I(), &zuno::MediaTransfers::changed, page, [&] {
        if (page->busy() && page->uploadProgress()->isVisible() && page->uploadProgress()->showing())
            seenRunning = true;

    });
    EXPECT_EQ(page->uploadProgress()->transferKey(), key);
    auto publishing = page->publish();
    // Runs the event loop until publishing has ended, and the progress signals above arrive during
    // this call.
    testsupport::runTask(std::move(publishing), 60s);
    zuno::PostEditorPlatform::I().reset();
    EXPECT_TRUE(seenRunning) << "the busy view showed the upload running";
    EXPECT_FALSE(nav->isCurrent(page)) << "published";
}

TEST_F(PostContentTest, TheChannelComposerLeadsToANewPostWhereTheUserMayPost) {
    // Anna is listed first and runs this channel, so bob is a member who may read but not post.
    const qint64 readers = service.addChat(v1::CHAT_TYPE_CHANNEL, {anna, bob}, QStringLiteral("Anna's channel"));
    struct Case {
        const char* name;
        qint64 chat;
        bool shown;
    } cases[] = {
        {"own channel", channel, true},
        {"a channel one only reads", readers, false},
        {"a group", group, false},
    };
    start("bob");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Who may post is known once the chat and its members are, as in the chat screen.
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->chatOf(c.chat) != nullptr; }));
        testsupport::runTask(session->loadMembers(c.chat));
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addStretch(1);
        auto* area = new zuno::ComposerArea(*session, c.chat);
        column->addWidget(area);
        // Pushed before the check, because a widget counts as visible only when its window and
        // parents are shown too.
        push(page);
        EXPECT_EQ(area->publishPostButton()->isVisible(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(area->publishPostButton()->label(), zuno::L::publishAPostWithMedia());
        routes.visits.clear();
        QTest::mouseClick(area->publishPostButton(), Qt::LeftButton);
        testsupport::processQueuedEvents();
        using Visit = testsupport::RecordingRoutes::Visit;
        // Compares the whole list, so a second visit or another chat id would fail the test as
        // well.
        EXPECT_EQ(routes.visits, (std::vector<Visit>{Visit(QStringLiteral("publishPost"), c.chat)}))
            << "a new post, not a suggestion";
    }
}

} // namespace
