// Round videos in the feed: a tap plays the circle in place over libmpv (a clip
// ffmpeg draws during the test, no sound device), a second tap pauses it,
// another player taking the audible slot pauses it too, and the pending
// uploads' status line cancels its item. ZUNO_RENDER_DIR=… also renders it.
#include "chat_screen_fixture.h"

#include "media/media_fixtures.h"
#include "media/mpv_player.h"
#include "media/player_share.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_circles.h"
#include "screens/conversation/feed_media.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "session/media/attachment_download.h"
#include "session/media/attachment_uploads.h"
#include "ui/media/pending_upload_status.h"
#include "ui/bubbles/special_bubble_layout.h"

#include "support/render_png.h"

#include <QTemporaryDir>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

// The cache holds the clip under every key.
class ClipMedia final : public AttachmentMedia {
public:
    // Filled in SetUp once the clip exists; cachedFile() hands out this path whatever key it is
    // asked for.
    QString clip;
    QCoro::Task<std::optional<QString>> cachedFile(QString) override {
        std::optional<QString> path = clip;
        co_return path;
    }
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString) override { co_return std::nullopt; }
    QCoro::Task<FetchedMedia> fetch(AttachmentFetch) override {
        // The co_return after the throw is never reached, but it makes the function a coroutine,
        // so the error is kept in the task and surfaces where it is awaited, not at the call.
        throw StateError(QStringLiteral("no network in this test"));
        co_return FetchedMedia{};
    }
    bool isTagMismatch(std::exception_ptr) const override { return false; }
};

// Only its identity matters: it takes the audible slot and has nothing of its own to pause when
// asked to yield.
struct OtherPlayer final : PlaybackHolder {
    void yieldPlayback() override {}
};

class FeedCirclesTest : public ChatScreenFixture {
protected:
    void SetUp() override {
        ZUNO_SKIP_WITHOUT_FFMPEG();
        MpvPlayer::initialise("null");
        // The length of 3.0 matches the 3000 ms that postCircle() writes into the attachment.
        const auto made = mediatest::mp4TestClip(QDir(dir.path()), 3.0);
        ASSERT_TRUE(made);
        media.clip = *made;
    }
    // The session belongs to the base fixture and outlives this class's members. It holds a plain
    // pointer to `media`, so the pointer is taken back here, before `media` is destroyed. The
    // check covers a test that ends without a session.
    ~FeedCirclesTest() override {
        if (session)
            session->setAttachmentMedia(nullptr);
    }
    FeedView* view() { return screen->feed()->findChild<FeedView*>(); }
    FeedCircles& circles() { return screen->feed()->media().circles(); }
    // The circle of the newest block, in viewport coordinates.
    std::optional<SpecialLayout::RoundVideo> lastCircle(int* top = nullptr) {
        // Scrolling first and then settling gives the last row its layout and its final place
        // before either is read.
        view()->jumpToEnd();
        settle();
        const int row = screen->feed()->model().rowCount() - 1;
        const auto rowTop = view()->rowTop(row);
        const auto& layout = view()->blockLayout(row);
        if (!rowTop || !layout.special)
            return std::nullopt;
        // The circle's rectangle is measured from the top of its row and `top` is the row's place
        // in the viewport. Callers add the two: a centre at y 100 in a row at 40 is clicked at
        // 140.
        if (top)
            *top = *rowTop;
        return layout.special->roundVideo();
    }
    // The message is posted as an empty text and then turned into a video note in the service's
    // store, so a test has to load the history afterwards to see the circle.
    qint64 postCircle(qint64 chat) {
        const auto m = service.postMessage(chat, bob, QString());
        service.editMessage(chat, m.seq(), [](v1::Message& stored) {
            stored.set_kind(v1::MESSAGE_KIND_VIDEO_NOTE);
            stored.mutable_attachment()->set_file_id("circle1");
            stored.mutable_attachment()->set_mime("video/mp4");
            stored.mutable_attachment()->set_duration_ms(3000);
        });
        return m.seq();
    }

    // The directory is deleted with the fixture, so every test draws its own clip.
    QTemporaryDir dir;
    ClipMedia media;
};

TEST_F(FeedCirclesTest, ATapPlaysTheCircleInPlaceAndASecondTapOrAnotherPlayerPausesIt) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 seq = postCircle(chat);
    signInAnn(chat, 1);
    // Set before the history is loaded and the chat opened, so that the feed finds the clip in the
    // cache and never needs fetch(), which throws.
    session->setAttachmentMedia(&media);
    runTask(session->loadHistory(chat, 100));
    open(chat);
    int top = 0;
    auto circle = lastCircle(&top);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->seq, seq);
    // Showing a circle creates no player; the first tap does.
    EXPECT_FALSE(circles().hasPlayer(seq));

    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, (circle->circle.center() + QPointF(0, top)).toPoint());
    // Waits for a picture as well as for the playing state, since a player that runs without a
    // frame would show nothing in the circle.
    ASSERT_TRUE(waitUntil([&] { return circles().playing(seq) && circles().hasPicture(seq); }, 15s));
    EXPECT_EQ(PlayerShare::current() != nullptr, true) << "it takes the audible slot";

    // Asked for again because the row may have moved or been laid out anew since the first tap.
    circle = lastCircle(&top);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, (circle->circle.center() + QPointF(0, top)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !circles().playing(seq); }, 5s));
    EXPECT_TRUE(circles().hasPlayer(seq)) << "paused, kept for the next tap";

    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, (circle->circle.center() + QPointF(0, top)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return circles().playing(seq); }, 5s));
    OtherPlayer voice;
    // Taking the slot makes the current holder yield, so the circle pauses without being tapped.
    PlayerShare::activate(&voice); // a voice message starts
    ASSERT_TRUE(waitUntil([&] { return !circles().playing(seq); }, 5s));
    // `voice` lives on the stack, so it has to leave the slot before the test returns.
    PlayerShare::deactivate(&voice);
    testsupport::renderPngSizes(window.get(), QStringLiteral("feed_circle_paused"));
}

TEST_F(FeedCirclesTest, TheUploadLinesCancelTakesThePendingItemAway) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(chat);
    // The server holds the send: the item stays in the outbox.
    service.endpoint().setHandler(B::kSendMessage,
                                  [](const testsupport::LoopbackServer::Request&) { return testsupport::Reply::silence(); });
    PendingMediaSend file;
    file.chatId = chat;
    file.file = PendingMediaFile::fromBytes(QByteArray(4096, 'd'));
    file.kind = v1::MESSAGE_KIND_DOCUMENT;
    file.mime = QStringLiteral("application/pdf");
    file.name = QStringLiteral("report.pdf");
    // Queued before the chat is opened, so the pending item is the feed's last row from the start.
    runTask(session->enqueuePendingMedia(std::move(file)));
    ASSERT_EQ(session->outbox().size(), 1u);
    open(chat);
    view()->jumpToEnd();
    settle();
    const int row = screen->feed()->model().rowCount() - 1;
    const auto rowTop = view()->rowTop(row);
    ASSERT_TRUE(rowTop);
    const auto& layout = view()->blockLayout(row);
    // rows.back() on an empty list is undefined, hence the assertion before it.
    ASSERT_FALSE(layout.rows.empty());
    const QRectF line = layout.rows.back().uploadLine; // a copy: the next layout replaces the row
    ASSERT_FALSE(line.isEmpty());
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        // Asks for a repaint, so that the line's text is drawn in the language just set.
        view()->viewport()->update();
        testsupport::renderPngSizes(window.get(), QStringLiteral("feed_upload_line_%1").arg(language));
    }
    // The button areas are worked out from the line's rectangle, which spares the test any pixel
    // positions of its own. They are relative to the row, so the click below adds the row's top.
    const auto buttons = pendingUploadButtons(line, false);
    EXPECT_FALSE(buttons.retry) << "retry only once the send failed";
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, (buttons.cancel.center() + QPointF(0, *rowTop)).toPoint());
    // The service never answers the send, so only the cancel can empty the outbox.
    ASSERT_TRUE(waitUntil([&] { return session->outbox().empty(); }));
}

} // namespace
} // namespace chatscreentest
