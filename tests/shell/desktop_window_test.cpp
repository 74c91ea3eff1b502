/*
 * Drives the static DesktopWindow facade against two in-memory fakes, one for the window and one
 * for the channel that captures and restores its placement, and checks stored device choices at
 * the end. Init returns before the first frame; drawing that frame lets the rest run: restore the
 * placement, listen to the window, set the title. Window events then arrive through the registered
 * listeners, and saves wait on a manual clock. Because the facade's state is static, each test
 * resets it and hands it the fakes before init.
 */
#include "shell/desktop_window.h"

#include "core/completer.h"
#include "shell/method_channel.h"
#include "shell/window_control.h"

#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QSignalSpy>
#include <QVariantList>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace zuno;
using testsupport::runTask;

namespace {

// Stands in for the real window: it records what it is told and lets a test raise window events by
// hand. The flags make chosen calls throw, to show that the facade copes with a window that fails.
class FakeWindowControl final : public WindowControl {
public:
    int initCalls = 0;
    bool failInit = false;
    bool failCalls = false; // setTitle, show, focus
    bool fullScreen = false;
    QStringList titles;
    QStringList calls;
    // Not owned. A facade that is reset must take itself out of this list, or the next init would
    // leave two entries and each event would arrive twice.
    std::vector<WindowListener*> listeners;

    // Once completed, the frame stays drawn for the life of this object. A second init on the same
    // window therefore runs straight through, without another call here.
    void drawFirstFrame() { _frame.complete(true); }
    void moved() {
        for (auto* l : listeners)
            l->onWindowMove();
    }
    void resized() {
        for (auto* l : listeners)
            l->onWindowResize();
    }
    void focusIn() {
        for (auto* l : listeners)
            l->onWindowFocus();
    }
    void focusOut() {
        for (auto* l : listeners)
            l->onWindowBlur();
    }

    // The count goes up before the throw, so failed attempts are counted too. As this is a
    // coroutine, the exception reaches the caller when the task is awaited, not at the call.
    QCoro::Task<> ensureInitialized() override {
        ++initCalls;
        if (failInit)
            throw std::runtime_error("no window service");
        co_return;
    }
    QCoro::Task<> firstFrameDrawn() override { co_await _frame.wait(); }
    // An ordinary function, so the exception goes straight into the caller. A failed title is not
    // recorded; the list holds just those that were set.
    void setTitle(const QString& title) override {
        if (failCalls)
            throw std::runtime_error("window gone");
        titles.append(title);
    }
    void show() override {
        if (failCalls)
            throw std::runtime_error("window gone");
        calls.append(QStringLiteral("show"));
    }
    void focus() override { calls.append(QStringLiteral("focus")); }
    void hide() override { calls.append(QStringLiteral("hide")); }
    bool isFullScreen() const override { return fullScreen; }
    void addListener(WindowListener* listener) override { listeners.push_back(listener); }
    void removeListener(WindowListener* listener) override { std::erase(listeners, listener); }

private:
    core::Completer<bool> _frame;
};

// Plays the native side that knows the window's placement. Both replies start as a success with no
// value, so a capture saves nothing until a test supplies a placement.
class FakeGeometryChannel final : public MethodChannel {
public:
    struct Call {
        QString method;
        QVariant argument;
    };
    std::vector<Call> calls;
    ChannelReply captureReply = ChannelReply::ok();
    ChannelReply restoreReply = ChannelReply::ok();

    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant argument) override {
        calls.push_back({method, argument});
        // Any method other than capture gets the restore reply.
        co_return method == QStringLiteral("capture") ? captureReply : restoreReply;
    }
    int count(const QString& method) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.method == method; }));
    }
    // Searches from the newest call back. The pointer goes into the vector, so it is good only
    // until the next call is recorded or the list is cleared.
    const Call* last(const QString& method) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method)
                return &*it;
        return nullptr;
    }
};

// The parameters are doubles, so whole numbers passed in become doubles too: placement("B", 1, 2,
// 3, 4) holds 1.0 to 4.0.
QVariantList placement(QString name, double x, double y, double w, double h) { return {name, x, y, w, h}; }

// Same items and the same kinds: a double must stay a double on its way to the runner.
void expectPlacement(const QVariant& actual, const QVariantList& expected) {
    ASSERT_EQ(actual.typeId(), QMetaType::QVariantList);
    const QVariantList items = actual.toList();
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        // The kinds are compared apart from the values because QVariant compares numbers across
        // kinds: an integer 1 equals a double 1.0.
        EXPECT_EQ(items[i].typeId(), expected[i].typeId());
        EXPECT_EQ(items[i], expected[i]);
    }
}

struct DesktopWindowTest : ::testing::Test {
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    FakeWindowControl window;
    FakeGeometryChannel geometry;

    DesktopWindowTest() {
        DesktopWindow::resetForTests();
        DesktopWindow::setPlatform(&window, &geometry);
    }
    // The facade holds pointers to the two fakes, so it is reset in the body, before the members
    // go.
    ~DesktopWindowTest() override { DesktopWindow::resetForTests(); }

    // The order matters: init does not wait for the frame, and drawing it afterwards runs the part
    // that restores, listens and sets the title.
    void start() {
        runTask(DesktopWindow::init());
        window.drawFirstFrame();
    }
};

} // namespace

// An empty chat name counts as no open chat, so it adds no dash, and a count of 0 adds no prefix.
TEST(DesktopWindowTitle, Shapes) {
    const std::vector<std::tuple<int, std::optional<QString>, QString>> cases = {
        {0, std::nullopt, QStringLiteral("Zuno")},
        {0, QStringLiteral("Family"), QStringLiteral("Zuno — Family")},
        {3, QStringLiteral("Family"), QStringLiteral("(3) Zuno — Family")},
        {12, std::nullopt, QStringLiteral("(12) Zuno")},
        {1, QStringLiteral(""), QStringLiteral("(1) Zuno")},
    };
    for (const auto& [unread, chat, expected] : cases) {
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(desktopWindowTitle(unread, chat), expected);
    }
    // "Zuno " fills positions 0 to 4, so position 5 must be the em dash, U+2014. This catches a
    // hyphen or a wrongly decoded source file, which could spoil both sides of the comparisons
    // above alike.
    EXPECT_EQ(desktopWindowTitle(0, QStringLiteral("x")).at(5), QChar(0x2014));
}

TEST_F(DesktopWindowTest, RestoresTheStoredPlacementAfterTheFirstFrame) {
    // The raw string is JSON, where each backslash is doubled: the stored text decodes to
    // \\.\DISPLAY2, the same name that the ordinary literal below spells with C++ escapes.
    prefs.prefs().setString(DesktopWindow::placementKey,
                            QStringLiteral(R"(["\\\\.\\DISPLAY2",6.666666666666667,46.666666666666664,1000.0,600.0])"));
    runTask(DesktopWindow::init());
    EXPECT_EQ(window.initCalls, 1);
    EXPECT_TRUE(geometry.calls.empty()) << "nothing before the first frame";
    EXPECT_TRUE(window.titles.isEmpty());

    window.drawFirstFrame();
    ASSERT_EQ(geometry.count(QStringLiteral("restore")), 1);
    expectPlacement(geometry.last(QStringLiteral("restore"))->argument,
                    placement(QStringLiteral("\\\\.\\DISPLAY2"), 6.666666666666667, 46.666666666666664, 1000.0, 600.0));
    EXPECT_EQ(window.listeners.size(), 1u);
    EXPECT_EQ(window.titles, QStringList{QStringLiteral("Zuno")});

    runTask(DesktopWindow::init()); // once only
    EXPECT_EQ(window.initCalls, 1);
}

// Older placements are four separate strings and carry no display name. A restore needs one whole
// pair, x with y or width with height; then each missing value gets its own default, 10 for a
// coordinate and 1280 by 720 for the size. An x of "left" is missing, so x becomes 10 while y
// keeps its 200, and the whole size pair allows the restore.
TEST_F(DesktopWindowTest, PlacementsOfOlderVersions) {
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> stored;
        std::optional<QVariantList> restored;
    };
    const QString x = DesktopWindow::oldXKey, y = DesktopWindow::oldYKey, w = DesktopWindow::oldWidthKey,
                  h = DesktopWindow::oldHeightKey;
    const std::vector<Case> cases = {
        {"x and y", {{x, "100"}, {y, "200"}}, placement("", 100.0, 200.0, 1280.0, 720.0)},
        {"width only", {{w, "900"}}, std::nullopt},
        {"x only", {{x, "100"}}, std::nullopt},
        {"width and height", {{w, "900"}, {h, "700"}}, placement("", 10.0, 10.0, 900.0, 700.0)},
        {"floating-point numbers", {{x, "-12.5"}, {y, "7.25"}, {w, "1000.5"}, {h, "600"}},
         placement("", -12.5, 7.25, 1000.5, 600.0)},
        {"unreadable numbers count as missing", {{x, "left"}, {y, "200"}, {w, "900"}, {h, "700"}},
         placement("", 10.0, 200.0, 900.0, 700.0)},
        {"the new key wins", {{DesktopWindow::placementKey, R"(["A",1.0,2.0,3.0,4.0])"}, {x, "100"}, {y, "200"}},
         placement("A", 1.0, 2.0, 3.0, 4.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty preferences; a key left by an earlier case could complete a
        // pair or, as the new key does, win over the old ones.
        for (const QString& key : prefs.prefs().keys())
            prefs.prefs().remove(key);
        for (const auto& [key, value] : c.stored)
            prefs.prefs().setString(key, value);
        // Init does its work once until a reset, so without this the later cases would restore
        // nothing. The reset drops the platform as well, hence the line after it.
        DesktopWindow::resetForTests();
        DesktopWindow::setPlatform(&window, &geometry);
        geometry.calls.clear();
        start();
        if (c.restored) {
            ASSERT_EQ(geometry.count(QStringLiteral("restore")), 1);
            expectPlacement(geometry.last(QStringLiteral("restore"))->argument, *c.restored);
        } else {
            EXPECT_EQ(geometry.count(QStringLiteral("restore")), 0);
        }
    }
    // Only read, never written or removed.
    EXPECT_EQ(prefs.prefs().getString(x), QStringLiteral("100"));
}

TEST_F(DesktopWindowTest, RestoreFailuresAreIgnored) {
    // The JSON breaks off in the middle. The start must still go on to register its listener and
    // set the title.
    prefs.prefs().setString(DesktopWindow::placementKey, QStringLiteral("[\"A\", 1.0,"));
    start();
    EXPECT_EQ(geometry.count(QStringLiteral("restore")), 0) << "unreadable JSON sends nothing";
    EXPECT_EQ(window.listeners.size(), 1u);
    EXPECT_EQ(window.titles, QStringList{QStringLiteral("Zuno")});

    DesktopWindow::resetForTests();
    DesktopWindow::setPlatform(&window, &geometry);
    prefs.prefs().setString(DesktopWindow::placementKey, QStringLiteral(R"(["A",1,2,3,4])"));
    geometry.restoreReply = ChannelReply::failure(QStringLiteral("geometry"), QStringLiteral("Invalid window bounds"));
    // The frame was already drawn in the first half, so init alone reaches the restore.
    runTask(DesktopWindow::init());
    EXPECT_EQ(geometry.count(QStringLiteral("restore")), 1) << "sent unchanged; the runner judges it";
    EXPECT_EQ(window.listeners.size(), 1u);
    // The list was not cleared, so it holds one title from each of the two starts.
    EXPECT_EQ(window.titles.size(), 2);
}

TEST_F(DesktopWindowTest, MovesAndResizesAreSavedOnce600MsAfterTheLastOne) {
    window.moved(); // before the first frame nobody listens
    start();
    // This is longer than the 600 ms delay, so a save set off by the early move would have shown.
    clock->advance(1000);
    EXPECT_EQ(geometry.count(QStringLiteral("capture")), 0);

    geometry.captureReply = ChannelReply::ok(placement(QStringLiteral("\\\\.\\DISPLAY1"), 6.666666666666667, 10.0, 1000.0, 600.0));
    // The moves come at 0, 100, 200, 300 and 400 ms and the loop ends at 500. Each one restarts
    // the delay, so the save is due at 1000: the next 499 ms reach 999 with nothing sent, and one
    // more sends it. A delay counted from the first move would have fired at 600.
    for (int i = 0; i < 5; ++i) {
        window.moved();
        clock->advance(100);
    }
    clock->advance(499);
    EXPECT_EQ(geometry.count(QStringLiteral("capture")), 0);
    clock->advance(1);
    EXPECT_EQ(geometry.count(QStringLiteral("capture")), 1);
    EXPECT_EQ(prefs.prefs().getString(DesktopWindow::placementKey),
              QStringLiteral(R"(["\\\\.\\DISPLAY1",6.666666666666667,10.0,1000.0,600.0])"));

    // A resize takes the same delayed path as a move, and the delay can be started again after a
    // save.
    window.resized();
    clock->advance(600);
    EXPECT_EQ(geometry.count(QStringLiteral("capture")), 2);
}

TEST_F(DesktopWindowTest, SavedPlacementComesBackWithItsDoubles) {
    start();
    // A zero, a negative whole number and a non-ASCII name are the values most easily changed by a
    // trip through JSON: 0.0 and -20.0 must not come back as integers.
    geometry.captureReply = ChannelReply::ok(placement(QStringLiteral("Écran"), 0.0, -20.0, 1000.0, 600.0));
    runTask(DesktopWindow::saveGeometryNow());

    // The reset clears the facade but not the preferences, so the second start reads what was just
    // saved. The first start found nothing stored, which is why one restore is expected in all.
    DesktopWindow::resetForTests();
    DesktopWindow::setPlatform(&window, &geometry);
    start();
    ASSERT_EQ(geometry.count(QStringLiteral("restore")), 1);
    expectPlacement(geometry.last(QStringLiteral("restore"))->argument,
                    placement(QStringLiteral("Écran"), 0.0, -20.0, 1000.0, 600.0));
}

TEST_F(DesktopWindowTest, MaximisedMinimisedOrFullScreenNeverOverwrite) {
    const QString stored = QStringLiteral(R"(["A",1.0,2.0,3.0,4.0])");
    prefs.prefs().setString(DesktopWindow::placementKey, stored);
    start();

    geometry.captureReply = ChannelReply::ok(); // null: minimised or maximised
    runTask(DesktopWindow::saveGeometryNow());
    geometry.captureReply = ChannelReply::notImplemented();
    runTask(DesktopWindow::saveGeometryNow());
    EXPECT_EQ(geometry.count(QStringLiteral("capture")), 2);

    window.fullScreen = true;
    // A valid placement is on offer here, so the stored one would be replaced if full screen were
    // not checked before the channel is asked.
    geometry.captureReply = ChannelReply::ok(placement("B", 1, 2, 3, 4));
    runTask(DesktopWindow::saveGeometryNow());
    EXPECT_EQ(geometry.count(QStringLiteral("capture")), 2) << "not even asked";
    EXPECT_EQ(prefs.prefs().getString(DesktopWindow::placementKey), stored);
}

TEST_F(DesktopWindowTest, TitleFollowsUnreadAndOpenChat) {
    DesktopWindow::setUnread(3); // before init: kept, not applied
    EXPECT_TRUE(window.titles.isEmpty());
    start();
    DesktopWindow::setOpenChat(QStringLiteral("Family"));
    DesktopWindow::setUnread(3);
    DesktopWindow::setUnread(0);
    DesktopWindow::setOpenChat(QStringLiteral(""));
    DesktopWindow::setOpenChat(std::nullopt);
    // The window is told only when the text changes. The start gives "(3) Zuno" from the kept
    // count and the chat adds its name; the repeated 3 sends nothing. Zero drops the prefix, the
    // empty name drops the chat, and nullopt leaves the same text, so four titles come out.
    EXPECT_EQ(window.titles, (QStringList{QStringLiteral("(3) Zuno"), QStringLiteral("(3) Zuno — Family"),
                                          QStringLiteral("Zuno — Family"), QStringLiteral("Zuno")}));

    window.failCalls = true;
    DesktopWindow::setUnread(5); // a failing window is ignored
    // Show throws before focus is reached, so this attempt leaves no entry and the expected list
    // holds the second attempt alone.
    runTask(DesktopWindow::showAndFocus());
    window.failCalls = false;
    runTask(DesktopWindow::showAndFocus());
    EXPECT_EQ(window.calls, (QStringList{QStringLiteral("show"), QStringLiteral("focus")}));
    DesktopWindow::setUnread(6);
    EXPECT_EQ(window.titles.last(), QStringLiteral("(6) Zuno"));
}

TEST_F(DesktopWindowTest, FocusNotifiesOnlyChanges) {
    start();
    EXPECT_TRUE(DesktopWindow::focused().value());
    // Focus starts as true, so the first focusIn is no change. Then focusOut gives false, its
    // repeat is silent and the last focusIn gives true: two signals from four events.
    QSignalSpy spy(&DesktopWindow::focused(), &WindowFocus::changed);
    window.focusIn();
    window.focusOut();
    window.focusOut();
    window.focusIn();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toBool(), false);
    EXPECT_EQ(spy[1][0].toBool(), true);
    EXPECT_TRUE(DesktopWindow::focused().value());
}

TEST_F(DesktopWindowTest, FailedInitIsLoggedAndTriedAgain) {
    testsupport::LogCapture logs;
    window.failInit = true;
    runTask(DesktopWindow::init());
    EXPECT_TRUE(logs.all().contains(QStringLiteral("zuno.shell: DesktopWindow.init failed: no window service")))
        << logs.all().toStdString();
    // The failed init must not leave a start waiting for the frame, or drawing it now would send a
    // restore.
    window.drawFirstFrame();
    EXPECT_TRUE(geometry.calls.empty());

    window.failInit = false;
    runTask(DesktopWindow::init());
    // A failed attempt does not use up the single init, so the second call asks the window again.
    EXPECT_EQ(window.initCalls, 2);
    EXPECT_EQ(window.listeners.size(), 1u);
}

TEST(DesktopWindowWithoutPlatform, EveryOperationDoesNothing) {
    testsupport::ScopedPreferences prefs;
    // The reset leaves the facade with no platform, as setPlatform is not called after it; focus
    // then reads as true.
    DesktopWindow::resetForTests();
    runTask(DesktopWindow::init());
    runTask(DesktopWindow::saveGeometryNow());
    runTask(DesktopWindow::showAndFocus());
    DesktopWindow::setUnread(2);
    DesktopWindow::setOpenChat(QStringLiteral("Family"));
    EXPECT_TRUE(DesktopWindow::focused().value());
    EXPECT_FALSE(prefs.prefs().contains(DesktopWindow::placementKey));
}

TEST(DesktopCapturePrefs, StoredDevices) {
    testsupport::ScopedPreferences prefs;
    EXPECT_EQ(runTask(DesktopCapturePrefs::micDevice()), std::nullopt);
    EXPECT_EQ(runTask(DesktopCapturePrefs::cameraDevice()), std::nullopt);
    prefs.prefs().setString(DesktopCapturePrefs::micKey, QStringLiteral("mic-7"));
    // An empty string can be stored under the key, so the reader has to treat it like a missing
    // one.
    prefs.prefs().setString(DesktopCapturePrefs::cameraKey, QStringLiteral(""));
    EXPECT_EQ(runTask(DesktopCapturePrefs::micDevice()), QStringLiteral("mic-7"));
    EXPECT_EQ(runTask(DesktopCapturePrefs::cameraDevice()), std::nullopt) << "an empty id is no device";
}

TEST(DesktopCapturePrefs, AChoiceIsStoredAndAnnouncedAndAnEmptyOneGoesBackToTheDefault) {
    testsupport::ScopedPreferences prefs;
    QStringList seen;
    // The callback reads the stored value, not an argument, so it shows that the preference is
    // written before the change is announced. The second entry is empty because the key is already
    // gone by then.
    DesktopCapturePrefs::changed = [&] { seen << DesktopCapturePrefs::storedDevice(DesktopCapturePrefs::micKey); };
    EXPECT_TRUE(DesktopCapturePrefs::setDevice(DesktopCapturePrefs::micKey, QStringLiteral("alsa_input.usb")));
    EXPECT_EQ(runTask(DesktopCapturePrefs::micDevice()), QStringLiteral("alsa_input.usb"));
    EXPECT_TRUE(DesktopCapturePrefs::setDevice(DesktopCapturePrefs::micKey, {}));
    EXPECT_EQ(runTask(DesktopCapturePrefs::micDevice()), std::nullopt);
    EXPECT_FALSE(prefs.prefs().contains(DesktopCapturePrefs::micKey));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("alsa_input.usb"), QString()}));
    // The callback is static and refers to a local list, so it has to be cleared before the list
    // goes.
    DesktopCapturePrefs::changed = nullptr;
}
