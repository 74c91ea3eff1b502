/*
 * Checks how the power saver turns a user's choice and the battery's state into yes-or-no answers
 * for each visual effect. The saver owns a fake battery probe; a test sets the probe's state, and
 * the saver picks it up on load, start, timer ticks, battery events and resume. Settings live
 * under one preferences key as a line of mode, threshold and switches, which the tests write and
 * read directly. A manual clock drives the refresh timer, and a counter on the change signal shows
 * when listeners are told.
 */
#include "store/power_saver.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <array>

namespace zuno {
namespace {

using testsupport::runTask;

// Answers at once with whatever the test set.
class FakeBattery final : public BatteryProbe {
public:
    BatteryState state;
    int probes = 0;
    // False plays a platform that has no battery events to offer; the saver then has only its
    // timer and resume to go by.
    bool watchable = true;
    bool watching = false;

    // Never suspends, so the new state and the probe count can be checked on the line after the
    // call that caused the probe.
    QCoro::Task<BatteryState> probe() override {
        ++probes;
        co_return state;
    }
    // The assignment is intended: it records whether watching began and returns that same answer
    // to the saver.
    bool watch() override { return watching = watchable; }
    void unwatch() override { watching = false; }
};

// Puts the appearance switch back, whatever a test did to it.
struct ScopedInterfaceAnimations {
    // The switch is static, hence shared by all savers in the process, and a value left behind
    // would change the answers in later tests.
    explicit ScopedInterfaceAnimations(bool on) { PowerSaver::setInterfaceAnimations(on); }
    ~ScopedInterfaceAnimations() { PowerSaver::setInterfaceAnimations(true); }
};

class PowerSaverTest : public ::testing::Test {
protected:
    // The raw pointer is set first and then handed over, so the member order matters. It stays
    // valid for as long as the saver lives, and the preferences and clock declared above the saver
    // outlive it.
    PowerSaverTest() : battery(new FakeBattery), saver(std::unique_ptr<BatteryProbe>(battery)) {
        QObject::connect(&saver, &PowerSaver::changed, [this] { ++notified; });
    }

    QString stored() { return scoped.prefs().getString(QString::fromLatin1(PowerSaver::kKey)).value_or(QString()); }
    void store(const QString& text) { scoped.prefs().setString(QString::fromLatin1(PowerSaver::kKey), text); }

    testsupport::ScopedPreferences scoped;
    testsupport::ScopedManualClock clock;
    FakeBattery* battery; // owned by the saver
    PowerSaver saver;
    int notified = 0;
};

TEST_F(PowerSaverTest, AnswersCombineTheChoiceWithTheBattery) {
    // Answers in the order: allows(reactionAnimations), transitions, menu animations,
    // blur, motion, GIF autoplay.
    using Answers = std::array<bool, 6>;
    constexpr Answers all{true, true, true, true, true, true};
    constexpr Answers none{false, false, false, false, false, false};
    struct Row {
        const char* name;
        PowerMode mode;
        BatteryState battery;
        std::function<void(PowerSettings&)> change;
        bool interfaceAnimations;
        Answers expected;
    };
    const auto noChange = [](PowerSettings&) {};
    // The threshold itself counts as low: with the default of 20, a level of 20 saves and 21 does
    // not. Charging lifts the automatic mode but not "always". The interface switch takes away
    // only transitions and menu animations.
    const Row rows[] = {
        {"auto: at the threshold, not charging", PowerMode::autoByBattery, {20, false}, noChange, true, none},
        {"auto: above the threshold", PowerMode::autoByBattery, {21, false}, noChange, true, all},
        {"auto: low but charging", PowerMode::autoByBattery, {5, true}, noChange, true, all},
        {"auto: a threshold of its own", PowerMode::autoByBattery, {35, false},
         [](PowerSettings& s) { s.threshold = 35; }, true, none},
        {"always, on a full battery", PowerMode::always, {100, true}, noChange, true, none},
        {"off, on an empty battery", PowerMode::off, {1, false}, noChange, true, all},
        {"off with blur off", PowerMode::off, {100, true}, [](PowerSettings& s) { s.blur = false; }, true,
         {true, true, true, false, true, true}},
        {"off with reactions and GIFs off", PowerMode::off, {100, true},
         [](PowerSettings& s) { s.reactionAnimations = s.gifAutoplay = false; }, true,
         {false, true, true, true, true, false}},
        {"interface animations off", PowerMode::off, {100, true}, noChange, false,
         {true, false, false, true, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Lives for one row, so the shared switch is back on before the next.
        ScopedInterfaceAnimations animations(row.interfaceAnimations);
        battery->state = row.battery;
        // Loading is what makes the saver probe, and so see this row's battery. The update below
        // then replaces whatever settings the previous row saved.
        runTask(saver.load());
        saver.update([&](PowerSettings& s) {
            // Starts from the defaults, so a row names only what it changes.
            s = PowerSettings{};
            s.mode = row.mode;
            row.change(s);
        });
        const Answers answers{saver.allows(PowerEffect::reactionAnimations), saver.allowsTransitions(),
                              saver.allowsMenuAnimations(), saver.allowsBlur(), saver.allowsMotion(),
                              saver.allowsGifAutoplay()};
        EXPECT_EQ(answers, row.expected);
    }
}

TEST_F(PowerSaverTest, LoadTakesWhatParsesAndKeepsTheRest) {
    PowerSettings gifsOff;
    gifsOff.gifAutoplay = false;
    PowerSettings autoOlderForm = gifsOff;
    autoOlderForm.mode = PowerMode::autoByBattery;
    // The stored "1,0,1,0,1" turns off the second and fourth switches, menu animations and motion.
    // The missing sixth, GIF autoplay, keeps its earlier value, and so does the threshold, because
    // 3 is out of range.
    autoOlderForm.menuAnimations = autoOlderForm.motion = false;
    PowerSettings thirty;
    thirty.threshold = 30;
    PowerSettings allOff{PowerMode::always, 50, false, false, false, false, false, false};
    PowerSettings gifsOffOnly = gifsOff;
    struct Row {
        const char* name;
        std::optional<QString> stored;
        PowerSettings before;
        PowerSettings expected;
    };
    // Each of the three parts is judged on its own: "turbo;30" loses the mode but keeps the 30.
    // Four switches are too few to be taken at all, whereas five are accepted.
    const Row rows[] = {
        {"nothing stored", std::nullopt, gifsOff, gifsOff},
        {"an older five-switch form, threshold out of range", "autoByBattery;3;1,0,1,0,1", gifsOff, autoOlderForm},
        {"no mode named, a threshold", "turbo;30", PowerSettings{}, thirty},
        {"every switch off", "always;50;0,0,0,0,0,0", PowerSettings{}, allOff},
        {"too few switches, threshold above range", "always;51;0,0,0,0", PowerSettings{},
         PowerSettings{PowerMode::always}},
        {"a threshold that is no number", "off;2x;1,1,1,1,1,0", PowerSettings{}, gifsOffOnly},
        {"garbage", ";;;", gifsOff, gifsOff},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An update also saves and notifies. The stored text must therefore be written after it,
        // and the counters reset after both.
        saver.update([&](PowerSettings& s) { s = row.before; });
        if (row.stored)
            store(*row.stored);
        else
            scoped.prefs().remove(QString::fromLatin1(PowerSaver::kKey));
        notified = 0;
        battery->probes = 0;
        runTask(saver.load());
        EXPECT_EQ(saver.settings(), row.expected);
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(battery->probes, 1);
    }
}

TEST_F(PowerSaverTest, UpdateNotifiesAndSavesWhatLoadsBack) {
    saver.save();
    EXPECT_EQ(stored(), u"off;20;1,1,1,1,1,1");

    saver.update([](PowerSettings& s) {
        s.mode = PowerMode::autoByBattery;
        s.threshold = 35;
        s.menuAnimations = false;
        s.gifAutoplay = false;
    });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(stored(), u"autoByBattery;35;1,0,1,1,1,0");

    // A second saver over the same preferences plays the next start of the app.
    PowerSaver restarted(std::make_unique<FakeBattery>());
    runTask(restarted.load());
    EXPECT_EQ(restarted.settings(), saver.settings());

    // Out of the range that loads: kept at its edge.
    saver.update([](PowerSettings& s) { s.threshold = 80; });
    // An update pulls an out-of-range threshold to the nearest limit, 5 or 50, whereas a load
    // ignores one and keeps the old value.
    EXPECT_EQ(saver.settings().threshold, 50);
    saver.update([](PowerSettings& s) { s.threshold = 1; });
    EXPECT_EQ(stored(), u"autoByBattery;5;1,0,1,1,1,0");
}

TEST_F(PowerSaverTest, StartedItProbesOnEventsEveryMinuteAndOnResumeUntilDisposed) {
    // Before the start a resume must not probe, as nobody has asked for the battery yet.
    saver.onResumed(); // not watching yet
    EXPECT_EQ(battery->probes, 0);

    battery->state = {15, false};
    saver.start();
    EXPECT_EQ(battery->probes, 1);
    EXPECT_TRUE(battery->watching);
    EXPECT_EQ(saver.batteryLevel(), 15);
    EXPECT_FALSE(saver.charging());
    // The saver assumed a full, charging battery until now, so the first real state is a change
    // and is announced.
    EXPECT_EQ(notified, 1);

    // One millisecond short of the period nothing happens; the next one triggers the probe.
    clock->advance(PowerSaver::kRefreshPeriodMs - 1);
    EXPECT_EQ(battery->probes, 1);
    clock->advance(1);
    EXPECT_EQ(battery->probes, 2);
    EXPECT_EQ(notified, 1); // the same state tells nobody

    battery->state = {14, false};
    Q_EMIT battery->stateChanged();
    EXPECT_EQ(battery->probes, 3);
    EXPECT_EQ(saver.batteryLevel(), 14);
    EXPECT_EQ(notified, 2);

    battery->state = {14, true};
    saver.onResumed();
    EXPECT_EQ(battery->probes, 4);
    EXPECT_TRUE(saver.charging());
    EXPECT_EQ(notified, 3);

    // A second start replaces the first: one subscription, one timer.
    saver.start();
    EXPECT_EQ(battery->probes, 5);
    Q_EMIT battery->stateChanged();
    // A subscription left over from the first start would add two probes here instead of one, and
    // a leftover timer would do the same below.
    EXPECT_EQ(battery->probes, 6);
    clock->advance(PowerSaver::kRefreshPeriodMs);
    EXPECT_EQ(battery->probes, 7);

    saver.dispose();
    EXPECT_FALSE(battery->watching);
    Q_EMIT battery->stateChanged();
    saver.onResumed();
    clock->advance(10 * PowerSaver::kRefreshPeriodMs);
    EXPECT_EQ(battery->probes, 7);
    // Shows that the timer was really cancelled, not just that its ticks are ignored.
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(PowerSaverTest, WithoutBatteryEventsTheTimerStillRefreshes) {
    battery->watchable = false;
    saver.start();
    Q_EMIT battery->stateChanged(); // nobody listens
    // The one probe is the start's own. The event added none, since the saver does not listen when
    // watching was declined.
    EXPECT_EQ(battery->probes, 1);
    clock->advance(PowerSaver::kRefreshPeriodMs);
    EXPECT_EQ(battery->probes, 2);
}

TEST_F(PowerSaverTest, UntilTheFirstProbeTheBatteryCountsAsFullAndCharging) {
    saver.update([](PowerSettings& s) { s.mode = PowerMode::autoByBattery; });
    EXPECT_EQ(saver.batteryLevel(), 100);
    EXPECT_TRUE(saver.charging());
    // Assuming a good battery keeps the automatic mode from switching effects off before anything
    // is known.
    EXPECT_TRUE(saver.allowsBlur());
}

} // namespace
} // namespace zuno
