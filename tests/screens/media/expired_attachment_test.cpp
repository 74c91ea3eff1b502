// The placeholder of my expired photo: opening the media cache's copy and
// sending it again, over the development server.
#include "media/attachment_send_fixture.h"

#include "kit/navigator.h"
#include "l10n/l10n.h"
#include "screens/media/expired_attachment.h"
#include "screens/media/media_viewer.h"

#include "kit/theme.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QVBoxLayout>

namespace attachtest {
namespace {

// Expiry is noted in the client's model after a real send, so the copy left in the media cache is
// what the placeholder has to work with.
class ExpiredAttachmentTest : public AttachmentSendTest {
protected:
    // The outbox must drain first, because the file id marked as expired is read from the sent
    // message. The row is returned as a copy, so later messages in the chat don't change it.
    // EXPECT is used since gtest's ASSERT macros cannot return from a function that has a value to
    // give back.
    zuno::ChatEntry sentAndExpired(const QByteArray& photo) {
        runTask(s().enqueuePendingMedia(sendOf(chat, writeFile(dir, QStringLiteral("p.jpg"), photo),
                                               QStringLiteral("image/jpeg"), QStringLiteral("p.jpg"),
                                               v1::MESSAGE_KIND_PHOTO)));
        EXPECT_TRUE(drained());
        const zuno::ChatEntry row = s().messagesOf(chat).back();
        d().modelState.noteExpiredFile(QString::fromStdString(row.attachment->file_id()));
        return row;
    }
    static QByteArray jpeg() {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(30, 110, 170));
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return out;
    }
    // Buttons are the default type; labels name theirs. The result is null when no child has that
    // name and type.
    template <typename T = QAbstractButton>
    static T* child(QWidget* w, const char* name) {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    testsupport::ScopedLocale en{QStringLiteral("en")};
};

// activate(true) sends the local copy again and activate(false) opens it. Both run on after the
// call returns, so each is followed by a wait on busy().
TEST_F(ExpiredAttachmentTest, OpensTheLocalCopyAndSendsItAgainOnce) {
    goOnline();
    const zuno::ChatEntry row = sentAndExpired(jpeg());
    kit::Navigator nav;
    auto* page = new QWidget;
    auto* placeholder = new zuno::ExpiredAttachment(row, s(), std::nullopt, std::nullopt, page);
    nav.setRoot(page);
    nav.resize(600, 400);
    nav.show();
    // The look into the media cache finishes later than the constructor, so the buttons are
    // checked only once it has found the copy.
    ASSERT_TRUE(testsupport::waitUntil([&] { return placeholder->available(); }));
    EXPECT_TRUE(child(placeholder, "expiredOpen")->isVisibleTo(placeholder));
    EXPECT_TRUE(child(placeholder, "expiredResend")->isVisibleTo(placeholder));
    EXPECT_EQ(child<QLabel>(placeholder, "expiredName")->text(), QStringLiteral("p.jpg"));

    placeholder->activate(true);
    placeholder->activate(true); // a second press while the first runs does nothing
    ASSERT_TRUE(testsupport::waitUntil([&] { return placeholder->queued() && !placeholder->busy(); }));
    EXPECT_EQ(child<QLabel>(placeholder, "expiredStatus")->text(), zuno::L::localCopyQueued());
    EXPECT_FALSE(child(placeholder, "expiredResend")->isEnabled());
    EXPECT_TRUE(child(placeholder, "expiredOpen")->isEnabled());
    ASSERT_TRUE(drained());
    // The original and one resend; had the second press counted, there would be three.
    EXPECT_EQ(s().messagesOf(chat).size(), 2u) << "sent again once";

    placeholder->activate(false);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* viewer = nav.findChild<zuno::MediaViewerRoute*>();
        return viewer && viewer->body()->decoded();
    }));
    // The page with the placeholder and the viewer above it.
    EXPECT_EQ(nav.depth(), 2) << "a photo opens in the viewer";
    nav.pop();
    // The opening is waited for after the pop, so that its end is seen before gone() is checked:
    // looking at the photo must not mark the copy as lost.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !placeholder->busy(); }));
    EXPECT_FALSE(placeholder->gone());
}

TEST_F(ExpiredAttachmentTest, WithoutALocalCopyOnlyWhatIsKnownShows) {
    goOnline();
    zuno::ChatEntry row = sentAndExpired(jpeg());
    // The purge comes before the placeholder is built, so its search starts with an empty cache
    // for these kinds.
    runTask(cache.purge({zuno::MediaKind::photo, zuno::MediaKind::document, zuno::MediaKind::other}));
    auto placeholder = std::make_unique<zuno::ExpiredAttachment>(row, s());
    testsupport::finishWorkerJobs(); // the look for a local copy, in the media cache
    // available() is also false while the search is still running, so this means something only
    // after the worker jobs have finished.
    EXPECT_FALSE(placeholder->available());
    // The placeholder is never shown here, and isVisible() would be false for any child of it;
    // isVisibleTo() tells whether the button itself is hidden.
    EXPECT_FALSE(child(placeholder.get(), "expiredOpen")->isVisibleTo(placeholder.get()));
    EXPECT_EQ(child<QLabel>(placeholder.get(), "expiredText")->text(),
              QStringLiteral("This file is no longer stored on the server"));
}

// Checks little beyond the local copy being found; it writes pictures for a person to look at. Two
// languages by two themes give four names, from expired_ru_light to expired_en_dark.
TEST_F(ExpiredAttachmentTest, RendersForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    goOnline();
    const zuno::ChatEntry row = sentAndExpired(jpeg());
    for (const char* language : {"ru", "en"}) {
        // Covers the fixture's English for one round of the outer loop, and has to be set before
        // the placeholder is built with its texts.
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            QWidget window;
            window.setAutoFillBackground(true);
            // Read from the theme just applied, so the background matches the brightness of this
            // round.
            QPalette pal = window.palette();
            pal.setColor(QPalette::Window, kit::theme().color(kit::ColorRole::surface));
            window.setPalette(pal);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(24, 24, 24, 24);
            auto* placeholder = new zuno::ExpiredAttachment(row, s(), std::nullopt, std::nullopt, &window);
            column->addWidget(placeholder);
            column->addStretch();
            window.show();
            ASSERT_TRUE(testsupport::waitUntil([&] { return placeholder->available(); }));
            testsupport::renderPngSizes(&window, QStringLiteral("expired_%1_%2").arg(
                QString::fromLatin1(language), brightness == kit::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    // The applied theme outlasts the loop, whose last round is dark, so the light one is put back
    // for the tests that follow.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace attachtest
