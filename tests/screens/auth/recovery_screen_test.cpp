/*
 * Puts a RecoveryScreen on a navigator above a plain line edit and checks that both back controls
 * return to that line edit with its text unchanged. The tests run once per brightness: SetUp
 * applies that theme before the navigator is shown, and TearDown puts the light theme back because
 * the theme is not part of the fixture. Each loop pass builds its own screen and leaves it before
 * the next pass starts, so a pass begins with the line edit current.
 */
#include "screens/auth/recovery_screen.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include "support/print_to.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

struct RecoveryScreenTest : ::testing::TestWithParam<kit::Brightness> {
    kit::Navigator nav;
    QLineEdit* login = new QLineEdit; // stands in for the sign-in form below
    QPointer<RecoveryScreen> screen;
    void SetUp() override {
        kit::applyTheme(kit::buildTheme(GetParam(), QColor(kit::colors::defaultAccent), false));
        nav.resize(1280, 720);
        nav.setRoot(login);
        nav.show();
        login->setText(QStringLiteral("anna@example.com"));
    }
    void TearDown() override {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    }
    QString suffix() const { return GetParam() == kit::Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"); }
};

} // namespace

TEST_P(RecoveryScreenTest, ExplainsAndBothWaysBackLeadToTheSignInForm) {
    // The names are object names of two widgets on the same screen. A fresh screen is needed per
    // pass, because the click ends the previous one.
    for (const char* way : {"appBarBack", "recoveryBack"}) {
        SCOPED_TRACE(way);
        screen = new RecoveryScreen;
        auto pushed = nav.push<std::any>(screen);
        QApplication::processEvents();
        EXPECT_EQ(screen->appBar()->title(), L::recoveryTitle());
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("recoveryHeading"))->text(), L::recoveryHeading());
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("recoveryBody"))->text(), L::recoveryBody());
        auto* back = screen->findChild<QWidget*>(QString::fromLatin1(way));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isVisible());
        testsupport::renderPng(&nav, QStringLiteral("recovery_") + suffix());

        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_TRUE(nav.isCurrent(login));
        // Going back completes the pushed task without a value. Nothing is chosen on this screen,
        // so a caller that waits for it must cope with an empty result.
        EXPECT_EQ(testsupport::runTask(std::move(pushed)), std::nullopt);
        EXPECT_EQ(login->text(), QStringLiteral("anna@example.com"));
    }
}

// For looking at (ZUNO_RENDER_DIR=…): both languages and window sizes, the
// keyboard focus on the back arrow and on the button.
TEST_P(RecoveryScreenTest, RendersInBothLanguagesAndSizes) {
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        screen = new RecoveryScreen;
        nav.pushDetached(screen);
        QApplication::processEvents();
        const QString name = suffix() + QLatin1Char('_') + QString::fromLatin1(language);
        auto* back = screen->findChild<QWidget*>(QStringLiteral("recoveryBack"));
        back->setFocus(Qt::TabFocusReason);
        testsupport::renderPngSizes(&nav, QStringLiteral("recovery_focus_button_") + name);
        // Tab from the button has to reach the app bar arrow. The Return key below goes to
        // whatever holds the focus, so it tests the arrow only if this step worked.
        QTest::keyClick(back, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), screen->findChild<QWidget*>(QStringLiteral("appBarBack")));
        testsupport::renderPngSizes(&nav, QStringLiteral("recovery_focus_arrow_") + name);
        // Return on the arrow goes back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(nav.isCurrent(login));
        QApplication::processEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(Brightness, RecoveryScreenTest, ::testing::Values(kit::Brightness::light, kit::Brightness::dark));
