// Pictures of the media composer (photo tools, crop, text and colour dialogs,
// video with its cover sheet, a document, the discard question) and of the
// media viewer, light and dark, Russian and English, at both window sizes
// (written when ZUNO_RENDER_DIR is set).
#include "media_fixture.h"

#include "kit/theme.h"
#include "screens/media/media_viewer.h"
#include "support/render_png.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace mediatest {
namespace {

class MediaRenderTest : public MediaFixture {
protected:
    void shoot(const QString& name) {
        ASSERT_TRUE(testsupport::waitForAnimations()); // page and dialog animations end
        testsupport::renderPngSizes(nav.get(), tag + name);
        nav->resize(1280, 720);
        testsupport::processQueuedEvents();
    }
    void closeLayer(const QString& layer) {
        if (auto* o = overlay(layer))
            o->dismiss();
        testsupport::waitUntil([&] { return nav->findChildren<kit::ModalOverlay*>(layer).isEmpty(); });
    }
    void closeAll() {
        nav->popToFirst();
        testsupport::processQueuedEvents();
    }
    QImage scene() {
        QImage image(1600, 1066, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 1066);
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(1, QColor(250, 200, 140));
        p.fillRect(image.rect(), sky);
        p.setBrush(QColor(40, 90, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(-200, 700, 1100, 700));
        p.drawEllipse(QRectF(600, 760, 1300, 700));
        p.setBrush(QColor(255, 240, 180));
        p.drawEllipse(QRectF(1150, 160, 180, 180));
        return image;
    }
    QByteArray sceneJpeg() {
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        scene().save(&b, "JPEG", 90);
        return out;
    }
    QString tag;
    QTemporaryDir dir;
};

TEST_F(MediaRenderTest, ComposerToolsDialogsAndViewer) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    const QString photoPath = dir.filePath(QStringLiteral("scene.jpg"));
    {
        QFile f(photoPath);
        f.open(QIODevice::WriteOnly);
        f.write(sceneJpeg());
    }
    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            tag = QStringLiteral("media_%1_%2_").arg(QString::fromLatin1(language),
                                                      brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                                           : QStringLiteral("light"));
            // A photo with a stroke and a text, the draw tool open.
            open(photo(sceneJpeg(), QStringLiteral("image/jpeg")), QStringLiteral("Вечер у озера"));
            ASSERT_TRUE(settle());
            zuno::PhotoEditController* editor = screen()->editor();
            editor->beginStroke({0.2, 0.3}, QColor::fromRgba(0xFFFFC857), 0.009);
            for (int i = 1; i <= 20; ++i)
                editor->extendStroke({0.2 + i * 0.02, 0.3 + 0.08 * std::sin(i / 3.0)});
            editor->endStroke();
            editor->addText(Qt::white, {0.5, 0.62}, QStringLiteral("Summer evening · Летний вечер"), 0.07);
            ASSERT_TRUE(press(QStringLiteral("toolDraw")));
            shoot(QStringLiteral("composer_draw"));
            ASSERT_TRUE(press(QStringLiteral("toolCrop")));
            ASSERT_TRUE(press(QStringLiteral("aspect4x5")));
            shoot(QStringLiteral("composer_crop"));
            ASSERT_TRUE(press(QStringLiteral("toolText")));
            shoot(QStringLiteral("composer_text_tool"));
            ASSERT_TRUE(press(QStringLiteral("inkSwatchCustom")));
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("customColorLayer")) != nullptr; }));
            shoot(QStringLiteral("color_dialog"));
            closeLayer(QStringLiteral("customColorLayer"));
            screen()->findChild<zuno::PhotoCanvas*>()->onEditText(editor->texts()[0]);
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("photoTextLayer")) != nullptr; }));
            shoot(QStringLiteral("text_dialog"));
            closeLayer(QStringLiteral("photoTextLayer"));
            screen()->requestClose();
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("discardLayer")) != nullptr; }));
            shoot(QStringLiteral("discard"));
            closeLayer(QStringLiteral("discardLayer"));
            closeAll();

            // A video with its middle frame, then its cover sheet.
            zuno::MediaComposerPayload video;
            video.kind = zuno::v1::MESSAGE_KIND_VIDEO;
            video.name = QStringLiteral("holiday.mp4");
            video.mime = QStringLiteral("video/mp4");
            video.path = QStringLiteral("/videos/holiday.mp4");
            open(video);
            ASSERT_TRUE(settle());
            shoot(QStringLiteral("composer_video"));
            ASSERT_TRUE(press(QStringLiteral("composerCover")));
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("coverPickerLayer")) != nullptr; }));
            shoot(QStringLiteral("cover_picker"));
            closeLayer(QStringLiteral("coverPickerLayer"));
            closeAll();

            zuno::MediaComposerPayload doc;
            doc.kind = zuno::v1::MESSAGE_KIND_DOCUMENT;
            doc.name = QStringLiteral("Quarterly report — финансы, второй квартал 2026 года (final version).pdf");
            doc.mime = QStringLiteral("application/pdf");
            doc.size = 2'345'678;
            open(doc);
            ASSERT_TRUE(settle());
            shoot(QStringLiteral("composer_document"));
            closeAll();

            open(photo(tinyGif(), QStringLiteral("image/gif"), QStringLiteral("a.gif")));
            ASSERT_TRUE(settle());
            shoot(QStringLiteral("composer_gif"));
            closeAll();

            auto* viewer = new zuno::MediaViewerRoute(zuno::MediaRef(photoPath), {}, {});
            push(viewer);
            ASSERT_TRUE(testsupport::waitUntil([&] { return viewer->body()->decoded(); }));
            shoot(QStringLiteral("viewer"));
            viewer->body()->zoom(1.25);
            viewer->body()->zoom(1.25);
            shoot(QStringLiteral("viewer_zoomed"));
            closeAll();
        }
    }
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace mediatest
