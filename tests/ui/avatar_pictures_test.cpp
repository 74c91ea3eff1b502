// Avatar pictures of painted list rows: loaded once per file and size through
// the session, drawn in the row's circle once decoded, the letter until then,
// and tried again when the session comes back online after a failed load.
#include "ui/avatars/avatar_pictures.h"
#include "ui/chat_list_delegate.h"

#include "core/completer.h"
#include "core/secure_store.h"
#include "devserver/loopback_server.h"
#include "models/chat_list_model.h"
#include "protocol/connection.h"
#include "session/avatar_source.h"
#include "session/session.h"
#include "session/session_private.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// Encodes a square of one colour in memory, so a test can recognise the picture later by a single
// pixel.
QByteArray png(QColor color, int side = 64) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Nothing cached; every download waits until the test answers it.
class HeldAvatarSource final : public AvatarSource {
public:
    // Reading an id that was never asked for inserts a zero, so tests can compare a count with 0
    // directly.
    std::map<QString, int> downloads;
    std::map<QString, core::Completer<std::optional<QByteArray>>> pending;

    QCoro::Task<std::optional<QByteArray>> avatarBytes(QString fileId) override {
        ++downloads[fileId];
        // The coroutine waits on its own copy, because answer() erases the map entry while the
        // download is still suspended.
        auto completer = pending[fileId];
        co_return co_await completer.wait();
    }
    // Call this only once the download is pending. For an id nobody has asked for yet, it
    // completes a new completer that is then dropped, and the later download waits on a different
    // one.
    void answer(const QString& fileId, std::optional<QByteArray> bytes) {
        auto completer = pending[fileId];
        pending.erase(fileId);
        completer.complete(std::move(bytes));
    }
};

struct AvatarPicturesTest : ::testing::Test {
    testsupport::ScopedManualClock clock;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    SecureVault vault{&secrets};
    std::unique_ptr<ZunoSession> session;
    HeldAvatarSource source;
    std::unique_ptr<testsupport::LoopbackServer> server;

    AvatarPicturesTest() {
        SecureVault::setInstance(&vault);
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        session->setAvatarSource(&source);
    }
    ~AvatarPicturesTest() override {
        // The session goes first, while the source it was given a pointer to and the vault still
        // exist. The source is declared after the session, so plain member destruction would end
        // it earlier.
        session.reset();
        SecureVault::setInstance(nullptr);
    }
    // Puts the session online without signing in: a connection opened to a loopback server is
    // handed over and the state is set directly. The notify() at the end is there for listeners to
    // hear of it.
    void goOnline() {
        server = std::make_unique<testsupport::LoopbackServer>();
        auto connection = std::make_unique<ZunoConnection>(server->wsUrl());
        runTask(connection->connect());
        session->_private().loop.adoptOpen(std::move(connection));
        session->_private().sessionState = SessionState::online;
        session->_private().notify();
    }
    // One row's avatar painted by the delegate; the colour at its centre.
    QColor paintedCentre(ChatListDelegate& delegate, const ChatRowView& view) {
        QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // The circle spans 4 to 56 on both axes, so its centre is 4 + 52 / 2 = 30, the pixel read
        // below.
        delegate.paintRowAvatar(p, QRectF(4, 4, 52, 52), view);
        p.end();
        return canvas.pixelColor(30, 30);
    }
};

// Each channel may differ by at most 11, which leaves room for scaling and blending: a red of 244
// still matches 255, 243 does not. Alpha is not compared.
bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

TEST_F(AvatarPicturesTest, ARowShowsItsLetterUntilThePictureArrivesThenThePicture) {
    goOnline();
    AvatarPictures pictures(*session);
    ChatListDelegate delegate;
    delegate.setPictures(&pictures);
    ChatRowView view;
    view.title = QStringLiteral("Bob");
    view.avatarFileId = QStringLiteral("file-bob");
    QSignalSpy ready(&pictures, &AvatarPictures::pictureReady);

    const QColor letter = paintedCentre(delegate, view);
    EXPECT_FALSE(near(letter, Qt::red));
    paintedCentre(delegate, view); // a repaint while loading asks nothing more
    ASSERT_TRUE(waitUntil([&] { return source.downloads[QStringLiteral("file-bob")] == 1; }));
    // Two paints have asked by now, yet a single load is under way.
    EXPECT_EQ(pictures.loading(), 1);

    source.answer(QStringLiteral("file-bob"), png(Qt::red));
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(ready.at(0).at(0).toString(), QStringLiteral("file-bob"));
    EXPECT_TRUE(near(paintedCentre(delegate, view), Qt::red));
    EXPECT_EQ(source.downloads[QStringLiteral("file-bob")], 1) << "kept as a pixmap";

    // Without a file id, or without pictures, the letter.
    ChatRowView favourites = view;
    favourites.avatarFileId.reset();
    EXPECT_FALSE(near(paintedCentre(delegate, favourites), Qt::red));
    delegate.setPictures(nullptr);
    EXPECT_FALSE(near(paintedCentre(delegate, view), Qt::red));
}

TEST_F(AvatarPicturesTest, AFileWithoutAPictureStaysALetterAndIsNotAskedAgain) {
    goOnline();
    AvatarPictures pictures(*session);
    EXPECT_TRUE(pictures.picture(QStringLiteral("none"), 52).isNull());
    EXPECT_TRUE(pictures.picture(QStringLiteral("junk"), 52).isNull());
    // Both downloads have to be pending before either is answered, since an early answer would be
    // lost.
    ASSERT_TRUE(waitUntil([&] { return source.pending.size() == 2; }));
    source.answer(QStringLiteral("none"), std::nullopt);
    // The second case does deliver bytes, but they cannot be decoded; it must end the same way as
    // no bytes at all.
    source.answer(QStringLiteral("junk"), QByteArray("not a picture"));
    ASSERT_TRUE(waitUntil([&] { return pictures.loading() == 0; }));
    EXPECT_TRUE(pictures.picture(QStringLiteral("none"), 52).isNull());
    EXPECT_TRUE(pictures.picture(QStringLiteral("junk"), 52).isNull());
    // Gives a repeated request started by the two asks above the chance to run, so the counts of 1
    // below mean something.
    testsupport::processQueuedEvents();
    EXPECT_EQ(source.downloads[QStringLiteral("none")], 1);
    EXPECT_EQ(source.downloads[QStringLiteral("junk")], 1);
}

TEST_F(AvatarPicturesTest, ALoadThatFailedOfflineIsTriedAgainOnceOnline) {
    AvatarPictures pictures(*session);
    QSignalSpy ready(&pictures, &AvatarPictures::pictureReady);
    EXPECT_TRUE(pictures.picture(QStringLiteral("file-bob"), 52).isNull());
    ASSERT_TRUE(waitUntil([&] { return pictures.loading() == 0; })) << "offline: no cached copy";
    EXPECT_TRUE(pictures.picture(QStringLiteral("file-bob"), 52).isNull());
    // The load failed before it reached the source, so this download count can only rise after
    // going online.
    EXPECT_EQ(source.downloads[QStringLiteral("file-bob")], 0);

    goOnline();
    // settledCount also runs what is queued after the first signal, so a second notice for the
    // same change would show up here as 2.
    ASSERT_EQ(testsupport::settledCount(ready, 1), 1) << "the rows are told to ask again";
    // That signal came without a picture. This ask still returns null, but it is the one that
    // starts the download.
    EXPECT_TRUE(pictures.picture(QStringLiteral("file-bob"), 52).isNull());
    ASSERT_TRUE(waitUntil([&] { return source.downloads[QStringLiteral("file-bob")] == 1; }));
    // The picture is 200 pixels wide, unlike the 52 asked for, so the size check below proves that
    // scaling took place.
    source.answer(QStringLiteral("file-bob"), png(Qt::blue, 200));
    // The first signal was the call to ask again; the second one announces the decoded picture.
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 2; }));
    const QPixmap picture = pictures.picture(QStringLiteral("file-bob"), 52);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(52, 52)) << "scaled to the side asked for";
}

} // namespace
