// The emoji cells the emoji panel and the reaction picker share: the wrap they
// flow in, a tap on an ordinary emoji, and a custom set whose pictures come
// through the media pipeline from the loopback service.
#include "ui/emoji_cells.h"
#include "ui/emoji_pictures.h"

#include "devserver/loopback_demo.h"
#include "devserver/loopback_media.h"
#include "kit/theme.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/received_media.h"

#include "support/signed_in_env.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

// A fixed-size stand-in for a cell.
class Box : public QWidget {
public:
    Box(int w, int h, QWidget* parent) : QWidget(parent), _hint(w, h) {}
    // The layout takes each cell's size from this hint, so the expected positions follow from 40 ×
    // 40 alone, without fonts or theme.
    QSize sizeHint() const override { return _hint; }

private:
    QSize _hint;
};

// Four cells need 4 × 40 + 3 × 4 = 172 pixels and the last starts at 3 × 44 = 132. At 171 it wraps
// to y = 44, which makes the height 84. At width 180 nine cells flow as 4 + 4 + 1. A row holds at
// least one cell, however narrow it is, and an empty layout has no height.
TEST(EmojiWrapLayout, FlowsIntoRowsWithItsSpacing) {
    struct Case {
        const char* what;
        int cells, width, height; // height for that width
        int lastX, lastY;
    };
    // 40 × 40 cells, 4 apart both ways.
    const Case cases[] = {
        {"one row that just fits", 4, 4 * 40 + 3 * 4, 40, 132, 0},
        {"one pixel short wraps the last", 4, 4 * 40 + 3 * 4 - 1, 84, 0, 44},
        {"three rows", 9, 180, 3 * 40 + 2 * 4, 0, 88},
        {"narrower than one cell keeps one a row", 2, 10, 84, 0, 44},
        {"nothing", 0, 200, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        auto* wrap = new EmojiWrapLayout(&host);
        QList<Box*> boxes;
        for (int i = 0; i < c.cells; ++i) {
            boxes << new Box(40, 40, &host);
            wrap->addWidget(boxes.last());
        }
        // Asked before anything is placed, so the height must come from the width alone. The
        // positions checked next have to follow the same flow, or cells would stick out of the
        // height promised here.
        EXPECT_EQ(wrap->heightForWidth(c.width), c.height);
        // Called directly, so the cells are placed without showing the host window.
        wrap->setGeometry(QRect(0, 0, c.width, c.height));
        if (!boxes.isEmpty())
            EXPECT_EQ(boxes.last()->geometry().topLeft(), QPoint(c.lastX, c.lastY));
    }
}

TEST(BasicEmojiCell, ATapHandsTheEmojiOn) {
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    int taps = 0;
    BasicEmojiCell cell(QStringLiteral("🐶"), [&] { ++taps; });
    // The cell is in no layout here, so it gets its size by hand before the click, which lands in
    // its centre.
    cell.resize(cell.sizeHint());
    EXPECT_GE(cell.sizeHint().width(), BasicEmojiCell::kFontSize + 16);
    EXPECT_EQ(cell.sizeHint().width(), cell.sizeHint().height());
    QTest::mouseClick(&cell, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(cell.accessibleName(), QStringLiteral("🐶"));
}

// Adds what custom emoji pictures need beyond a signed-in session: a disk cache in a temporary
// directory and the media object the session loads attachments through.
class CustomEmojiSetSectionTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    CustomEmojiSetSectionTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        // The global instance is a plain pointer to this fixture's member, so the destructor has
        // to clear it before the cache goes away.
        MediaCache::setInstance(&cache);
        bob = addPerson("bob", "Bob");
        signIn("bob");
        media = std::make_unique<ReceivedMedia>(*session);
        session->setAttachmentMedia(media.get());
    }
    ~CustomEmojiSetSectionTest() override {
        // The order matters. The session holds a plain pointer to `media`, so it ends first. The
        // cache is flushed once nothing uses it any more and while its directory still exists, and
        // then the global pointer is cleared.
        endSession();
        media.reset();
        runTask(cache.flush());
        MediaCache::setInstance(nullptr);
    }
    v1::EmojiItem item(const QString& fileId, const QString& name) {
        v1::EmojiItem out;
        out.set_file_id(fileId.toStdString());
        out.set_name(name.toStdString());
        return out;
    }

    qint64 bob = 0;
    QTemporaryDir dir;
    // Must stay declared after `dir`: its initializer uses the path, and members are destroyed in
    // reverse, so the cache goes before the directory is removed.
    MediaCache cache{std::make_unique<IoMediaCache>(dir.filePath(QStringLiteral("media_cache")))};
    std::unique_ptr<ReceivedMedia> media;
};

TEST_F(CustomEmojiSetSectionTest, ShowsEachPictureAndPicksItsFileId) {
    const QString smile = service.mediaStore()->storePublic(bob, testsupport::demoEmojiPng(0, 64),
                                                            QStringLiteral("image/png"));
    const QString grin = service.mediaStore()->storePublic(bob, testsupport::demoEmojiPng(1, 64),
                                                           QStringLiteral("image/png"));
    // Bytes that are no picture, and a file the server never had.
    const QString junk = service.mediaStore()->storePublic(bob, QByteArray("not a png"), QStringLiteral("image/png"));
    v1::EmojiSet set;
    // The name looks like markup on purpose. text() would return the same string in any format, so
    // the check on textFormat() is the one that proves it is shown literally.
    set.set_name("Faces <b>bold</b>");
    *set.add_items() = item(smile, QStringLiteral("smile"));
    *set.add_items() = item(grin, QStringLiteral("grin"));
    *set.add_items() = item(junk, QStringLiteral("junk"));
    *set.add_items() = item(QStringLiteral("fnothere"), QStringLiteral("missing"));

    QStringList picked;
    CustomEmojiSetSection section(*session, set, [&](const QString& id) { picked << id; });
    section.resize(400, 200);
    section.show();
    auto* title = section.findChild<EmojiSectionLabel*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Faces <b>bold</b>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);

    // The checks below match cells to items by index, so they rely on the cells being created in
    // the order of the set.
    const QList<CustomEmojiCell*> cells = section.findChildren<CustomEmojiCell*>();
    ASSERT_EQ(cells.size(), 4);
    // Waits for the end of loading, not for success, because two of the four are meant to fail.
    ASSERT_TRUE(waitUntil([&] {
        return std::none_of(cells.begin(), cells.end(),
                            [](auto* c) { return c->thumb()->state() == EmojiThumb::State::loading; });
    }));
    EXPECT_EQ(cells[0]->thumb()->state(), EmojiThumb::State::shown);
    EXPECT_EQ(cells[1]->thumb()->state(), EmojiThumb::State::shown);
    EXPECT_EQ(cells[2]->thumb()->state(), EmojiThumb::State::failed) << "a file that does not decode";
    EXPECT_EQ(cells[3]->thumb()->state(), EmojiThumb::State::failed) << "a file the server does not have";
    EXPECT_EQ(cells[0]->toolTip(), QStringLiteral("smile"));

    // Clicked in reverse order, so the list shows that each cell hands on its own file id.
    QTest::mouseClick(cells[1], Qt::LeftButton);
    QTest::mouseClick(cells[0], Qt::LeftButton);
    EXPECT_EQ(picked, (QStringList{grin, smile}));
}

TEST_F(CustomEmojiSetSectionTest, DefaultSetEmojiStandInAsOrdinaryOnes) {
    // The index of the default set comes with a list that holds it.
    const v1::EmojiSetList list = runTask(session->listEmojiSetsForPanel());
    const auto it = std::find_if(list.sets().begin(), list.sets().end(), [](const auto& s) { return s.is_default(); });
    ASSERT_NE(it, list.sets().end());
    const auto like = std::find_if(it->items().begin(), it->items().end(),
                                   [](const auto& i) { return i.file_id() == "default-emoji-1F44D"; });
    ASSERT_NE(like, it->items().end());
    EmojiThumb thumb(*session, QString::fromStdString(like->file_id()), 30);
    EXPECT_EQ(thumb.state(), EmojiThumb::State::shown);
    EXPECT_EQ(thumb.standIn(), QStringLiteral("👍"));
}

TEST_F(CustomEmojiSetSectionTest, PicturesInTextsComeOnceAndSayWhenTheyArrive) {
    const QString smile = service.mediaStore()->storePublic(bob, testsupport::demoEmojiPng(0, 64),
                                                            QStringLiteral("image/png"));
    const QString junk = service.mediaStore()->storePublic(bob, QByteArray("not a png"), QStringLiteral("image/png"));
    runTask(session->listEmojiSetsForPanel()); // the default set's index
    // Someone else's emoji, as a message of theirs carries it.
    const qint64 anna = addPerson("anna", "Anna");
    const QString annas = service.mediaStore()->storePublic(anna, testsupport::demoEmojiPng(2, 64),
                                                            QStringLiteral("image/png"));
    // The set belongs to Anna and Bob has not added it, so her picture has to load for him by its
    // file id alone.
    service.addEmojiSet(anna, QStringLiteral("Anna's"), {{annas, QStringLiteral("wink")}});

    EmojiPictures pictures(*session);
    QSignalSpy arrived(&pictures, &EmojiPictures::arrived);
    QImage canvas(160, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    // Paints five emoji 30 pixels apart in boxes of 28, so the last ends at 148 of the canvas's
    // 160. The first pass starts the loads; pictures that are not there yet are drawn by a later
    // pass.
    const auto paintAll = [&] {
        QPainter p(&canvas);
        const EmojiPainter paint = pictures.painter();
        int x = 0;
        for (const QString& id : {smile, junk, QStringLiteral("fnothere"), QStringLiteral("default-emoji-1F44D"), annas}) {
            paint(p, QRectF(x, 4, 28, 28), id);
            x += 30;
        }
    };
    paintAll();
    EXPECT_EQ(pictures.state(QStringLiteral("default-emoji-1F44D")), EmojiPictures::State::shown);
    // Five ids give four signals: the default emoji is there at once and has nothing to announce.
    // The two failures do announce themselves, so that a text can repaint for them as well.
    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= 4; }));
    EXPECT_EQ(pictures.state(smile), EmojiPictures::State::shown);
    EXPECT_EQ(pictures.state(annas), EmojiPictures::State::shown);
    EXPECT_EQ(pictures.state(junk), EmojiPictures::State::failed);
    EXPECT_EQ(pictures.state(QStringLiteral("fnothere")), EmojiPictures::State::failed);

    // Painting again fetches nothing again: nothing more arrives.
    paintAll();
    testsupport::processQueuedEvents();
    EXPECT_EQ(arrived.size(), 4);
    EXPECT_EQ(pictures.state(smile), EmojiPictures::State::shown) << "asked anew, it would be loading";
    // The picture itself is in its box.
    EXPECT_NE(canvas.pixelColor(14, 18), QColor(Qt::white));
}

TEST_F(CustomEmojiSetSectionTest, APictureMissedOfflineComesOnceTheSessionIsBack) {
    const QString smile = service.mediaStore()->storePublic(bob, testsupport::demoEmojiPng(0, 64),
                                                            QStringLiteral("image/png"));
    EmojiPictures pictures(*session);
    QSignalSpy arrived(&pictures, &EmojiPictures::arrived);
    QImage canvas(40, 40, QImage::Format_ARGB32);
    const auto paint = [&] {
        QPainter p(&canvas);
        pictures.paint(p, QRectF(4, 4, 28, 28), smile);
    };
    // Listening stops before the sockets are closed, otherwise the session could reconnect at once
    // and the paint below would not meet an offline session.
    service.endpoint().stopListening();
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    paint();
    ASSERT_TRUE(waitUntil([&] { return pictures.state(smile) == EmojiPictures::State::failed; }));

    service.endpoint().resumeListening();
    // The back-off runs on the manual clock while connecting needs real events, so each round does
    // a little of both. At 50 ms a step the bound allows 401 rounds, about 8 seconds of real
    // waiting at worst.
    for (qint64 spent = 0; spent <= 20000 && session->state() != SessionState::online; spent += 50) {
        waitUntil([&] { return session->state() == SessionState::online; }, std::chrono::milliseconds(20));
        clock->advance(50);
    }
    ASSERT_EQ(session->state(), SessionState::online);
    // Told to repaint, the text asks again and gets it.
    ASSERT_TRUE(waitUntil([&] { return pictures.state(smile) == EmojiPictures::State::loading; }));
    // The wait above saw the failed picture go back to loading with no paint in between, so it is
    // the session's return that lifts the failure. This call plays the part of the repainted text.
    paint();
    ASSERT_TRUE(waitUntil([&] { return pictures.state(smile) == EmojiPictures::State::shown; }));
}

} // namespace
