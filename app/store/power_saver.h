#pragma once

#include "core/battery.h"
#include "core/clock.h"
#include "core/life_token.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

enum class PowerMode { off, always, autoByBattery };

// The stored name of a mode, and back (nullopt for a name that is none).
QString powerModeName(PowerMode mode);
std::optional<PowerMode> powerModeFromName(const QString& name);

// The visual effects that power saving can mute.
enum class PowerEffect { transitions, menuAnimations, blur, motion, reactionAnimations, gifAutoplay };

// The user's choice, as the power page edits it.
struct PowerSettings {
    PowerMode mode = PowerMode::off;
    int threshold = 20; // percent; `autoByBattery` saves at or below it
    bool transitions = true;
    bool menuAnimations = true;
    bool blur = true;
    bool motion = true;
    bool reactionAnimations = true;
    bool gifAutoplay = true;
    bool operator==(const PowerSettings&) const = default;
};

// Whether costly visual effects may run now: the user's choice with the
// battery's state, which this keeps current itself once started. Never
// touches messaging, notifications or calls. Saved under "zuno.power.v1".
class PowerSaver : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "zuno.power.v1";
    static constexpr int kMinThreshold = 5;
    static constexpr int kMaxThreshold = 50;
    static constexpr qint64 kRefreshPeriodMs = 60'000;

    // `probe` is required: the platform's battery, or a test's.
    explicit PowerSaver(std::unique_ptr<BatteryProbe> probe, QObject* parent = nullptr);
    ~PowerSaver() override;

    // Created on first use, over UPower on the system bus.
    static PowerSaver& I();
    // nullptr puts the process-wide saver back.
    static void setInstance(PowerSaver* saver);

    // The appearance switch for interface animations, set by the appearance controller.
    static void setInterfaceAnimations(bool on);
    static bool interfaceAnimations();

    const PowerSettings& settings() const { return _settings; }
    int batteryLevel() const { return _battery.level; }
    bool charging() const { return _battery.charging; }

    bool allows(PowerEffect effect) const;
    bool allowsTransitions() const;
    bool allowsMenuAnimations() const;
    bool allowsBlur() const;
    bool allowsMotion() const;
    bool allowsGifAutoplay() const;

    // Applies the change, notifies, then saves. A threshold is kept within 5 to 50,
    // so what is saved loads back.
    void update(const std::function<void(PowerSettings&)>& change);
    // A failed write is ignored.
    void save();
    // What of the stored settings parses; then notifies and probes the battery.
    QCoro::Task<> load();

    // Watches the battery: its events, every 60 s and on resume.
    void start();
    // The app came back to the foreground; the app shell calls it.
    void onResumed();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    bool _saving() const;
    QCoro::Task<> _refresh();

    std::unique_ptr<BatteryProbe> _probe;
    PowerSettings _settings;
    BatteryState _battery;
    QMetaObject::Connection _subscription;
    core::TimerHandle _timer;
    bool _observingLifecycle = false;
    core::LifeToken _life;
};

} // namespace zuno
