// Channel posts in the chat's feed: a tap on a hidden spoiler reveals it as
// in an ordinary bubble, and audio and document posts play and open there
// through the chat's own voice bubble and document tile.
#include "player_post_fixture.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include "media/media_transfers.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_media.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "ui/bubbles/channel_post_layout.h"
#include "ui/media/row_media.h"
#include "ui/bubbles/special_bubble_layout.h"

#include <QFile>
#include <QSignalSpy>

using namespace communitytest;

namespace {

// Finds its tap targets by asking the layout what a tap at a point would do, so the tests hold no
// coordinates and survive changes of font or spacing.
class ChannelPostFeedTest : public PlayerPostFixture {
protected:
    // Needs a session, so start() comes first. Requests are settled before the jump so that there
    // are rows to jump to, and again after it so that the last row is in place.
    void openFeed() {
        feed = new zuno::MessageFeed(*session, channel);
        push(feed);
        settle();
        view()->jumpToEnd();
        settle();
    }
    // The first point of the last item, in the viewport, whose tap asks for `action`.
    std::optional<QPoint> pointOf(const char* action) const {
        // The layout counts from the row's own top and a click from the viewport's, so the row's
        // top is added at the end: y 30 in a row that starts at 200 gives 230. The bubble is
        // probed every 3 pixels from its top left corner, and a target smaller than that could be
        // missed. Nothing is returned for a row that is not laid out or has no special layout.
        const zuno::BlockLayout& layout = view()->blockLayout(lastRow());
        const auto top = view()->rowTop(lastRow());
        if (!layout.special || !top)
            return std::nullopt;
        for (qreal y = layout.bubble.top(); y < layout.bubble.bottom(); y += 3)
            for (qreal x = layout.bubble.left(); x < layout.bubble.right(); x += 3)
                if (const auto tap = zuno::feedTapAt(layout, QPointF(x, y)); tap && tap->value == QLatin1String(action))
                    return QPointF(x, y + *top).toPoint();
        return std::nullopt;
    }
    zuno::FeedView* view() const { return feed->findChild<zuno::FeedView*>(); }
    // -1 while the model is empty, so a message must be loaded before this is used.
    int lastRow() const { return feed->model().rowCount() - 1; }
    std::optional<QPoint> spoilerPoint() const { return pointOf(zuno::kPostSpoilersTap); }
    void settle() { settleRequests(); }

    zuno::MessageFeed* feed = nullptr;
};

TEST_F(ChannelPostFeedTest, ATapOnAHiddenSpoilerRevealsItAndItStaysRevealed) {
    service.postMessage(channel, bob, QStringLiteral("Before"));
    const v1::Message secret = service.postMessage(channel, bob, QStringLiteral("The winner is Anna, congratulations"));
    service.editMessage(channel, secret.seq(), [](v1::Message& m) {
        auto* e = m.add_entities();
        e->set_type("spoiler");
        // "The winner is " has 14 characters, so offset 14 and length 4 cover "Anna".
        e->set_offset(14);
        e->set_length(4);
    });
    start("anna");
    testsupport::runTask(session->loadHistory(channel, secret.seq() + 1));
    openFeed();
    // spoilerPoint() also finds nothing in a row that is no channel post, so this is settled
    // first; otherwise the later checks for no spoiler would prove little.
    ASSERT_TRUE(view()->blockLayout(lastRow()).special) << "drawn as a channel post";
    const auto at = spoilerPoint();
    ASSERT_TRUE(at) << "the hidden spoiler takes a tap";

    // The spy has to be connected before the click or it would miss the signal.
    QSignalSpy revealed(view(), &zuno::FeedView::spoilersRevealed);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, *at);
    settle();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed.front().front().value<std::vector<qint64>>(), std::vector<qint64>{secret.seq()});
    EXPECT_FALSE(spoilerPoint()) << "nothing is hidden any more";

    // Laid out again (a theme or session change), the post keeps its spoiler shown.
    view()->relayoutAll();
    settle();
    EXPECT_FALSE(spoilerPoint());

    // An edit of the post hides its spoilers again, as for any message.
    service.editMessage(channel, secret.seq(), [](v1::Message& m) { m.set_text("The winner is Anna, well done"); });
    testsupport::runTask(session->loadHistory(channel, secret.seq() + 1));
    // The edit reaches the feed some time after the history is loaded, so each round settles the
    // view and probes it again.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return spoilerPoint().has_value();
    }));
}

TEST_F(ChannelPostFeedTest, AudioPostsPlayAndDocumentPostsOpenInTheFeed) {
    start("anna");
    const QByteArray sound(5000, 's');
    const v1::Attachment voice = upload(sound, QStringLiteral("audio/ogg"), QStringLiteral("voice.ogg"), 2000);
    const zuno::ChatEntry spoken = post(QStringLiteral("Listen"), voice, v1::MESSAGE_KIND_AUDIO);
    openFeed();
    const auto play = pointOf("voice.toggle");
    ASSERT_TRUE(play) << "the post carries the chat's voice bubble";
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, *play);
    auto& player = zuno::ChatAudioPlayer::forSession(*session);
    ASSERT_TRUE(testsupport::waitUntil([&] { return player.playing(); }, 20s));
    // Playing alone could be another track; this ties the player to the chat, the message and the
    // file.
    EXPECT_TRUE(player.matches(channel, *spoken.seq, voice));

    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(2000, 'p');
    post(QStringLiteral("Read"), upload(pdf, QStringLiteral("application/pdf"), QStringLiteral("plan.pdf")),
         v1::MESSAGE_KIND_DOCUMENT);
    // This post arrives while the feed is open. The jump is repeated in each round because the new
    // row can be probed only once it exists and is in view.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        view()->jumpToEnd();
        return pointOf(zuno::kDocumentOpenTap).has_value();
    })) << "the post carries the document tile";
    // pointOf() looks at the last row alone, so the voice post above does not count here.
    EXPECT_FALSE(pointOf("voice.toggle")) << "a PDF has no player";
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, *pointOf(zuno::kDocumentOpenTap));
    ASSERT_TRUE(testsupport::waitUntil([&] { return desktop.opened.size() == 1; }, 20s));
    // The file handed to the desktop is read back and compared byte for byte with the upload, so a
    // path to a cut or wrong file would fail.
    QFile opened(desktop.opened.front());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), pdf);
}

TEST_F(ChannelPostFeedTest, ADocumentPostShowsItsDownloadOverItsTile) {
    start("anna");
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(2000, 'p');
    const v1::Attachment file = upload(pdf, QStringLiteral("application/pdf"), QStringLiteral("plan.pdf"));
    post(QStringLiteral("Read"), file, v1::MESSAGE_KIND_DOCUMENT);
    openFeed();
    ASSERT_TRUE(pointOf(zuno::kDocumentOpenTap));
    // Transfers are looked up by the file's id, so the progress fed in below reaches this tile
    // only if the tile's area carries the same key.
    const QString key = QString::fromStdString(file.file_id());
    const auto area = view()->blockLayout(lastRow()).special->transferArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->transferKey, key);
    EXPECT_TRUE(area->document) << "the compact overlay of a tile";

    // Large enough to show from the first bytes.
    auto& transfers = zuno::MediaTransfers::I();
    // No download runs here: the test reports the progress by hand, 1 of 40 million bytes. The
    // transfer list is shared by the whole process, so the entry must be finished again below.
    transfers.begin(key, 40'000'000);
    transfers.update(key, 1'000'000, 40'000'000);
    // repaint() paints at once, where update() would only schedule it, so the overlay's state can
    // be read on the next line.
    view()->viewport()->repaint();
    EXPECT_TRUE(feed->media().overlayShown(key));
    if (!qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR")) {
        for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                testsupport::ScopedLocale locale(lang);
                // The new theme and language can change the height of rows, so the view is
                // settled, moved back to the end and settled again before each picture.
                settle();
                view()->jumpToEnd();
                settle();
                testsupport::renderPngSizes(nav.get(), QStringLiteral("channel_post_download_%1_%2")
                                                           .arg(b == kit::Brightness::dark ? u"dark" : u"light", lang));
            }
        }
    }
    transfers.finish(key);
    // The overlay's state is read after a fresh paint here too, now that the transfer is gone.
    view()->viewport()->repaint();
    EXPECT_FALSE(feed->media().overlayShown(key)) << "gone once the file is here";
}

} // namespace
