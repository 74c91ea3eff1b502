#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace zuno {

// The native side's lock-screen permission, which the calls tab asks about.
// Empty ones count as granted, which is what the desktop reports.
struct PeopleHooks {
    std::function<QCoro::Task<bool>()> canUseFullScreenIntent;
    std::function<QCoro::Task<bool>()> openFullScreenIntentSettings;
    std::function<QCoro::Task<>()> openAppSettings;

    static PeopleHooks& I();
};

} // namespace zuno
