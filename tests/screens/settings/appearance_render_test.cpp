// Pictures of the appearance page, its dialogs and a chat in a changed look,
// for a person to look at (ZUNO_RENDER_DIR): light and dark, Russian and
// English, both window sizes.
#include "appearance_fixture.h"

#include "screens/conversation/chat_screen_fixture.h"
#include "screens/settings/chat_background_editor.h"
#include "support/render_png.h"
#include "ui/chat_background_painter.h"
#include "support/scoped_locale.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace appearancetest {
namespace {

using zuno::AppearanceSettings;
using zuno::ChatBackground;
using zuno::ChatBackgroundType;

// Renders the appearance page, its dialogs and a chat with changed settings to PNG files, and
// skips the tests when ZUNO_RENDER_DIR is unset or empty. The page tests change settings through
// the look controller, then hand a drawing callback to forEachLook, which runs it for four pairs
// of theme and language and passes a suffix for the file name. The chat test, in the second
// namespace, has its own fixture and loops but borrows darkName for its names. Settings must be
// changed before the theme is built, because the theme takes its accent from the controller at
// that moment.
QString darkName(kit::Brightness b) { return b == kit::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"); }

// A picture with something to recognise under blur and dimming.
QString samplePicture(const QString& dir) {
    QImage img(1200, 800, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1200, 800);
    g.setColorAt(0, QColor(0x2b, 0x6c, 0x8f));
    g.setColorAt(1, QColor(0xf0, 0xb2, 0x6a));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 255, 255, 160));
    p.setPen(Qt::NoPen);
    // Twelve circles step right by 95 and cycle through three rows: i = 0 lies at (100, 200) and i
    // = 11 at (1145, 560). With a radius of 40 the last one ends at x = 1185, inside the 1200 wide
    // picture.
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPointF(100 + i * 95, 200 + (i % 3) * 180), 40, 40);
    // The painter has to finish with the image before it is written out.
    p.end();
    const QString path = dir + QStringLiteral("/sample.jpg");
    img.save(path);
    return path;
}

class AppearanceRenderTest : public AppearanceFixture {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests of this class need no
    // check of their own.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
            GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
        // Parks the pointer at a far point, so that a control which happens to lie under it is not
        // drawn in its hover state.
        QCursor::setPos(QPoint(4000, 4000));
    }
    // Calls shoot with light_en, light_ru, dark_en and dark_ru, in that order. The dark theme
    // stays applied after the last call. An ASSERT that fails inside shoot leaves that one call,
    // and the loop goes on with the next look.
    void forEachLook(const std::function<void(const QString&)>& shoot) {
        for (const auto b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, look.accent(), false));
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                // The locale object lives for one round, and the queued events run before the shot
                // so that widgets can react to the new theme and language.
                testsupport::ScopedLocale locale(lang);
                testsupport::processQueuedEvents();
                shoot(darkName(b) + u'_' + lang);
            }
        }
    }
    // The page at both sizes, then its whole length in slices of one window each.
    void shootPage(const QString& name) {
        forEachLook([&](const QString& suffix) {
            testsupport::renderPngSizes(nav.get(), name + u'_' + suffix);
            // These slices begin below the top of the page, since the call above has already drawn
            // the unscrolled view.
            for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                nav->resize(size);
                // The scroll range depends on the new size, so the layout has to settle before the
                // bar is read.
                testsupport::processQueuedEvents();
                auto* list = page->findChild<QScrollArea*>(QStringLiteral("appearanceList"));
                QScrollBar* bar = list->verticalScrollBar();
                // Stops at the end of the list or after five slices. With a viewport of 600 and a
                // maximum of 1000 the bar goes 0, 560, 1000, which gives part1 and part2; setValue
                // clamps the last step to the maximum.
                for (int i = 1; bar->value() < bar->maximum() && i < 6; ++i) {
                    // A step is 40 pixels shorter than the viewport, so neighbouring slices
                    // overlap and a row cut at one edge can be seen whole in the next.
                    bar->setValue(bar->value() + list->viewport()->height() - 40);
                    testsupport::processQueuedEvents();
                    // A name comes out as, for example,
                    // appearance_default_light_en_1280x720_part1.
                    testsupport::renderPng(nav.get(),
                                           QStringLiteral("%1_%2_%3x%4_part%5")
                                               .arg(name, suffix)
                                               .arg(size.width())
                                               .arg(size.height())
                                               .arg(i),
                                           size.width(), size.height());
                }
                // Back to the top, or the loop for the next size would start where this one ended
                // and miss the upper part.
                bar->setValue(0);
            }
        });
    }
};

TEST_F(AppearanceRenderTest, ThePageWithDefaultsAndWithChoices) {
    show();
    shootPage(QStringLiteral("appearance_default"));

    theme.setSchedule(true);
    // Lives until the end of the test, because the settings keep the path of the picture inside
    // it.
    QTemporaryDir dir;
    const QString picture = samplePicture(dir.path());
    look.update([&](AppearanceSettings& s) {
        s.accent = QColor::fromRgba(0xFFC2185Bu);
        s.ownBubble = QColor::fromRgba(0xFF6A4C93u);
        s.bubbleRadius = 22;
        s.chatTextScale = 1.15;
        s.groupMessages = true;
        s.bg.type = ChatBackgroundType::image;
        s.bg.imagePath = picture;
        s.bg.blur = true;
        s.bg.dim = 0.2;
    });
    // The picture loads in the background; waiting here keeps the loading state out of the shots.
    testsupport::waitUntil([&] { return !page->findChild<zuno::ChatBackgroundEditor*>()->previewPainter().pictureLoading(); });
    shootPage(QStringLiteral("appearance_custom"));

    // Touches the type and the two colours and leaves the other fields of s alone.
    look.update([](AppearanceSettings& s) {
        s.bg.type = ChatBackgroundType::gradient;
        s.bg.color1 = QColor::fromRgba(0xFFFDF2E3u);
        s.bg.color2 = QColor::fromRgba(0xFF202B38u);
    });
    // Draws the editor by itself at 560 × 560 rather than the page around it.
    forEachLook([&](const QString& suffix) {
        testsupport::renderPng(page->findChild<zuno::ChatBackgroundEditor*>(), u"editor_gradient_"_qs + suffix, 560, 560);
    });
}

// Opens the three dialogs one after another in the same look. Each is cancelled before the next is
// opened, so they don't pile up in a picture, and cancelling the reset keeps it from being
// confirmed between looks.
TEST_F(AppearanceRenderTest, TheDialogs) {
    show();
    forEachLook([&](const QString& suffix) {
        page->pickCustomAccent();
        // The dialog appears some time after the call, so the test waits for it before drawing.
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("colorPickerDialog")) != nullptr; }));
        testsupport::renderPngSizes(nav.get(), u"color_picker_"_qs + suffix);
        ASSERT_TRUE(press(QStringLiteral("colorPickerCancel")));
        page->pickScheduleTime(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("timePickerDialog")) != nullptr; }));
        testsupport::renderPngSizes(nav.get(), u"time_picker_"_qs + suffix);
        ASSERT_TRUE(press(QStringLiteral("timePickerCancel")));
        page->confirmReset();
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("appearanceResetDialog")) != nullptr; }));
        testsupport::renderPngSizes(nav.get(), u"reset_dialog_"_qs + suffix);
        ASSERT_TRUE(press(QStringLiteral("confirmDialogCancel")));
    });
}

} // namespace
} // namespace appearancetest

namespace chatscreentest {
namespace {

// Puts its own appearance controller in place as the shared instance for the length of a test, so
// that the chat screen is drawn with the settings the test writes to look.
class ChangedLookRender : public ChatScreenFixture {
protected:
    // Members are built before this body runs, so look is complete when its address is handed out.
    ChangedLookRender() { zuno::AppearanceController::setInstance(&look); }
    ~ChangedLookRender() override {
        // The screen goes first, while the controller is still registered; then the pointer is
        // cleared, and after this body look itself is destroyed.
        close();
        zuno::AppearanceController::setInstance(nullptr);
    }
    // Declared before look, so the scoped home exists when the controller is created and outlives
    // it.
    testsupport::ScopedHome home;
    zuno::AppearanceController look;
};

TEST_F(ChangedLookRender, AChatInAnotherAccentBackgroundAndBubble) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    const qint64 chat = service.addChat(zuno::v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const QStringList lines = {u"Привет! Как дела?"_qs, u"Отлично, собираюсь в поход на выходных"_qs,
                               u"Куда едете?"_qs, u"На Селигер, на три дня. Поедешь с нами?"_qs,
                               u"Звучит здорово, но надо отпроситься"_qs};
    // Even lines come from bob and odd ones from ann, so bob has three messages and ann two.
    // Moving the clock after a post gives the messages different times.
    for (int i = 0; i < lines.size(); ++i) {
        service.postMessage(chat, i % 2 ? ann : bob, lines[i]);
        clock->advance(60'000);
    }
    signInAnn(chat, 5);
    struct Variant {
        QString name;
        std::function<void(zuno::AppearanceSettings&)> set;
    };
    // The variants run in this order on one controller, so the second starts from what the first
    // has set.
    const std::vector<Variant> variants = {
        {u"gradient"_qs, [](zuno::AppearanceSettings& s) {
             s.accent = QColor::fromRgba(0xFF8B6CE7u);
             s.bg.type = zuno::ChatBackgroundType::gradient;
             s.bg.color1 = QColor::fromRgba(0xFFE8E4F3u);
             s.bg.color2 = QColor::fromRgba(0xFF202B38u);
             s.ownBubble = QColor::fromRgba(0xFF6A4C93u);
             s.bubbleRadius = 24;
             s.chatTextScale = 1.15;
         }},
        {u"solid_dim"_qs, [](zuno::AppearanceSettings& s) {
             s.accent = QColor::fromRgba(0xFFF09A4Bu);
             s.bg.type = zuno::ChatBackgroundType::solid;
             s.bg.color1 = QColor::fromRgba(0xFFE3F2E8u);
             s.bg.dim = 0.3;
             // Clears the bubble colour left by the gradient variant; without it this look would
             // keep that colour.
             s.ownBubble.reset();
             s.bubbleRadius = 6;
             s.chatTextScale = 0.9;
             s.groupMessages = true;
         }},
    };
    for (const Variant& v : variants) {
        // The look is set before the chat is opened, and the accent is read again for the themes
        // below.
        look.update(v.set);
        open(chat, {1280, 720});
        settle();
        // Two variants in two themes and two languages give eight calls to renderPngSizes, with
        // names such as chat_look_solid_dim_dark_ru.
        for (const auto b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, look.accent(), false));
            for (const QString& lang : {u"en"_qs, u"ru"_qs}) {
                testsupport::ScopedLocale locale(lang);
                testsupport::processQueuedEvents();
                testsupport::renderPngSizes(window.get(),
                                            QStringLiteral("chat_look_%1_%2_%3").arg(v.name, appearancetest::darkName(b), lang));
            }
        }
    }
}

} // namespace
} // namespace chatscreentest
