#pragma once

#include "kit/app_bar.h"
#include "store/power_saver.h"

#include <QCoro/QCoroTask>

#include <array>
#include <utility>

class QLabel;

namespace kit {
class Chip;
class RadioRow;
} // namespace kit

namespace zuno {

class SettingsItem;

// The power saver's settings: the mode, the battery threshold of the automatic
// mode and the six visual effects it may mute. Every control writes to the
// power saver at once, which stores it; the page follows its changes, battery
// state included, and keeps nothing of its own.
class PowerPage : public kit::Page {
    Q_OBJECT
public:
    // The threshold choices, in percent.
    static constexpr std::array<int, 5> thresholds{10, 15, 20, 30, 50};

    explicit PowerPage(QWidget* parent = nullptr);

private:
    void _refresh();

    std::array<std::pair<PowerMode, kit::RadioRow*>, 3> _modes{};
    QWidget* _thresholdBox;
    QLabel* _thresholdLabel;
    std::array<kit::Chip*, thresholds.size()> _chips{};
    std::array<std::pair<PowerEffect, SettingsItem*>, 6> _effects{};
};

// Pushes the power saving page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openPowerPage(QWidget* context);

} // namespace zuno
