/*
 * Checks a window's queue of short messages: one is on screen, the others wait, and the task from
 * show() ends with the reason its message closed. The fixture swaps in a manual clock, so a
 * timeout happens when a test advances the time and not by waiting. Messages sent with post() are
 * followed through the host's current text or widget.
 */
#include "kit/snack_bar.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using kit::SnackBarClosedReason;
using kit::SnackBarHost;
using testsupport::runTask;

namespace {

struct SnackBars : ::testing::Test {
    // Declared before the window, so it is destroyed after it and is still in place while the
    // window goes.
    testsupport::ScopedManualClock clock;
    QWidget window;
    SnackBarHost* host = nullptr;
    void SetUp() override {
        window.resize(800, 600);
        window.show();
        host = SnackBarHost::of(&window);
    }
    QLabel* shownText() { return window.findChild<QLabel*>(QStringLiteral("snackBarText")); }
};

} // namespace

TEST_F(SnackBars, OneHostPerWindowFoundFromAnyWidgetInIt) {
    auto* inner = new QWidget(&window);
    EXPECT_EQ(SnackBarHost::of(inner), host);
    QWidget other;
    EXPECT_NE(SnackBarHost::of(&other), host);
}

TEST_F(SnackBars, QueueShowsOneAtATimeInOrder) {
    auto first = host->show(QStringLiteral("first"));
    auto second = host->show(QStringLiteral("second"), {.durationMs = 2000});
    EXPECT_EQ(host->currentText(), QStringLiteral("first"));
    EXPECT_EQ(host->queuedCount(), 1);

    // The first message names no duration and gets 4000 ms: at 3999 it is still there, and one
    // more millisecond closes it.
    clock->advance(3999);
    EXPECT_EQ(host->currentText(), QStringLiteral("first"));
    clock->advance(1);
    EXPECT_EQ(runTask(std::move(first)), SnackBarClosedReason::timeout);
    EXPECT_EQ(host->currentText(), QStringLiteral("second"));

    // The 2000 ms count from the moment the message appears. Counted from show(), they would have
    // run out behind the first one.
    clock->advance(2000);
    EXPECT_EQ(runTask(std::move(second)), SnackBarClosedReason::timeout);
    EXPECT_EQ(host->currentText(), std::nullopt);
}

TEST_F(SnackBars, ActionClosesWithActionAndShowsTheNext) {
    auto withAction = host->show(QStringLiteral("deleted"), {.actionLabel = QStringLiteral("Undo")});
    host->post(QStringLiteral("next"));
    QApplication::processEvents();
    auto* action = window.findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Undo"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(withAction)), SnackBarClosedReason::action);
    EXPECT_EQ(host->currentText(), QStringLiteral("next"));
}

TEST_F(SnackBars, ClearDismissesTheShownOneAndTheQueue) {
    auto a = host->show(QStringLiteral("a"));
    auto b = host->show(QStringLiteral("b"));
    host->clear();
    EXPECT_EQ(runTask(std::move(a)), SnackBarClosedReason::dismissed);
    EXPECT_EQ(runTask(std::move(b)), SnackBarClosedReason::dismissed);
    EXPECT_EQ(host->currentText(), std::nullopt);
    // A timer left behind by a cleared message could later close a newer one.
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(SnackBars, TextIsPlainAndTheBarFloatsAboveTheBottomEdge) {
    host->post(QStringLiteral("<b>[ERROR_CODE_INTERNAL]</b> boom"));
    QApplication::processEvents();
    auto* label = shownText();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    auto* bar = host->currentWidget();
    // QRect::bottom() is the last row inside the bar, so a gap of 16 in a window 600 high gives
    // 600 - 16 - 1 = 583.
    EXPECT_EQ(bar->geometry().bottom(), 600 - 16 - 1);
    EXPECT_LE(bar->width(), 600);
    EXPECT_NEAR(bar->geometry().center().x(), 400, 1);
}

TEST(SnackBarHost, WindowGoingAwayDismissesWhatWaits) {
    testsupport::ScopedManualClock clock;
    auto* window = new QWidget;
    auto* host = SnackBarHost::of(window);
    auto a = host->show(QStringLiteral("a"));
    auto b = host->show(QStringLiteral("b"));
    // The tasks outlive the window, so they have to be completed while it goes; `host` is not used
    // after this.
    delete window;
    EXPECT_EQ(runTask(std::move(a)), SnackBarClosedReason::dismissed);
    EXPECT_EQ(runTask(std::move(b)), SnackBarClosedReason::dismissed);
}
