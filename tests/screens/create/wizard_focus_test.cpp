// A wizard driven from the keyboard alone: every step starts with the focus on
// one of its controls, so typing, Return and Tab go on without a click.
#include "create_wizard_fixture.h"

#include "screens/create/channel_create_wizard.h"

#include <QApplication>
#include <QTest>

namespace createtest {
namespace {

using namespace zuno;

class WizardFocusTest : public WizardFixture {};

TEST_F(WizardFocusTest, EveryStepOfTheChannelWizardStartsWithAFocusedControl) {
    signIn("bob");
    auto* wizard = show(new ChannelCreateWizard(*session, recordOpened()), 1280, 720);
    nav->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav->window()));
    const auto focusOnStep = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->isVisible() && focus->isEnabled() && frame()->isAncestorOf(focus);
    };
    field("channelTitleField")->editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Daily News"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(wizard->step(), 1);
    ASSERT_TRUE(focusOnStep());
    EXPECT_EQ(QApplication::focusWidget(), field("channelAddressField")->editor()) << "the step's field";

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("daily_news"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(wizard->step(), 2);
    ASSERT_TRUE(focusOnStep()) << "the review step has no field: its main button";
    EXPECT_EQ(QApplication::focusWidget(), frame()->primaryButton());

    // Back with the keyboard, and the type step's field takes the focus again.
    QTest::keyClick(frame()->backButton(), Qt::Key_Space);
    ASSERT_EQ(wizard->step(), 1);
    EXPECT_TRUE(focusOnStep());
}

} // namespace
} // namespace createtest
