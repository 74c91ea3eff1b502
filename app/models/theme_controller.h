#pragma once

#include "core/clock.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zuno {

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode); // "system", "light", "dark"

// The user's choice between the system, light and dark look, and an optional
// daily dark period; both kept in preferences. While the schedule is on a
// one-minute tick notifies, so the root view switches within a minute of a bound.
class ThemeController : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultFromMinutes = 1320; // 22:00
    static constexpr int defaultToMinutes = 420;    // 07:00
    static inline const QString modeKey = QStringLiteral("zuno.theme");
    static inline const QString scheduleKey = QStringLiteral("zuno.theme.schedule");

    // Reads both keys; never fails (anything unreadable gives the defaults).
    static QCoro::Task<std::unique_ptr<ThemeController>> load();

    ThemeController();
    ~ThemeController() override;

    ThemeMode mode() const { return _mode; }
    bool scheduleOn() const { return _scheduleOn; }
    int fromMinutes() const { return _fromMinutes; }
    int toMinutes() const { return _toMinutes; }
    bool tickerRunning() const { return _ticker != nullptr; }

    // Sets, notifies, then stores; a failing write is ignored.
    void set(ThemeMode mode);
    void setSchedule(bool on, std::optional<int> fromMinutes = std::nullopt, std::optional<int> toMinutes = std::nullopt);
    // System mode and the schedule off; the stored bounds stay.
    void resetToDefaults();

    // The mode to use now: dark inside the scheduled period, else the chosen one.
    ThemeMode effectiveMode() const;

Q_SIGNALS:
    void changed();

private:
    void _syncTicker();

    ThemeMode _mode = ThemeMode::system;
    bool _scheduleOn = false;
    int _fromMinutes = defaultFromMinutes;
    int _toMinutes = defaultToMinutes;
    core::TimerHandle _ticker;
};

} // namespace zuno
