// The power saving page over a power saver with a battery the test sets: every
// control writes through at once and is stored; the page follows the battery.
#include "screens/settings/power_page.h"

#include "core/preferences.h"
#include "kit/clamped_label.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_rows.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/render_png.h"

#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;

// Drives the power page by clicks and checks each choice in two places: `saver`, which holds the
// live settings, and reloaded(), which shows what was stored. The battery is a fake that tests set
// by hand.
class PowerPageTest : public settingstest::SettingsFixture {
protected:
    PowerPage* open() { return show(new PowerPage); }
    // Finds hidden widgets too, with no filter on visibility. thresholdShown() depends on that:
    // the threshold block exists in either case and only its visibility changes.
    template <typename T = QWidget>
    T* named(const QString& name) const {
        return nav->findChild<T*>(name);
    }
    kit::RadioRow* mode(const char* key) const { return named<kit::RadioRow>(QStringLiteral("powerMode-") + key); }
    bool thresholdShown() const { return named(QStringLiteral("powerThreshold"))->isVisible(); }
    // What a fresh start reads back.
    PowerSettings reloaded() {
        PowerSaver fresh(std::make_unique<settingstest::FakeBattery>());
        runTask(fresh.load());
        return fresh.settings();
    }
    // Clicks near the left edge at half height and then runs the queued events, so callers can
    // check the page at once.
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, w->height() / 2));
        processQueuedEvents();
    }
};

TEST_F(PowerPageTest, TheThresholdShowsOnlyForTheAutomaticModeAndEveryChoiceIsStored) {
    open();
    EXPECT_TRUE(mode("off")->isChecked());
    EXPECT_FALSE(thresholdShown());
    click(mode("always"));
    EXPECT_EQ(saver->settings().mode, PowerMode::always);
    EXPECT_FALSE(thresholdShown());
    EXPECT_EQ(reloaded().mode, PowerMode::always);

    click(mode("auto"));
    EXPECT_TRUE(thresholdShown());
    EXPECT_EQ(named<QLabel>(QStringLiteral("powerThresholdText"))->text(), QStringLiteral("Battery threshold: 20 %"));
    EXPECT_TRUE(named<kit::Chip>(QStringLiteral("powerThreshold-20"))->isChecked());
    // Only one threshold can be chosen: picking 50 has to clear 20, which the two chip checks
    // below confirm.
    click(named(QStringLiteral("powerThreshold-50")));
    EXPECT_EQ(saver->settings().threshold, 50);
    EXPECT_TRUE(named<kit::Chip>(QStringLiteral("powerThreshold-50"))->isChecked());
    EXPECT_FALSE(named<kit::Chip>(QStringLiteral("powerThreshold-20"))->isChecked());
    // The selected chip again stays selected.
    click(named(QStringLiteral("powerThreshold-50")));
    EXPECT_TRUE(named<kit::Chip>(QStringLiteral("powerThreshold-50"))->isChecked());
    // Read after both changes, so it shows that storing the threshold did not lose the mode.
    const PowerSettings back = reloaded();
    EXPECT_EQ(back.mode, PowerMode::autoByBattery);
    EXPECT_EQ(back.threshold, 50);
    // Choosing the chosen mode again keeps it chosen.
    click(mode("auto"));
    EXPECT_TRUE(mode("auto")->isChecked());
}

TEST_F(PowerPageTest, TheAutomaticModeShowsTheBatteryAndFollowsIt) {
    battery->set(80, true);
    processQueuedEvents();
    open();
    // The charge is already known here, but while another mode is chosen the row explains itself
    // instead of showing the level.
    EXPECT_EQ(mode("auto")->subtitle(), QStringLiteral("Turns on when the charge drops below the threshold"));
    click(mode("auto"));
    EXPECT_EQ(mode("auto")->subtitle(), QStringLiteral("Now: battery 80 %, charging"));
    EXPECT_TRUE(saver->allowsBlur());
    // With the default threshold of 20, a charge of 80 left blur allowed, and 12 without a charger
    // forbids it. Level and charging change together, so this does not tell which of them decides.
    battery->set(12, false);
    // The saver has to take the new level first; only then do the queued events bring it to the
    // page.
    ASSERT_TRUE(testsupport::waitUntil([&] { return saver->batteryLevel() == 12; }));
    processQueuedEvents();
    EXPECT_EQ(mode("auto")->subtitle(), QStringLiteral("Now: battery 12 %, not charging"));
    EXPECT_FALSE(saver->allowsBlur());
}

// Pairs each row's key with the field it should write, as a pointer to member, so one loop covers
// the six switches.
TEST_F(PowerPageTest, EachEffectSwitchWritesItsOwnSetting) {
    open();
    struct Case {
        const char* key;
        bool PowerSettings::*field;
    };
    const Case cases[] = {
        {"gif", &PowerSettings::gifAutoplay},     {"transitions", &PowerSettings::transitions},
        {"menus", &PowerSettings::menuAnimations}, {"blur", &PowerSettings::blur},
        {"motion", &PowerSettings::motion},       {"reactions", &PowerSettings::reactionAnimations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto* row = named<SettingsItem>(QStringLiteral("powerEffect-") + QString::fromLatin1(c.key));
        ASSERT_TRUE(row);
        EXPECT_TRUE(switchOf(row)->isChecked());
        // Read anew each round because the switches stay off: by the "menus" round, gifAutoplay
        // and transitions are already false.
        const PowerSettings before = saver->settings();
        click(row);
        PowerSettings expected = before;
        expected.*c.field = false;
        // Compares the whole settings, so a switch that also changed a neighbouring field would
        // fail here.
        EXPECT_EQ(saver->settings(), expected);
        EXPECT_EQ(reloaded(), expected);
        EXPECT_FALSE(switchOf(row)->isChecked());
    }
    // Without power saving, a switched-off transition is still forbidden.
    EXPECT_EQ(saver->settings().mode, PowerMode::off);
    EXPECT_FALSE(saver->allowsTransitions());
    // A change made elsewhere shows here.
    saver->update([](PowerSettings& s) { s.blur = true; });
    EXPECT_TRUE(switchOf(named<SettingsItem>(QStringLiteral("powerEffect-blur")))->isChecked());
}

TEST_F(PowerPageTest, TheCriticalNoteEndsWithItsColon) {
    open();
    const QString text = named<SettingsNote>(QStringLiteral("powerCriticalNote"))->label()->text();
    EXPECT_TRUE(text.endsWith(QStringLiteral("limitations:"))) << text.toStdString();
}

TEST_F(PowerPageTest, RendersForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    // The automatic mode makes the threshold block part of the pictures.
    saver->update([](PowerSettings& s) { s.mode = PowerMode::autoByBattery; });
    settingstest::forEveryLook([&](const QString& suffix) {
        open();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_power_") + suffix);
        // A second picture from the scrolled end, for the part of the page that may not fit the
        // first.
        settingstest::renderScrolledToEnd(nav.get(), QStringLiteral("settings_power_end_") + suffix);
    });
}

} // namespace
