// A tap on a photo in the conversation opens it full screen: Bob's photo goes
// to the development server through the real pipeline, then his chat, on a
// navigator, opens it from the feed.
#include "screens/conversation/attach_fixture.h"

#include "kit/action_menu.h"
#include "kit/navigator.h"
#include "support/open_popup.h"
#include "support/scoped_locale.h"

#include <QContextMenuEvent>
#include "screens/conversation/chat_screen.h"
#include "screens/conversation/feed_view.h"
#include "screens/media/media_viewer.h"

namespace attachtest {
namespace {

class FeedMediaTest : public AttachFixture {
protected:
    testsupport::ScopedLocale en{QStringLiteral("en")};
};

QByteArray photoJpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(30, 110, 170));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return out;
}

TEST_F(FeedMediaTest, ATapOnASentPhotoOpensItInTheViewer) {
    start();
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("sea.jpg"), photoJpeg(1200, 800)));
    ASSERT_TRUE(roadEnded());
    ASSERT_TRUE(waitUntil([&] { return withAttachment().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return session->outbox().empty(); }));
    const qint64 seq = withAttachment().front().seq();

    kit::Navigator nav;
    auto* chat = new zuno::ChatScreen(*session, privateChat);
    nav.setRoot(chat);
    nav.resize(1000, 700);
    nav.show();
    auto* feed = chat->findChild<zuno::FeedView*>();
    ASSERT_NE(feed, nullptr);
    Q_EMIT feed->mediaTapped(seq);
    ASSERT_TRUE(waitUntil([&] {
        auto* viewer = nav.findChild<zuno::MediaViewerRoute*>();
        return viewer && viewer->body()->decoded();
    }));
    EXPECT_EQ(nav.depth(), 2);
    auto* viewer = nav.findChild<zuno::MediaViewerRoute*>();
    EXPECT_FALSE(viewer->body()->size().isEmpty());

    // The message menu over the picture: its reply closes the viewer and reaches the composer.
    const QPoint at = viewer->body()->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewer->body()->mapToGlobal(at));
    QCoreApplication::sendEvent(viewer->body(), &menu);
    QWidget* popup = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (popup = testsupport::openPopupMenu()) != nullptr; }));
    kit::MenuRow* reply = nullptr;
    for (auto* row : popup->findChildren<kit::MenuRow*>())
        if (row->label() == QStringLiteral("Reply"))
            reply = row;
    ASSERT_NE(reply, nullptr);
    QTest::mouseClick(reply, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == 1; })) << "the viewer closed first";
    EXPECT_EQ(chat->composer()->replyTo(), std::optional<qint64>(seq));
}

} // namespace
} // namespace attachtest
