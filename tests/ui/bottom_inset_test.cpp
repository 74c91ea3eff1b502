/*
 * Opens bottom sheets in a test window and checks their height, width, place, ways of closing and
 * result, then checks the bottom inset helper. A sheet test starts a task that stays pending while
 * the sheet is open, reads the panel's geometry, closes or dismisses the overlay, and at the end
 * runs the task to get its result. The expected numbers rest on the fixture's window being 600
 * high until a test resizes it. Layout has to settle before geometry is read, except where the
 * test is about the very first moment.
 */
#include "ui/bottom_inset.h"

#include "sheet_test_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace zuno;
using testsupport::runTask;
using uitest::Wish;

namespace {

struct Sheets : uitest::WindowFixture {
    // Looks the overlay up again at each call, so a test that resizes or reopens holds no stale
    // pointer. Null means that no sheet is open.
    QWidget* panel() {
        auto* o = overlay(QStringLiteral("appBottomSheet"));
        return o ? o->panel() : nullptr;
    }
};

} // namespace

TEST_F(Sheets, PlainSheetIsCappedAtNineSixteenthsOfTheHeight) {
    // Declared before the task because the builder writes to it by reference.
    QPointer<Wish> tall;
    auto task = showAppBottomSheet<int>(&window, [&] { return tall = new Wish(1000); });
    settle();
    ASSERT_NE(panel(), nullptr);
    // 600 * 0.5625 is 337.5, and the cast cuts it to 337.
    EXPECT_EQ(panel()->height(), int(600 * 0.5625));
    EXPECT_EQ(panel()->geometry().bottom(), window.rect().bottom()); // sits on the bottom edge
    EXPECT_EQ(tall->height(), int(600 * 0.5625));                    // the content is cut, not squeezed out
    kit::closeModal(tall);
    runTask(std::move(task));
}

TEST_F(Sheets, ShortContentMakesAShortSheet) {
    auto task = showAppBottomSheet<int>(&window, [] { return new Wish(120); });
    settle();
    // 120 is under the cap of 337, so the content's own height decides.
    EXPECT_EQ(panel()->height(), 120);
    overlay(QStringLiteral("appBottomSheet"))->dismiss();
    runTask(std::move(task));
}

TEST_F(Sheets, ScrollControlledSheetMayTakeTheWholeHeight) {
    auto task = showAppBottomSheet<int>(&window, [] { return new Wish(1000); }, {.isScrollControlled = true});
    settle();
    // The same wish of 1000 that a plain sheet cuts to 337 gets the full window height here.
    EXPECT_EQ(panel()->height(), 600);
    overlay(QStringLiteral("appBottomSheet"))->dismiss();
    runTask(std::move(task));
}

TEST_F(Sheets, SheetIsAtMost640WideAndCentred) {
    // The window must be wider than 640 for the width limit to show: 1280 leaves 320 free on
    // either side.
    window.resize(1280, 600);
    settle();
    auto task = showAppBottomSheet<int>(&window, [] { return new Wish(100); });
    settle();
    EXPECT_EQ(panel()->width(), 640);
    EXPECT_EQ(panel()->x(), (1280 - 640) / 2);
    overlay(QStringLiteral("appBottomSheet"))->dismiss();
    runTask(std::move(task));
}

TEST_F(Sheets, CapFollowsTheRemainingHeight) {
    QPointer<Wish> tall;
    auto task = showAppBottomSheet<int>(&window, [&] { return tall = new Wish(1000); });
    settle();
    window.resize(800, 400);
    settle();
    // 400 * 0.5625 is exactly 225, down from 337 before the resize, with the sheet still open.
    EXPECT_EQ(panel()->height(), int(400 * 0.5625));
    // QRect::bottom() is top + height - 1, so the last row of a window 400 high is 399.
    EXPECT_EQ(panel()->geometry().bottom(), 399);
    kit::closeModal(tall);
    runTask(std::move(task));
}

TEST_F(Sheets, ResultsOfClosingAndDismissing) {
    {
        QPointer<QPushButton> pick;
        auto task = showAppBottomSheet<QString>(&window, [&] {
            pick = new QPushButton(QStringLiteral("Pick"));
            QObject::connect(pick, &QPushButton::clicked, [&] { kit::closeModal(pick, QStringLiteral("picked")); });
            return pick.data();
        });
        settle();
        QTest::mouseClick(pick, Qt::LeftButton);
        // A value given to closeModal arrives inside the optional; the two dismissals below end
        // the same kind of task with an empty one.
        EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("picked")));
    }
    {
        auto task = showAppBottomSheet<QString>(&window, [] { return new Wish(100); });
        settle();
        // A tap on the barrier above the sheet.
        QTest::mouseClick(overlay(QStringLiteral("appBottomSheet")), Qt::LeftButton, {}, QPoint(400, 50));
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
    }
    {
        auto task = showAppBottomSheet<QString>(&window, [] { return new Wish(100); });
        settle();
        QTest::keyClick(overlay(QStringLiteral("appBottomSheet")), Qt::Key_Escape);
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
    }
}

TEST_F(Sheets, TapInsideTheSheetDoesNotDismiss) {
    auto task = showAppBottomSheet<int>(&window, [] { return new Wish(200); });
    settle();
    auto* o = overlay(QStringLiteral("appBottomSheet"));
    // The click is sent to the overlay itself, so only its position inside the panel's rectangle
    // tells it from a tap on the barrier.
    QTest::mouseClick(o, Qt::LeftButton, {}, o->panel()->geometry().center());
    EXPECT_FALSE(o->isClosed());
    o->dismiss();
    runTask(std::move(task));
}

TEST_F(Sheets, WithoutAnimationsTheSheetIsInPlaceAtOnceAndGoneRightAfterClosing) {
    auto task = showAppBottomSheet<int>(&window, [] { return new Wish(100); });
    // There is no settle() before this: the sheet must already be placed when the call returns, at
    // 600 - 100 = 500.
    QPointer<kit::ModalOverlay> o = overlay(QStringLiteral("appBottomSheet"));
    EXPECT_EQ(o->panel()->y(), 500); // no slide: already at its place
    o->close(5);
    EXPECT_EQ(runTask(std::move(task)), 5);
    // deleteLater() only posts an event, so the overlay is gone once that event has been delivered
    // by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(o.isNull());
}

TEST_F(Sheets, WithAnimationsTheSheetRisesFromBelow) {
    kit::AnimationPolicy::setSource([] { return true; });
    auto task = showAppBottomSheet<int>(&window, [] { return new Wish(100); });
    auto* o = overlay(QStringLiteral("appBottomSheet"));
    // A larger y is lower on the screen; the sheet starts under its resting place at 500.
    EXPECT_GT(o->panel()->y(), 500);
    EXPECT_TRUE(testsupport::waitUntil([&] { return o->panel()->y() == 500; }));
    o->close(1);
    // The result does not wait for the closing slide.
    EXPECT_EQ(runTask(std::move(task)), 1);
}

TEST_F(Sheets, ScrollSheetCapsAt85PercentAndScrollsOnlyBelowTheHeader) {
    QPointer<QLabel> header;
    auto task = showAppScrollSheet<int>(
        &window,
        [] {
            auto* rigid = new Wish(2000);
            // The fixed minimum keeps the scroll area from squeezing the content, so the overflow
            // has to become scroll range.
            rigid->setMinimumHeight(2000);
            return rigid;
        },
        {.header = header = new QLabel(QStringLiteral("Header"))});
    settle();
    EXPECT_EQ(panel()->height(), int(600 * 0.85));
    auto* body = panel()->findChild<AppScrollSheetBody*>();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->scrollArea(), nullptr);
    EXPECT_FALSE(body->scrollArea()->isAncestorOf(header)); // the header stays put
    EXPECT_GT(body->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(header->y(), 0);
    overlay(QStringLiteral("appBottomSheet"))->dismiss();
    runTask(std::move(task));
}

TEST_F(Sheets, ShortScrollSheetShrinkWrapsWithItsBottomPadding) {
    auto task = showAppScrollSheet<int>(&window, [] { return new Wish(100); }, {.maxHeightFactor = 0.5});
    settle();
    // The cap is 600 * 0.5 = 300, so the 112 of content and padding is used as it is.
    EXPECT_EQ(panel()->height(), 100 + 12);
    overlay(QStringLiteral("appBottomSheet"))->dismiss();
    runTask(std::move(task));
}

TEST(BottomInset, AddsNoSystemPaddingOnTheDesktop) {
    QWidget w;
    // The given padding comes back unchanged, and a zero is not raised to some minimum.
    EXPECT_EQ(bottomInset(&w, 24), 24);
    EXPECT_EQ(bottomInset(&w, 0), 0);
}
