// A very long message from a peer in the feed: the chat opens with a slice of
// it and "Show more", a click or Enter shows the next slice, and screen readers
// hear the shown part. Pictures of it for looking at when ZUNO_RENDER_DIR is set.
#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_accessible.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "ui/bubbles/message_body_layout.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

namespace v1 = zuno::v1;

// Posts one long message as Anna, signs Bob in and opens the chat in a window, then works from the
// laid out row: how much text its body holds and where "Show more" lies. chatWith() has to run
// before open(), which needs the session and the chat id it leaves behind. One test grows the
// shown text step by step, and the other only writes pictures.
class LongTextFeedTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    // The source is static, so the destructor puts an empty one back for later tests.
    LongTextFeedTest() { kit::AnimationPolicy::setSource([] { return false; }); }
    ~LongTextFeedTest() override {
        kit::AnimationPolicy::setSource({});
        endSession();
    }

    // Bob's private chat with Anna, whose last message is `text` (its seq).
    qint64 chatWith(const QString& text) {
        const qint64 bob = addPerson("bob", "Борис Смирнов");
        const qint64 anna = addPerson("anna", "Анна Петрова");
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        service.postMessage(chat, bob, QStringLiteral("Пришли, пожалуйста, весь текст договора"));
        clock->advance(60'000);
        const qint64 seq = service.postMessage(chat, anna, text).seq();
        signIn("bob");
        testsupport::runTask(session->loadHistory(chat, 1000));
        return seq;
    }
    // Each call replaces feed, so shownOf() and the row lookups refer to the newest window. Worker
    // jobs are finished again after the scroll, so that work it starts is done before the caller
    // reads a layout.
    zuno::FeedView* open(kit::Navigator& nav, QSize size) {
        feed = new zuno::MessageFeed(*session, chat);
        nav.setRoot(feed);
        nav.resize(size);
        nav.show();
        nav.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&nav));
        testsupport::finishWorkerJobs();
        feed->settleToBottom();
        testsupport::finishWorkerJobs();
        return feed->findChild<zuno::FeedView*>();
    }
    // Reads the first row of the block, which is enough here because Anna sends a single message.
    // The message must already be in the feed; a row without a body gives an empty string.
    QString shownOf(zuno::FeedView& view, qint64 seq) {
        const auto& row = view.blockLayout(feed->model().rowOfSeq(seq)).rows.front();
        return row.body ? row.body->text() : QString();
    }

    qint64 chat = 0;
    zuno::MessageFeed* feed = nullptr;
};

// About 2 MiB of words, as a peer's client (or another server) might send.
QString twoMiBOfWords() {
    // 65 characters times 32768 makes 2129920, a little over 2 MiB as UTF-8 and twice that in the
    // QString.
    return QStringLiteral("The whole contract, clause by clause, with every annex attached. ").repeated(32 * 1024);
}

TEST_F(LongTextFeedTest, AVeryLongMessageOpensInSlicesShownOnAClickOrEnter) {
    const QString text = twoMiBOfWords();
    const qint64 seq = chatWith(text);
    kit::Navigator nav;
    zuno::FeedView* view = open(nav, QSize(1280, 720));
    ASSERT_TRUE(view);

    const QString first = shownOf(*view, seq);
    EXPECT_LE(first.size(), zuno::kTextSliceLength) << "the chat lays out a slice, not 2 MiB";
    EXPECT_TRUE(text.startsWith(first));
    const int row = feed->model().rowOfSeq(seq);
    const zuno::ChatEntry* entry = nullptr;
    // The view names messages by string keys, so the key is looked up by seq among the shown ones;
    // the message is the last in the chat and open() has scrolled to the end. An empty key means
    // it was not found.
    const auto key = [&] {
        for (const QString& k : view->shownMessages())
            if (view->messageEntry(k) && view->messageEntry(k)->seq == seq)
                return k;
        return QString();
    }();
    ASSERT_FALSE(key.isEmpty());
    entry = view->messageEntry(key);
    const QString heard = zuno::feedMessageName(*entry, view->context());
    // The factor of two leaves room for whatever the name holds besides the text.
    EXPECT_LT(heard.size(), 2 * zuno::kTextSliceLength) << "a screen reader hears the shown part";
    EXPECT_TRUE(heard.contains(first.left(40)));

    // A click on "Show more", at the end of the shown part, adds a slice.
    const QRectF more = view->blockLayout(row).rows.front().moreRect;
    ASSERT_FALSE(more.isEmpty());
    // The second argument is an offset into the row: a link ending at 5000 in a viewport 700 high
    // gives 5000 - 700 + 40 = 4340, which leaves 40 pixels under the link.
    view->jumpToRow(row, int(more.bottom()) - view->viewport()->height() + 40);
    testsupport::processQueuedEvents();
    // Read after the jump, which moves the row: in that example the top is -4340, and adding it
    // turns a layout y of 4990 into 650 in the viewport.
    const auto top = view->rowTop(row);
    ASSERT_TRUE(top);
    const QPoint at = more.center().toPoint() + QPoint(0, *top);
    ASSERT_TRUE(view->viewport()->rect().contains(at));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownOf(*view, seq).size() > first.size(); }));
    const QString second = shownOf(*view, seq);
    EXPECT_LE(second.size(), first.size() + zuno::kTextSliceLength);
    EXPECT_TRUE(text.startsWith(second));

    // Enter on the message does the same.
    view->activateMessage(key);
    // Compared with the second slice, so the growth from the click cannot satisfy this wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownOf(*view, seq).size() > second.size(); }));
    EXPECT_LE(shownOf(*view, seq).size(), second.size() + zuno::kTextSliceLength);
}

TEST_F(LongTextFeedTest, ALongMessageForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    const QString paragraph = QStringLiteral(
        "Договор поставки № 17. Поставщик обязуется передать, а покупатель принять и оплатить товар в количестве, "
        "ассортименте и в сроки, указанные в договоре. Contract of supply: the supplier delivers, the buyer "
        "accepts and pays within the terms of the contract.\n");
    const qint64 seq = chatWith(paragraph.repeated(400) + QString(3000, u'ж'));
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        for (const char* lang : {"en", "ru"}) {
            testsupport::ScopedLocale locale(QString::fromLatin1(lang));
            for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                // A fresh window for each look, built once the theme and locale are in place and
                // destroyed before the locale scope ends. Two themes, two languages and two sizes
                // make eight pictures.
                kit::Navigator nav;
                zuno::FeedView* view = open(nav, size);
                ASSERT_TRUE(view);
                // The end of the long message, where "Show more" is.
                const int row = feed->model().rowOfSeq(seq);
                const auto& layout = view->blockLayout(row);
                view->jumpToRow(row, int(layout.rows.front().moreRect.bottom()) - size.height() + 120);
                testsupport::processQueuedEvents();
                const QString name = QStringLiteral("longtext_%1_%2_%3x%4")
                                         .arg(brightness == kit::Brightness::dark ? u"dark" : u"light")
                                         .arg(QString::fromLatin1(lang))
                                         .arg(size.width())
                                         .arg(size.height());
                testsupport::renderPng(&nav, name, size.width(), size.height());
            }
        }
    }
}

} // namespace
