#include "media_fixture.h"

#include "screens/media/media_viewer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace mediatest {
namespace {

using zuno::MediaRef;
using zuno::MediaViewerRoute;
using zuno::PhotoViewerBody;

class MediaViewerTest : public MediaFixture {
protected:
    QTemporaryDir dir;

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // The viewer pushed for a local file, with a count of its open reports.
    PhotoViewerBody* show(const QString& path, int* opened = nullptr) {
        auto* page = new MediaViewerRoute(MediaRef(path), [opened] {
            if (opened)
                ++*opened;
        }, {});
        push(page);
        page->body()->setFocus();
        return page->body();
    }
};

TEST_F(MediaViewerTest, ZoomButtonsWheelAndKeysStayWithinTheirBounds) {
    int opened = 0;
    PhotoViewerBody* body = show(file(QStringLiteral("a.png"), imageBytes(400, 300, "PNG")), &opened);
    ASSERT_TRUE(testsupport::waitUntil([&] { return body->decoded() && opened == 1; }));
    EXPECT_DOUBLE_EQ(body->scale(), 0.5) << "fitted";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(press(QStringLiteral("mediaViewerZoomIn")));
    EXPECT_NEAR(body->scale(), 0.5 * 1.25 * 1.25 * 1.25, 1e-9);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(body, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(body->scale(), 8.0);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(body, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(body->scale(), 0.5);

    // A wheel step up keeps the picture's point under the pointer.
    const QPointF pointer(130, 170);
    const QPointF under = body->matrix().inverted().map(pointer);
    QWheelEvent up(pointer, body->mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(body, &up);
    EXPECT_NEAR(body->scale(), 0.625, 1e-9);
    const QPointF after = body->matrix().map(under);
    EXPECT_NEAR(after.x(), pointer.x(), 1e-6);
    EXPECT_NEAR(after.y(), pointer.y(), 1e-6);

    QTest::keyClick(body, Qt::Key_Left);
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(body, QPoint(90, 70));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(90, 70));
    ASSERT_TRUE(press(QStringLiteral("mediaViewerReset")));
    const QTransform fitted = QTransform::fromScale(0.5, 0.5);
    EXPECT_TRUE(qFuzzyCompare(body->matrix(), fitted)) << "back to the fitted picture";

    nav->resize(700, 500);
    testsupport::processQueuedEvents();
    EXPECT_TRUE(qFuzzyCompare(body->matrix(), fitted)) << "a resize does not refit";
    EXPECT_EQ(opened, 1) << "reported once";

    QTest::keyClick(body, Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), 1) << "Escape closes the viewer";
}

TEST_F(MediaViewerTest, AnUndecodableFileOfTheUserIsKeptAndNeverReported) {
    int opened = 0;
    const QString path = file(QStringLiteral("mine.jpg"), QByteArray("definitely not a picture"));
    PhotoViewerBody* body = show(path, &opened);
    ASSERT_TRUE(testsupport::waitUntil([&] { return body->failed(); }));
    testsupport::finishWorkerJobs(); // a removal of the file would run there
    EXPECT_TRUE(QFile::exists(path)) << "only media cache files are dropped";
    EXPECT_EQ(opened, 0);
    EXPECT_NE(find<QWidget>(QStringLiteral("brokenMediaStub")), nullptr);
}

TEST_F(MediaViewerTest, OpenWithTheSystemHandsTheFileOnAndCountsOnlyATakenOpening) {
    const QString path = file(QStringLiteral("b.png"), imageBytes(50, 50, "PNG"));
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "the system opens it" : "the system refuses it");
        routes.visits.clear();
        routes.systemOpens = takes;
        int opened = 0;
        show(path, &opened);
        ASSERT_TRUE(testsupport::waitUntil([&] { return opened == 1; }));
        ASSERT_TRUE(press(QStringLiteral("mediaViewerOpenSystem")));
        EXPECT_EQ(routes.texts(QStringLiteral("openWithSystem")), QStringList{path});
        testsupport::processQueuedEvents();
        EXPECT_EQ(opened, takes ? 2 : 1) << "the session's callback counts one opening itself";
        nav->pop();
        testsupport::processQueuedEvents();
    }
}

TEST_F(MediaViewerTest, OpenedOverAMovedOnCallerShowsNothing) {
    auto* chat = new QWidget;
    push(chat);
    push(new QWidget); // the user opened another page meanwhile
    const QString path = file(QStringLiteral("c.png"), imageBytes(50, 50, "PNG"));
    testsupport::runTask(zuno::openMediaViewer(chat, zuno::MediaViewerArgs{nullptr, std::nullopt, MediaRef(path), {}}));
    EXPECT_EQ(nav->depth(), 3);
}

} // namespace
} // namespace mediatest
