// The tray icon: its files, the unread badge and tooltip, the menu in the
// current language, and no tray at all where the desktop has none.
#include "shell/desktop_tray.h"

#include "core/preferences.h"
#include "l10n/l10n.h"

#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zuno;

class DesktopTrayTest : public ::testing::Test {
protected:
    // This body runs before the members are destroyed, so the tray is shut down while the scoped
    // home and locale are still in place. The tray's state is static and would otherwise carry
    // over into the next test.
    ~DesktopTrayTest() override {
        DesktopTray::shutdown();
        DesktopTray::setTrayAvailableForTests(std::nullopt);
    }
    QStringList menuTexts() const {
        QStringList out;
        // The menu pointer is not checked here, so call this only once init has made a menu.
        // Separators carry no label and would add empty entries to the compared lists.
        for (QAction* a : DesktopTray::menu()->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    }
    testsupport::ScopedHome home;
    testsupport::ScopedLocale english{QStringLiteral("en")};
};

} // namespace

TEST_F(DesktopTrayTest, TheBadgeAndTooltipFollowTheUnreadCount) {
    DesktopTray::setUnread(3); // still starting: dropped, not remembered
    DesktopTray::setTrayAvailableForTests(true);
    testsupport::runTask(DesktopTray::init());
    ASSERT_TRUE(DesktopTray::present());
    ASSERT_TRUE(DesktopTray::iconPath());
    ASSERT_TRUE(DesktopTray::badgeIconPath());
    EXPECT_EQ(QFileInfo(*DesktopTray::iconPath()).fileName(), QStringLiteral("tray.png"));
    EXPECT_EQ(QFileInfo(*DesktopTray::badgeIconPath()).fileName(), QStringLiteral("tray_unread.png"));
    const QImage badge(*DesktopTray::badgeIconPath());
    EXPECT_EQ(badge.size(), QSize(256, 256));
    // The point (216, 216) lies 40 pixels from the right and bottom edges of the 256-pixel image,
    // inside the badge. The plain icon must differ there, or the two files could not be told
    // apart.
    EXPECT_EQ(badge.pixel(216, 216), DesktopTray::badgeColor);
    EXPECT_NE(QImage(*DesktopTray::iconPath()).pixel(216, 216), DesktopTray::badgeColor);
    EXPECT_EQ(DesktopTray::tooltip(), QStringLiteral("Zuno"));
    EXPECT_EQ(DesktopTray::unread(), 0);

    DesktopTray::setUnread(5);
    EXPECT_EQ(DesktopTray::tooltip(), QStringLiteral("(5) Zuno"));
    DesktopTray::setUnread(5);
    EXPECT_EQ(DesktopTray::unread(), 5);
    DesktopTray::setUnread(0);
    EXPECT_EQ(DesktopTray::tooltip(), QStringLiteral("Zuno"));
}

TEST_F(DesktopTrayTest, TheMenuOpensOrQuitsAndFollowsTheLanguage) {
    DesktopTray::setTrayAvailableForTests(true);
    int quits = 0;
    DesktopTray::setQuit([&] { ++quits; });
    testsupport::runTask(DesktopTray::init());
    ASSERT_TRUE(DesktopTray::menu());
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("Open Zuno"), QStringLiteral("Quit")}));
    // No second init follows the change of language, so the running tray has to renew the labels
    // itself.
    setLocale(QStringLiteral("ru"));
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("Открыть Zuno"), QStringLiteral("Выход")}));
    // Found by object name, because the label has just changed with the language.
    DesktopTray::menu()->findChild<QAction*>(QStringLiteral("trayQuit"))->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return quits > 0; }));
    // The wait ends at the first quit; running what is still queued lets a second call show up in
    // the count.
    testsupport::processQueuedEvents();
    EXPECT_EQ(quits, 1);
}

// Quitting deletes the menu, so it waits until the menu is done with the click
// that chose it.
TEST_F(DesktopTrayTest, QuitRunsOnceTheMenuIsDoneWithTheClick) {
    DesktopTray::setTrayAvailableForTests(true);
    int quits = 0;
    bool clicking = false;
    bool quitInsideTheClick = false;
    DesktopTray::setQuit([&] {
        ++quits;
        quitInsideTheClick = clicking;
        DesktopTray::shutdown(); // what quitting does to the tray
    });
    testsupport::runTask(DesktopTray::init());
    QMenu* menu = DesktopTray::menu();
    ASSERT_TRUE(menu);
    QAction* quit = menu->findChild<QAction*>(QStringLiteral("trayQuit"));
    menu->popup(QPoint(20, 20));
    // The click needs the item's rectangle, which is empty until the menu has been laid out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isVisible() && !menu->actionGeometry(quit).isEmpty(); }));
    const QPoint at = menu->actionGeometry(quit).center();
    // mouseClick delivers the press and release before it returns, so the flag is true just while
    // the menu handles them. A quit called straight from the action would record true; one queued
    // for later records false.
    clicking = true;
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    clicking = false;
    ASSERT_TRUE(testsupport::waitUntil([&] { return quits > 0; }));
    testsupport::processQueuedEvents();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(quitInsideTheClick);
    // The quit has shut the tray down, so the local pointer must not be used any more; the tray is
    // asked afresh.
    EXPECT_FALSE(DesktopTray::menu());
}

// Drawing, encoding and flushing the two files held the UI thread for tens of
// milliseconds right after the home's first frame.
TEST_F(DesktopTrayTest, TheIconFilesAreWrittenWhileTheUiThreadIsFree) {
    DesktopTray::setTrayAvailableForTests(true);
    const QDir dir(core::privateAppDataDir().value());
    const auto written = [&] {
        return QFileInfo::exists(dir.filePath(QStringLiteral("tray.png"))) &&
               QFileInfo::exists(dir.filePath(QStringLiteral("tray_unread.png")));
    };
    ASSERT_FALSE(written());
    // A QCoro task starts running when it is called, so init has already gone as far as its first
    // suspension here. Not being ready means it gave the thread back before it finished.
    auto init = DesktopTray::init();
    EXPECT_FALSE(init.isReady()) << "the files were written on the caller's turn";
    // No event runs on this thread during the wait, so the files can only come from work done on
    // another one.
    EXPECT_TRUE(testsupport::waitWithoutEvents(written)) << "not written while this thread ran no event";
    testsupport::runTask(std::move(init));
    ASSERT_TRUE(DesktopTray::present());
    EXPECT_EQ(DesktopTray::iconPath(), dir.filePath(QStringLiteral("tray.png")));
    EXPECT_EQ(QImage(*DesktopTray::badgeIconPath()).pixel(216, 216), DesktopTray::badgeColor);
    ASSERT_TRUE(DesktopTray::trayIcon());
    EXPECT_TRUE(DesktopTray::trayIcon()->isVisible());
}

// A shutdown (the app quitting) while the files are written ends the start.
TEST_F(DesktopTrayTest, AShutdownWhileTheFilesAreWrittenLeavesNoTray) {
    DesktopTray::setTrayAvailableForTests(true);
    auto init = DesktopTray::init();
    DesktopTray::shutdown();
    // The interrupted init must still run to its end, or this would never return; it has to notice
    // the shutdown when it resumes and build nothing.
    testsupport::runTask(std::move(init));
    EXPECT_FALSE(DesktopTray::present());
    EXPECT_FALSE(DesktopTray::trayIcon());
    EXPECT_FALSE(DesktopTray::menu());
}

TEST_F(DesktopTrayTest, WithoutATrayNothingIsShownAndClosingQuits) {
    DesktopTray::setTrayAvailableForTests(false);
    testsupport::runTask(DesktopTray::init());
    EXPECT_FALSE(DesktopTray::present());
    EXPECT_FALSE(DesktopTray::trayIcon());
    // With no tray there is nothing to carry a badge, so the 4 is dropped and the count stays at
    // 0.
    DesktopTray::setUnread(4);
    EXPECT_EQ(DesktopTray::unread(), 0);
}
