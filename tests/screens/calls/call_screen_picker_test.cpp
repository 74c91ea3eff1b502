// The screen picker before a share: its rows, what a choice gives the engine,
// a dismissed or overtaken picker, and its pictures (with ZUNO_RENDER_DIR set).
#include "call_sheets_fixture.h"

#include "kit/overlay.h"
#include "screens/calls/call_screen_picker.h"

#include "support/render_png.h"

#include <QApplication>
#include <QTest>

namespace callsheetstest {
namespace {

using testsupport::waitUntil;

// The picker is a coroutine, so open starts it and returns while it still waits for an answer. The
// tests then act on its rows or on the call, and read the outcome from the shared Pick.
class CallScreenPickerTest : public CallSheetsFixture {
protected:
    // Two monitors side by side, the primary one on the right.
    const std::vector<ShareableScreen> twoScreens{{u"HDMI-1"_qs, QRect(1920, 0, 2560, 1440), true},
                                                  {u"eDP-1"_qs, QRect(0, 0, 1920, 1080), false}};

    // done is kept apart from chosen because an empty chosen is also a real answer: the picker was
    // dismissed.
    struct Pick {
        bool done = false;
        std::optional<QString> chosen;
    };
    std::shared_ptr<Pick> open(std::vector<ShareableScreen> screens) {
        auto pick = std::make_shared<Pick>();
        // The lambda is a temporary that dies at the end of this statement, while the coroutine
        // lives on. So it captures nothing and takes all it needs as parameters, which are kept in
        // the coroutine's frame; the shared pointer keeps the Pick alive there.
        [](std::shared_ptr<Pick> pick, QPointer<QWidget> over, CallService& calls,
           std::vector<ShareableScreen> screens) -> QCoro::Task<> {
            auto picking = pickScreenToShare(over, calls, std::move(screens));
            pick->chosen = co_await std::move(picking);
            pick->done = true;
        }(pick, screen, *calls, std::move(screens));
        // EXPECT and not ASSERT, since a failed ASSERT returns no value and does not compile in a
        // function that has to return one.
        EXPECT_TRUE(waitUntil([&] { return overlay(u"callScreenPicker"_qs) != nullptr; }));
        settle();
        return pick;
    }
    void tap(const QString& name) {
        auto* row = find<QWidget>(name);
        ASSERT_TRUE(row) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle();
    }
    // The names are probed in this fixed order, so the list tells which rows exist, not how they
    // are laid out.
    QStringList rows() const {
        QStringList out;
        for (const char* name : {"callShareDesktop", "callShareScreen0", "callShareScreen1"})
            if (find<QWidget>(QString::fromLatin1(name)))
                out << QString::fromLatin1(name);
        return out;
    }
};

TEST_F(CallScreenPickerTest, EachRowGivesItsRegionAndTheDesktopRowTheWholeDisplay) {
    openScreen();
    goActive();
    struct Case {
        QString row;
        QString id;
    };
    // A region is written as x,y,width,height in the desktop's coordinates, so the right-hand
    // monitor starts at 1920. The desktop row gives a string that is present but empty.
    const std::vector<Case> cases{{u"callShareScreen0"_qs, u"1920,0,2560,1440"_qs},
                                  {u"callShareScreen1"_qs, u"0,0,1920,1080"_qs},
                                  {u"callShareDesktop"_qs, QString()}};
    for (const Case& c : cases) {
        auto pick = open(twoScreens);
        EXPECT_EQ(rows(), (QStringList{u"callShareDesktop"_qs, u"callShareScreen0"_qs, u"callShareScreen1"_qs}));
        EXPECT_TRUE(showsText(u"HDMI-1 · 2560 × 1440 · primary"_qs));
        tap(c.row);
        ASSERT_TRUE(waitUntil([&] { return pick->done; })) << c.row.toStdString();
        // An empty optional does not equal an empty string, so a dismissed picker cannot pass for
        // the choice of the whole display.
        EXPECT_EQ(pick->chosen, c.id) << c.row.toStdString();
        // open waits for an overlay of this name; without this wait the next pass could be content
        // with the picker that is just closing.
        ASSERT_TRUE(waitUntil([&] { return overlay(u"callScreenPicker"_qs) == nullptr; }));
    }
}

TEST_F(CallScreenPickerTest, OneMonitorHasNoDesktopRowAndEscapeOrTheCallsEndGiveNone) {
    openScreen();
    goActive();
    // A lone monitor is told by its size alone: the system's name for it is no word of the user's language.
    auto pick = open({{u"screen"_qs, QRect(0, 0, 1280, 800), true}});
    EXPECT_EQ(rows(), QStringList{u"callShareScreen0"_qs});
    EXPECT_TRUE(showsText(u"1280 × 800"_qs));
    EXPECT_FALSE(showsText(u"screen · 1280 × 800"_qs));
    // With no focused widget in the application the key goes to the navigator, so the test does
    // not depend on the window being active.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return pick->done; }));
    EXPECT_FALSE(pick->chosen);

    ASSERT_TRUE(waitUntil([&] { return overlay(u"callScreenPicker"_qs) == nullptr; }));
    pick = open(twoScreens);
    // Nobody answers this picker. The end of the call has to finish the waiting coroutine, and
    // with the same empty result as Escape.
    calls->hangUp();
    settle();
    ASSERT_TRUE(waitUntil([&] { return pick->done; })) << "the picker closes with the call";
    EXPECT_FALSE(pick->chosen);
    EXPECT_TRUE(waitUntil([&] { return overlay(u"callScreenPicker"_qs) == nullptr; }));
}

TEST_F(CallScreenPickerTest, InstalledItAsksOverTheCallScreenBeforeEveryShare) {
    openScreen();
    screen->setObjectName(u"callScreen"_qs);
    goActive();
    installScreenPicker(*calls);
    // With the picker installed, this request stops at the overlay; the backend is asked only
    // after a row has been chosen.
    calls->media().setVideoSource(VideoSource::screen);
    ASSERT_TRUE(waitUntil([&] { return overlay(u"callScreenPicker"_qs) != nullptr; }));
    settle();
    EXPECT_EQ(backend->pickerShown, 0) << "nothing is captured before the choice";
    tap(u"callShareScreen0"_qs);
    ASSERT_TRUE(waitUntil([&] { return backend->pickerShown == 1; }));
    // The installed picker lists the monitors of the machine the test runs on, so the expected
    // region is computed from the first of them and not written out. Row 0 is that same monitor.
    const std::vector<ShareableScreen> screens = shareableScreens();
    ASSERT_FALSE(screens.empty());
    const QRect r = screens.front().pixels;
    EXPECT_EQ(backend->screenAsked, rtc::screenRegionId(r.x(), r.y(), r.width(), r.height()));
    // A chosen row does not yet start the share: the backend's own request still has to be granted
    // before the engine reports sharing.
    backend->answerPicker(true);
    settle();
    EXPECT_TRUE(calls->media().screenSharing());
}

TEST_F(CallScreenPickerTest, Pictures) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    openScreen();
    goActive();
    for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the picker opens, so its rows are built in this language. Two
            // brightnesses and two languages give four names, from call_screen_picker_light_en to
            // call_screen_picker_dark_ru.
            zuno::setLocale(lang);
            settle();
            auto pick = open(twoScreens);
            testsupport::renderPngSizes(nav.get(), u"call_screen_picker_%1_%2"_qs.arg(
                                                       b == kit::Brightness::dark ? u"dark"_qs : u"light"_qs, lang));
            // Rendering in several sizes may leave the navigator at another one, so the next pass
            // starts again from this size.
            nav->resize(1280, 720);
            // Closes this picker, so the next pass builds a new one under its own theme and
            // language.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return pick->done; }));
            settle();
        }
    }
}

} // namespace
} // namespace callsheetstest
