// Pictures of the feed's media views for looking at: document tiles of every
// badge, a video document with its preview, a running download over a photo
// and a compact one over a document; light and dark, English and Russian, at
// both window sizes (written only when ZUNO_RENDER_DIR is set). The test
// itself checks which overlays show.
#include "kit/theme.h"
#include "media/media_transfers.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_media.h"
#include "screens/conversation/message_feed.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

namespace v1 = zuno::v1;

// The transfers live in one object for the whole process. The test leaves its downloads
// unfinished, so they are dropped here before another test can see them.
class FeedMediaRenderTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    ~FeedMediaRenderTest() override { zuno::MediaTransfers::I().dispose(); }
};

QByteArray jpegOf(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(40 + x * 180 / w, 90 + y * 120 / h, 190 - x * 90 / w));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "JPEG");
    return out;
}

TEST_F(FeedMediaRenderTest, DocumentsAndTransfers) {
    const qint64 anna = addPerson("anna", "Анна Петрова");
    const qint64 bob = addPerson("bob", "Борис Смирнов");
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
    // Posts an empty message and then edits the attachment into it, as postMessage is given only
    // text here. The returned number finds the message again later. Width and height stay 0 for
    // documents.
    const auto attach = [&](qint64 sender, v1::MessageKind kind, const char* fileId, const char* name,
                            const char* mime, qint64 size, const QByteArray& thumb, int w = 0, int h = 0) {
        const auto m = service.postMessage(chat, sender, QString());
        service.editMessage(chat, m.seq(), [&](v1::Message& msg) {
            msg.set_kind(kind);
            auto* a = msg.mutable_attachment();
            a->set_file_id(fileId);
            a->set_name(name);
            a->set_mime(mime);
            a->set_size(quint64(size));
            a->set_thumb(thumb.toStdString());
            a->set_width(w);
            a->set_height(h);
        });
        // Twenty seconds between messages, so that they do not share one timestamp.
        clock->advance(20'000);
        return m.seq();
    };
    service.postMessage(chat, anna, QStringLiteral("Документы к поездке"));
    attach(anna, v1::MESSAGE_KIND_DOCUMENT, "d1", "Договор аренды.docx", "application/vnd.openxmlformats", 48'213, {});
    attach(anna, v1::MESSAGE_KIND_DOCUMENT, "d2", "Маршрут.pdf", "application/pdf", 2'411'724, {});
    // 999 bytes stays below one kilobyte, the small end of the size texts.
    attach(bob, v1::MESSAGE_KIND_DOCUMENT, "d3", "README.md", "text/markdown", 999, {});
    // A long name without a single space shows how a tile copes when there is no word break, and
    // 734'003'200 bytes is exactly 700 * 1024 * 1024.
    attach(bob, v1::MESSAGE_KIND_DOCUMENT, "d4", "фото_с_перевала_в_полном_разрешении_и_без_сжатия.zip",
           "application/zip", 734'003'200, {});
    // Of the documents this one alone carries a preview, so its tile can show a picture.
    attach(anna, v1::MESSAGE_KIND_DOCUMENT, "d5", "Запись экрана.mp4", "video/mp4", 18'874'368, jpegOf(160, 90));
    // The name has no suffix, which leaves the MIME type as the only hint of the kind.
    attach(anna, v1::MESSAGE_KIND_DOCUMENT, "d6", "голос", "audio/ogg", 41'000, {});
    // The 160 by 120 preview has the same 4:3 shape as the full 1600 by 1200 picture.
    attach(bob, v1::MESSAGE_KIND_PHOTO, "p1", "view.jpg", "image/jpeg", 5'242'880, jpegOf(160, 120), 1600, 1200);
    const qint64 downloading = attach(anna, v1::MESSAGE_KIND_DOCUMENT, "d7", "Смета.xlsx",
                                      "application/vnd.ms-excel", 3'145'728, {});
    signIn("bob");
    // The bound lies far above the nine messages posted, so the newest page is loaded.
    testsupport::runTask(session->loadHistory(chat, 1000));
    ASSERT_NE(session->cachedMessage(chat, downloading), nullptr);

    // A large photo download with bytes flowing, a document download just begun.
    auto& transfers = zuno::MediaTransfers::I();
    // Transfers are keyed by file id, so these strings must match the attachments above.
    transfers.begin(QStringLiteral("p1"), 5'242'880);
    clock->advance(1000);
    // 2 of 5 MiB after one second: the ring and the text should stand at 40 percent.
    transfers.update(QStringLiteral("p1"), 2'097'152, 5'242'880);
    transfers.begin(QStringLiteral("d7"), 3'145'728);
    clock->advance(400);
    // Half a MiB of 3 after 0.4 seconds, about 17 percent.
    transfers.update(QStringLiteral("d7"), 524'288, 3'145'728);
    transfers.begin(QStringLiteral("d1"), 48'213); // small: held back

    // The transfers are left untouched from here on, so the four passes picture the same progress.
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        for (const char* lang : {"ru", "en"}) {
            // Declared before the feed and so destroyed after it: the feed lives entirely in one
            // language.
            testsupport::ScopedLocale locale(QString::fromLatin1(lang));
            zuno::MessageFeed feed(*session, chat);
            feed.resize(1280, 720);
            feed.show();
            QApplication::processEvents();
            feed.settleToBottom();
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            // Paints at once instead of waiting for the event loop, so the checks below follow a
            // complete paint.
            feed.repaint();
            EXPECT_TRUE(feed.media().overlayShown(QStringLiteral("p1")));
            EXPECT_TRUE(feed.media().overlayShown(QStringLiteral("d7")));
            const QString name = QStringLiteral("feed_media_%1_%2")
                                     .arg(brightness == kit::Brightness::dark ? u"dark" : u"light")
                                     .arg(QString::fromLatin1(lang));
            testsupport::renderPngSizes(&feed, name);
        }
    }
}

} // namespace
