// Pictures of the composer row with its attach button, the attachment sheet,
// the refusals in the error line and the progress circle, light and dark,
// Russian and English, at both window sizes (written when ZUNO_RENDER_DIR is set).
#include "attach_fixture.h"

#include "screens/conversation/chat_screen.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace attachtest {
namespace {

// The first test walks a bare composer through its states in each language and brightness; the
// second puts the composer into a whole chat screen to show the queued files.
class AttachRenderTest : public AttachFixture {
protected:
    // Events are run before the picture so that the layout has settled, and the size is put back
    // so that the next state does not inherit the last one rendered.
    void shoot(const QString& name) {
        processQueuedEvents();
        testsupport::renderPngSizes(window.get(), name);
        window->resize(1280, 720);
        processQueuedEvents();
    }
};

TEST_F(AttachRenderTest, RowSheetErrorsAndProgress) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    start();
    const QString empty = sparseFile(QStringLiteral("empty.pdf"), 0);
    // 157286400 bytes are 150 MiB, over the 100 MiB limit. The file is refused for its size, so a
    // sparse one will do.
    const QString huge = sparseFile(QStringLiteral("huge.mkv"), 157286400);
    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            const QString tag = QStringLiteral("attach_%1_%2_")
                                    .arg(QString::fromLatin1(language),
                                         brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"));
            // Opened again in each pass, after the language and the theme are set, so the composer
            // is built with both.
            open();
            shoot(tag + QStringLiteral("row"));

            zuno::AttachSheet* sheet = openSheet();
            ASSERT_NE(sheet, nullptr);
            shoot(tag + QStringLiteral("sheet"));
            QTest::keyClick(sheet, Qt::Key_Escape);
            // The old layer has to be gone first, or the next openSheet() could find it in place
            // of the new one.
            ASSERT_TRUE(waitUntil([&] { return sheetLayer() == nullptr; }));

            attachThrough(AttachEntry::document, empty);
            ASSERT_TRUE(roadEnded());
            shoot(tag + QStringLiteral("empty_file"));
            // A new road clears the error line, so this picture shows the size refusal and not the
            // empty file's.
            attachThrough(AttachEntry::video, huge);
            ASSERT_TRUE(roadEnded());
            shoot(tag + QStringLiteral("size_limit"));

            // Without a held dialog the stub would answer at once and there would be no progress
            // circle to picture.
            dialog.held.emplace();
            // No path is answered, so once released the road ends as a cancelled pick and queues
            // nothing.
            attachThrough(AttachEntry::photo, std::nullopt);
            ASSERT_TRUE(waitUntil([&] { return dialog.open; }));
            shoot(tag + QStringLiteral("sending"));
            dialog.held->complete(true);
            // Emptied so that the dialogs of the next pass answer at once again.
            dialog.held.reset();
            ASSERT_TRUE(roadEnded());
            window.reset();
            processQueuedEvents();
        }
    }
    // The theme belongs to the process and the last pass left it dark, so light is put back for
    // the tests that follow.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

// What the queued files look like in the conversation: sent, and still waiting offline.
TEST_F(AttachRenderTest, QueuedFilesInTheFeed) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // The steps of start() are repeated by hand because a whole ChatScreen takes the place of the
    // bare composer.
    signIn();
    media = std::make_unique<zuno::MediaAttachments>(*session);
    media->attach();
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new zuno::ChatScreen(*session, privateChat, window.get());
    column->addWidget(screen);
    window->resize(1280, 720);
    window->show();
    // The helpers work through `window` and `area`, so both have to point at this screen before
    // attachThrough() is called.
    area = screen->composer();
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(30, 110, 170));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("harbour.jpg"), jpeg));
    ASSERT_TRUE(roadEnded());
    attachThrough(AttachEntry::document, writeFile(QStringLiteral("report.pdf"), QByteArray(20000, 'x')));
    ASSERT_TRUE(roadEnded());
    // Both files must be on the server before the connection is cut, or they would be pictured as
    // waiting too.
    ASSERT_TRUE(waitUntil([&] { return withAttachment().size() == 2; }));
    // Listening stops before the sockets are closed, so the client cannot simply connect again.
    service.endpoint().stopListening();
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() != zuno::SessionState::online; }));
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("later.png"), pngBytes(300, 400)));
    // The road ends offline as well, because the file is queued and does not wait for the server.
    ASSERT_TRUE(roadEnded());
    shoot(QStringLiteral("attach_en_light_feed"));
}

} // namespace
} // namespace attachtest
