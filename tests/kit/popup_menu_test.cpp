// The popup menu of values: it opens under its anchor with the end edges lined
// up, answers with the chosen entry's value or nothing, and a disabled entry
// can be neither clicked nor reached with the arrows.
#include "kit/action_menu.h"

#include "kit/animations.h"
#include "kit/focus_marks.h"

#include "support/open_popup.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace kit;

namespace {

using testsupport::openPopupMenu;

using Answer = std::optional<std::optional<QString>>; // unset until the menu has answered

// The coroutine holds its own share of `out`, so the target outlives whoever started it. A
// dismissed menu still sets the outer optional, with an empty inner one, which is how "no choice"
// differs from "no answer yet".
QCoro::Task<> keep(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Answer> out) {
    *out = co_await std::move(task);
}

struct PopupMenu : ::testing::Test {
    QWidget window;
    QPushButton* anchor = nullptr;
    std::shared_ptr<Answer> result = std::make_shared<Answer>();
    // Keeps the started coroutine for as long as the test needs it; its answer is read from
    // `result`, not from here.
    std::optional<QCoro::Task<>> running;

    void SetUp() override {
        // The animation source is set for the entire process, so TearDown passes an empty one;
        // otherwise this lambda would stay in force for later tests.
        AnimationPolicy::setSource([] { return false; });
        window.resize(800, 600);
        anchor = new QPushButton(QStringLiteral("Open"), &window);
        // The right edge is at 700 + 40 = 740. Entries are 200 wide, so lining up the end edges
        // makes them start at 540, well left of the button.
        anchor->setGeometry(700, 10, 40, 40);
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // A failed test can leave its menu open, and the next test's openPopupMenu() could then
        // find the wrong one.
        if (QWidget* p = openPopupMenu())
            p->hide();
        QApplication::processEvents();
        AnimationPolicy::setSource({});
    }
    static std::vector<PopupMenuEntry> entries() {
        std::vector<PopupMenuEntry> out;
        for (const char* value : {"first", "off", "last"}) {
            auto* content = new QLabel(QString::fromLatin1(value));
            content->setFixedSize(200, 40);
            out.push_back({.value = QString::fromLatin1(value),
                           .content = content,
                           .enabled = QLatin1String(value) != QLatin1String("off"),
                           .objectName = QStringLiteral("entry-") + QString::fromLatin1(value)});
        }
        return out;
    }
    QWidget* open() {
        // emplace replaces the task of an earlier open() in the same test, so that menu should
        // have answered first.
        running.emplace(keep(showPopupMenu(anchor, entries()), result));
        QApplication::processEvents();
        return openPopupMenu();
    }
    QAbstractButton* entry(QWidget* popup, const char* value) {
        return popup->findChild<QAbstractButton*>(QStringLiteral("entry-") + QString::fromLatin1(value));
    }
};

TEST_F(PopupMenu, OpensUnderTheAnchorWithTheEndEdgesLinedUp) {
    QWidget* popup = open();
    ASSERT_NE(popup, nullptr);
    const QRect first = QRect(entry(popup, "first")->mapToGlobal(QPoint(0, 0)), entry(popup, "first")->size());
    // Width and height give the point just past the last pixel, while QRect::right() is the last
    // pixel itself. That is why 1 is added to first.right() below.
    const QPoint anchorBottomRight = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    EXPECT_GE(first.top(), anchorBottomRight.y()) << "below the button";
    EXPECT_NEAR(first.right() + 1, anchorBottomRight.x(), 1) << "ends where the button ends";
    EXPECT_EQ(entry(popup, "first")->width(), entry(popup, "last")->width()) << "one width for all";
}

TEST_F(PopupMenu, AnswersWithTheClickedValueAndNothingWhenDismissed) {
    QWidget* popup = open();
    ASSERT_NE(popup, nullptr);
    // A disabled entry cannot be chosen.
    QTest::mouseClick(entry(popup, "off"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseClick(entry(popup, "last"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->has_value(); }));
    // The first star opens the shared pointer and the second the outer optional, which leaves the
    // menu's own optional to compare.
    EXPECT_EQ(**result, std::optional<QString>(QStringLiteral("last")));
    EXPECT_EQ(openPopupMenu(), nullptr);

    // Without the reset, the next wait would end at once on the old answer "last".
    result->reset();
    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, std::nullopt);
}

TEST_F(PopupMenu, ArrowsSkipTheDisabledEntryAndEnterChooses) {
    // The keyboard opens it: the first entry takes the focus.
    FocusMarks::I();
    // FocusMarks is asked for before the key press, so that it exists when the Tab arrives.
    QTest::keyClick(anchor, Qt::Key_Tab);
    ASSERT_TRUE(FocusMarks::I().keyboardDriven());
    QWidget* popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), entry(popup, "first"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), entry(popup, "last"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, std::optional<QString>(QStringLiteral("last")));
}

} // namespace
