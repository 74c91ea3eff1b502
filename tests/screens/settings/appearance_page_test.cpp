// The appearance page writes every control straight to the controllers and
// shows what they hold; sliders preview live and store once at release.
#include "appearance_fixture.h"

#include "kit/toggles.h"
#include "screens/compose/poll_create_widgets.h"
#include "screens/settings/appearance_dialogs.h"
#include "screens/settings/chat_background_editor.h"
#include "screens/settings/color_swatch.h"
#include "ui/settings_kit.h"

#include "support/scoped_locale.h"

#include <QSignalSpy>

namespace appearancetest {
namespace {

using zuno::AppearanceController;
using zuno::AppearanceSettings;
using zuno::ColorSwatch;
using zuno::PollSwitchRow;

class AppearancePageTest : public AppearanceFixture {
protected:
    std::vector<bool> accentMarks() const {
        std::vector<bool> marks;
        for (int i = 0; i < 6; ++i)
            marks.push_back(find<ColorSwatch>(QStringLiteral("appearanceAccent%1").arg(i))->marked());
        marks.push_back(find<ColorSwatch>(QStringLiteral("appearanceCustomAccent"))->marked());
        return marks;
    }
    void flip(const QString& row) {
        auto* r = find<PollSwitchRow>(row);
        ASSERT_TRUE(r) << row.toStdString();
        r->toggle()->click();
        testsupport::processQueuedEvents();
    }
    std::optional<QString> storedText() const {
        return prefs.reopen()->getString(AppearanceController::key);
    }
};

TEST_F(AppearancePageTest, AccentPresetsAndTheCustomColourMarkOnlyThemselves) {
    show();
    EXPECT_EQ(accentMarks(), (std::vector<bool>{true, false, false, false, false, false, false}));
    ASSERT_TRUE(press(QStringLiteral("appearanceAccent3")));
    EXPECT_EQ(look.accent().rgba(), 0xFFF09A4Bu);
    EXPECT_EQ(accentMarks(), (std::vector<bool>{false, false, false, true, false, false, false}));
    EXPECT_TRUE(storedText()) << "a tap is stored at once";

    // The picker starts at the accent; moving the hue gives a colour that is no preset.
    ASSERT_TRUE(press(QStringLiteral("appearanceCustomAccent")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("colorPickerDialog")) != nullptr; }));
    auto* hue = find<kit::Slider>(QStringLiteral("colorPickerHue"));
    ASSERT_TRUE(hue);
    hue->setValue(555); // about 200°
    ASSERT_TRUE(press(QStringLiteral("colorPickerApply")));
    testsupport::processQueuedEvents();
    const QColor custom = look.accent();
    EXPECT_NEAR(custom.hslHueF() * 360, 200, 1);
    EXPECT_EQ(custom.alpha(), 255);
    EXPECT_EQ(accentMarks(), (std::vector<bool>{false, false, false, false, false, false, true}));
    EXPECT_EQ(find<ColorSwatch>(QStringLiteral("appearanceCustomAccent"))->color().rgba(), custom.rgba());

    // Cancelling changes nothing.
    ASSERT_TRUE(press(QStringLiteral("appearanceCustomAccent")));
    find<kit::Slider>(QStringLiteral("colorPickerHue"))->setValue(0);
    ASSERT_TRUE(answer(QStringLiteral("colorPickerDialog"), QStringLiteral("colorPickerCancel")));
    EXPECT_EQ(look.accent().rgba(), custom.rgba());
}

TEST_F(AppearancePageTest, ApplyWithoutMovingKeepsAColourOutsideTheSliderRanges) {
    show();
    // The own-bubble start 0xFFEFFDDE is lighter than the lightness slider goes.
    ASSERT_TRUE(press(QStringLiteral("appearanceOwnBubblePick")));
    ASSERT_TRUE(answer(QStringLiteral("colorPickerDialog"), QStringLiteral("colorPickerApply")));
    ASSERT_TRUE(look.settings().ownBubble);
    const QColor own = *look.settings().ownBubble;
    EXPECT_NEAR(own.lightnessF(), QColor::fromRgba(0xFFEFFDDEu).lightnessF(), 0.01);
    auto* swatch = find<ColorSwatch>(QStringLiteral("appearanceOwnBubbleSwatch"));
    ASSERT_TRUE(swatch) << "a set colour shows its swatch";
    EXPECT_TRUE(swatch->marked());
    // One tap on it returns to the brand colour, without asking.
    QTest::mouseClick(swatch, Qt::LeftButton);
    testsupport::processQueuedEvents();
    EXPECT_FALSE(look.settings().ownBubble);
    EXPECT_FALSE(find<ColorSwatch>(QStringLiteral("appearanceOwnBubbleSwatch")));
}

TEST_F(AppearancePageTest, TheScheduleShowsItsTimesOnlyWhileOn) {
    show();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("appearanceFrom")));
    flip(QStringLiteral("appearanceSchedule"));
    EXPECT_TRUE(theme.scheduleOn());
    EXPECT_EQ(text(QStringLiteral("appearanceFromTime")), QStringLiteral("22:00"));
    EXPECT_EQ(text(QStringLiteral("appearanceToTime")), QStringLiteral("07:00"));

    // A picked start keeps the end; a cancelled pick changes nothing.
    page->pickScheduleTime(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("timePickerDialog")) != nullptr; }));
    ASSERT_TRUE(press(QStringLiteral("timePickerHoursUp")));
    ASSERT_TRUE(press(QStringLiteral("timePickerMinutesDown")));
    ASSERT_TRUE(press(QStringLiteral("timePickerDone")));
    EXPECT_EQ(theme.fromMinutes(), 23 * 60 + 59);
    EXPECT_EQ(theme.toMinutes(), 420);
    EXPECT_EQ(text(QStringLiteral("appearanceFromTime")), QStringLiteral("23:59"));
    page->pickScheduleTime(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("timePickerDialog")) != nullptr; }));
    ASSERT_TRUE(press(QStringLiteral("timePickerHoursDown")));
    ASSERT_TRUE(press(QStringLiteral("timePickerCancel")));
    EXPECT_EQ(theme.toMinutes(), 420);

    flip(QStringLiteral("appearanceSchedule"));
    EXPECT_FALSE(theme.scheduleOn());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("appearanceFrom")));
    EXPECT_EQ(theme.fromMinutes(), 23 * 60 + 59) << "turning it off keeps the times";
}

TEST_F(AppearancePageTest, SlidersPreviewLiveAndStoreOnceAtTheEnd) {
    show();
    auto* radius = find<kit::Slider>(QStringLiteral("appearanceRadius"));
    ASSERT_TRUE(radius);
    EXPECT_EQ(text(QStringLiteral("appearanceRadiusText")), QStringLiteral("16"));
    QStringList shown;
    bool storedDuringDrag = false;
    drag(radius, 10, [&](int) {
        shown << text(QStringLiteral("appearanceRadiusText"));
        storedDuringDrag = storedDuringDrag || prefs.prefs().contains(AppearanceController::key);
    });
    EXPECT_FALSE(storedDuringDrag) << "a drag notifies only";
    EXPECT_EQ(shown, (QStringList{QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"),
                             QStringLiteral("24")}));
    EXPECT_EQ(look.settings().bubbleRadius, 26);
    EXPECT_EQ(text(QStringLiteral("appearanceRadiusText")), QStringLiteral("26"));
    ASSERT_TRUE(storedText()) << "stored once at the release";
    AppearanceController again;
    zuno::AppearanceController::setInstance(&again);
    testsupport::runTask(again.load());
    EXPECT_EQ(again.settings().bubbleRadius, 26);
    zuno::AppearanceController::setInstance(&look);

    // Whole steps: 6 to 26 by 2, 85 % to 130 % by 5.
    auto* scale = find<kit::Slider>(QStringLiteral("appearanceScale"));
    drag(radius, 0);
    EXPECT_EQ(text(QStringLiteral("appearanceRadiusText")), QStringLiteral("6"));
    drag(scale, 0);
    EXPECT_EQ(text(QStringLiteral("appearanceScaleText")), QStringLiteral("85 %"));
    drag(scale, 9);
    EXPECT_EQ(text(QStringLiteral("appearanceScaleText")), QStringLiteral("130 %"));
    EXPECT_DOUBLE_EQ(look.settings().chatTextScale, 1.3);
    // The keyboard steps are stored at once too.
    scale->setFocus();
    QTest::keyClick(scale, Qt::Key_Left);
    AppearanceController reread;
    testsupport::runTask(reread.load());
    EXPECT_NEAR(reread.settings().chatTextScale, 1.25, 1e-9);
}

TEST_F(AppearancePageTest, SwitchesWriteTheirSettingsAndTheAnimationsFlag) {
    show();
    flip(QStringLiteral("appearanceGrouping"));
    EXPECT_TRUE(look.settings().groupMessages);
    flip(QStringLiteral("appearanceAnimations"));
    EXPECT_FALSE(look.settings().uiAnimations);
    EXPECT_FALSE(zuno::PowerSaver::interfaceAnimations());
    EXPECT_FALSE(zuno::PowerSaver::I().allowsMenuAnimations());
    flip(QStringLiteral("appearanceAnimations"));
    EXPECT_TRUE(zuno::PowerSaver::interfaceAnimations());
}

TEST_F(AppearancePageTest, TheEditorSetsTheDefaultBackground) {
    show();
    ASSERT_TRUE(press(QStringLiteral("chatBgType_gradient")));
    EXPECT_EQ(look.settings().bg.type, zuno::ChatBackgroundType::gradient);
    ASSERT_TRUE(press(QStringLiteral("chatBgGradEndSwatch5")));
    EXPECT_EQ(look.settings().bg.color2.rgba(), 0xFF202B38u);
    EXPECT_TRUE(find<ColorSwatch>(QStringLiteral("chatBgGradEndSwatch5"))->marked());
    EXPECT_TRUE(find<ColorSwatch>(QStringLiteral("chatBgGradStartSwatch0"))->marked()) << "the default colour 1";
    // Solid shows one swatch row; colour 2 waits for a switch back.
    ASSERT_TRUE(press(QStringLiteral("chatBgType_solid")));
    EXPECT_TRUE(find<ColorSwatch>(QStringLiteral("chatBgSolidSwatch0")));
    EXPECT_FALSE(find<ColorSwatch>(QStringLiteral("chatBgGradEndSwatch0")));
    EXPECT_EQ(look.settings().bg.color2.rgba(), 0xFF202B38u);
    ASSERT_TRUE(press(QStringLiteral("chatBgType_gradient")));
    EXPECT_TRUE(find<ColorSwatch>(QStringLiteral("chatBgGradEndSwatch5"))->marked());

    // The dimming slider: live while dragged, stored at the release.
    auto* dim = find<kit::Slider>(QStringLiteral("chatBgDim"));
    ASSERT_TRUE(dim);
    prefs.prefs().remove(AppearanceController::key);
    bool stored = false;
    drag(dim, 7, [&](int) { stored = stored || prefs.prefs().contains(AppearanceController::key); });
    EXPECT_FALSE(stored);
    EXPECT_NEAR(look.settings().bg.dim, 0.35, 1e-9);
    EXPECT_EQ(text(QStringLiteral("chatBgDimLabel")), zuno::L::bgDim(0.35));
    EXPECT_TRUE(text(QStringLiteral("chatBgDimLabel")).contains(u"35"));
    EXPECT_TRUE(storedText());
    drag(dim, 14);
    EXPECT_NEAR(look.settings().bg.dim, 0.7, 1e-9) << "the slider ends at 0.7";
}

TEST_F(AppearancePageTest, ResetReturnsThemeAndAppearanceToDefaults) {
    theme.setSchedule(true, 1380, 360);
    theme.set(zuno::ThemeMode::dark);
    look.update([](AppearanceSettings& s) {
        s.accent = QColor(Qt::red);
        s.chatBgs[4] = s.bg;
        s.bubbleRadius = 8;
    });
    show();
    ASSERT_TRUE(find<QWidget>(QStringLiteral("appearanceFrom")));
    page->confirmReset();
    ASSERT_TRUE(answer(QStringLiteral("appearanceResetDialog"), QStringLiteral("confirmDialogCancel")));
    EXPECT_EQ(look.settings().bubbleRadius, 8);
    page->confirmReset();
    ASSERT_TRUE(answer(QStringLiteral("appearanceResetDialog"), QStringLiteral("confirmDialogConfirm")));
    EXPECT_EQ(theme.mode(), zuno::ThemeMode::system);
    EXPECT_FALSE(theme.scheduleOn());
    EXPECT_TRUE(look.settings().chatBgs.empty());
    EXPECT_EQ(look.accent().rgba(), 0xFF3390ECu);
    EXPECT_EQ(look.settings().bubbleRadius, 16);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("appearanceFrom")));
    EXPECT_TRUE(find<ColorSwatch>(QStringLiteral("appearanceAccent0"))->marked());
}

TEST_F(AppearancePageTest, ALanguageSwitchRewritesThePage) {
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    show();
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Оформление"));
    {
        testsupport::ScopedLocale en(QStringLiteral("en"));
        testsupport::processQueuedEvents();
        EXPECT_EQ(page->appBar()->title(), QStringLiteral("Appearance"));
        EXPECT_EQ(find<PollSwitchRow>(QStringLiteral("appearanceGrouping"))->title(), zuno::L::groupMessages());
        EXPECT_EQ(find<PollSwitchRow>(QStringLiteral("appearanceGrouping"))->title(), QStringLiteral("Group messages"));
    }
}

TEST(AppearanceTimes, HoursAndMinutes) {
    EXPECT_EQ(zuno::hoursMinutesText(1320), QStringLiteral("22:00"));
    EXPECT_EQ(zuno::hoursMinutesText(420), QStringLiteral("07:00"));
    EXPECT_EQ(zuno::hoursMinutesText(0), QStringLiteral("00:00"));
    EXPECT_EQ(zuno::hoursMinutesText(1439), QStringLiteral("23:59"));
}

} // namespace
} // namespace appearancetest
