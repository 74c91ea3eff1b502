/*
 * Drives a theme controller against scoped preferences and a clock moved by hand, checking what it
 * reports, what it stores and when it notifies. Each controller comes from the fixture's load, so
 * a preference must be written before the load that is to see it. The time of day can change
 * later: the effective mode has to follow the clock without a reload.
 */
#include "models/theme_controller.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::runTask;

namespace {

struct ThemeControllerTest : ::testing::Test {
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;

    std::unique_ptr<ThemeController> load() { return runTask(ThemeController::load()); }
    // Takes local wall time and converts it to UTC for the clock, so the period tests hold in
    // whatever zone they run.
    void at(int hour, int minute) {
        clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(hour, minute), Qt::LocalTime).toUTC());
    }
};

} // namespace

TEST_F(ThemeControllerTest, DefaultsWhenNothingIsStored) {
    auto c = load();
    EXPECT_EQ(c->mode(), ThemeMode::system);
    EXPECT_FALSE(c->scheduleOn());
    // Bounds are minutes after midnight: 1320 is 22:00 and 420 is 07:00.
    EXPECT_EQ(c->fromMinutes(), 1320);
    EXPECT_EQ(c->toMinutes(), 420);
    EXPECT_FALSE(c->tickerRunning());
}

TEST_F(ThemeControllerTest, StoredModeNames) {
    // The capitalised and empty names expect system, which is also the default, so these rows
    // don't show whether a name matched or fell back.
    const std::vector<std::pair<QString, ThemeMode>> cases = {
        {QStringLiteral("light"), ThemeMode::light},
        {QStringLiteral("dark"), ThemeMode::dark},
        {QStringLiteral("system"), ThemeMode::system},
        {QStringLiteral("System"), ThemeMode::system},
        {QStringLiteral(""), ThemeMode::system},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        prefs.prefs().setString(ThemeController::modeKey, stored);
        EXPECT_EQ(load()->mode(), expected);
    }
    prefs.prefs().setInt(ThemeController::modeKey, 3); // another shape
    EXPECT_EQ(load()->mode(), ThemeMode::system);
}

TEST_F(ThemeControllerTest, StoredSchedules) {
    struct Case {
        QString stored;
        bool on;
        int from, to;
    };
    // A wrong number of parts discards the whole value, while a bad bound falls back alone:
    // "true;60;-1" keeps 60 and takes 420. 1439, the last minute of a day, is accepted and 1500 is
    // not.
    const std::vector<Case> cases = {
        {QStringLiteral("true;1320;420"), true, 1320, 420},
        {QStringLiteral("true;1320"), false, 1320, 420},
        {QStringLiteral("true;1500;420"), true, 1320, 420},
        {QStringLiteral("true;60;-1"), true, 60, 420},
        {QStringLiteral("false;100;200"), false, 100, 200},
        {QStringLiteral("yes;100;200"), false, 100, 200},
        {QStringLiteral("true;x;1439"), true, 1320, 1439},
        {QStringLiteral("true;1;2;3"), false, 1320, 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        prefs.prefs().setString(ThemeController::scheduleKey, c.stored);
        auto loaded = load();
        EXPECT_EQ(loaded->scheduleOn(), c.on);
        EXPECT_EQ(loaded->fromMinutes(), c.from);
        EXPECT_EQ(loaded->toMinutes(), c.to);
        // Loading alone has to start the ticker; no setter is called here.
        EXPECT_EQ(loaded->tickerRunning(), c.on);
    }
}

TEST_F(ThemeControllerTest, ScheduleAcrossMidnight) {
    auto c = load();
    c->set(ThemeMode::light);
    // The start is later than the end, so the period wraps. The start belongs to it and the end
    // does not: 1320 and 419 are dark, 420 is light again.
    c->setSchedule(true, 1320, 420);
    const std::vector<std::tuple<int, int, ThemeMode>> cases = {
        {21, 59, ThemeMode::light}, {22, 0, ThemeMode::dark}, {3, 0, ThemeMode::dark},
        {6, 59, ThemeMode::dark},   {7, 0, ThemeMode::light}, {12, 0, ThemeMode::light},
    };
    for (const auto& [h, m, expected] : cases) {
        SCOPED_TRACE(h * 60 + m);
        at(h, m);
        EXPECT_EQ(c->effectiveMode(), expected);
    }
}

TEST_F(ThemeControllerTest, ScheduleWithinADayAndEmptyPeriod) {
    auto c = load();
    c->setSchedule(true, 600, 720); // 10:00 to 12:00
    at(9, 59);
    EXPECT_EQ(c->effectiveMode(), ThemeMode::system);
    at(10, 0);
    EXPECT_EQ(c->effectiveMode(), ThemeMode::dark);
    at(12, 0);
    EXPECT_EQ(c->effectiveMode(), ThemeMode::system);

    // Equal bounds mean no period at all, not a whole day, even at 10:00, the bound itself.
    c->setSchedule(true, 600, 600);
    for (int h : {0, 10, 23}) {
        at(h, 0);
        EXPECT_EQ(c->effectiveMode(), ThemeMode::system);
    }
}

TEST_F(ThemeControllerTest, ChosenDarkStaysDarkOutsideThePeriod) {
    auto c = load();
    // The schedule only adds dark; at 12:00, outside the period, the chosen mode applies, and that
    // is dark too.
    c->set(ThemeMode::dark);
    c->setSchedule(true, 1320, 420);
    at(12, 0);
    EXPECT_EQ(c->effectiveMode(), ThemeMode::dark);
}

TEST_F(ThemeControllerTest, ChangesNotifyAndPersist) {
    auto c = load();
    int notified = 0;
    QObject::connect(c.get(), &ThemeController::changed, [&] { ++notified; });
    c->set(ThemeMode::dark);
    // The end is left out, and the stored text below still ends in 420.
    c->setSchedule(true, 1380);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(prefs.prefs().getString(ThemeController::modeKey), QStringLiteral("dark"));
    EXPECT_EQ(prefs.prefs().getString(ThemeController::scheduleKey), QStringLiteral("true;1380;420"));

    auto reopened = load();
    EXPECT_EQ(reopened->mode(), ThemeMode::dark);
    EXPECT_TRUE(reopened->scheduleOn());
    EXPECT_EQ(reopened->fromMinutes(), 1380);
}

TEST_F(ThemeControllerTest, TickerNotifiesEveryMinuteOnlyWhileScheduled) {
    auto c = load();
    int notified = 0;
    QObject::connect(c.get(), &ThemeController::changed, [&] { ++notified; });
    c->setSchedule(true);
    c->setSchedule(true); // keeps the running ticker
    // Drops the notifications of the setters. 180,000 ms then hold three one-minute ticks; a
    // second ticker would make it six.
    notified = 0;
    clock->advance(180'000);
    EXPECT_EQ(notified, 3);
    c->setSchedule(false);
    notified = 0;
    clock->advance(180'000);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(c->tickerRunning());
}

TEST_F(ThemeControllerTest, ResetKeepsTheStoredBounds) {
    auto c = load();
    c->set(ThemeMode::light);
    c->setSchedule(true, 1380, 360);
    // Reset switches the schedule off but must not put 1320 and 420 back over the stored bounds.
    c->resetToDefaults();
    EXPECT_EQ(c->mode(), ThemeMode::system);
    EXPECT_FALSE(c->scheduleOn());
    EXPECT_EQ(prefs.prefs().getString(ThemeController::scheduleKey), QStringLiteral("false;1380;360"));
    EXPECT_EQ(prefs.prefs().getString(ThemeController::modeKey), QStringLiteral("system"));
}
