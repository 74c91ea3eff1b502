/*
 * Restores the chosen look and the daily dark period from preferences, works out which look
 * applies at the current local time, and writes changes back. The setters update the fields first,
 * then emit changed(), then store, so listeners already read the new values and a failed write
 * leaves them in force. The ticker is held only while the schedule is on; it re-emits changed() so
 * that listeners can ask effectiveMode() again.
 */
#include "models/theme_controller.h"

#include "core/logging.h"

#include "core/preferences.h"

#include <QLoggingCategory>
#include <QStringList>


namespace zuno {

namespace {

constexpr qint64 tickMs = 60'000;

std::optional<int> parseBound(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // Bounds are minutes since midnight: 1439 is 23:59, so a stored 1440 is refused and the caller
    // takes its default.
    if (!ok || v < 0 || v > 1439)
        return std::nullopt;
    return v;
}

} // namespace

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("system");
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

ThemeController::ThemeController() = default;
ThemeController::~ThemeController() = default;

QCoro::Task<std::unique_ptr<ThemeController>> ThemeController::load() {
    auto c = std::make_unique<ThemeController>();
    try {
        const auto stored = core::Preferences::I().getString(modeKey);
        if (stored == QStringLiteral("light"))
            c->_mode = ThemeMode::light;
        else if (stored == QStringLiteral("dark"))
            c->_mode = ThemeMode::dark;
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "theme mode unreadable:" << e.what();
        c->_mode = ThemeMode::system;
    }
    try {
        if (const auto schedule = core::Preferences::I().getString(scheduleKey)) {
            const QStringList parts = schedule->split(u';');
            if (parts.size() == 3) {
                // A stored "true;1380;360" means on, from 23:00 to 06:00. Each bound falls back
                // alone: "true;1380;x" keeps 23:00 and ends at the default 420.
                c->_scheduleOn = parts[0] == QStringLiteral("true");
                c->_fromMinutes = parseBound(parts[1]).value_or(defaultFromMinutes);
                c->_toMinutes = parseBound(parts[2]).value_or(defaultToMinutes);
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "theme schedule unreadable:" << e.what();
        c->_scheduleOn = false;
        c->_fromMinutes = defaultFromMinutes;
        c->_toMinutes = defaultToMinutes;
    }
    // The fields above were set directly, without setSchedule(), so a restored schedule has no
    // ticker yet.
    c->_syncTicker();
    co_return c;
}

void ThemeController::set(ThemeMode mode) {
    _mode = mode;
    Q_EMIT changed();
    if (!core::Preferences::I().setString(modeKey, themeModeName(mode)))
        qCWarning(lcShell) << "theme mode not saved";
}

void ThemeController::setSchedule(bool on, std::optional<int> fromMinutes, std::optional<int> toMinutes) {
    _scheduleOn = on;
    if (fromMinutes)
        _fromMinutes = *fromMinutes;
    if (toMinutes)
        _toMinutes = *toMinutes;
    Q_EMIT changed();
    _syncTicker();
    const QString value = QStringLiteral("%1;%2;%3")
                              .arg(on ? QStringLiteral("true") : QStringLiteral("false"))
                              .arg(_fromMinutes)
                              .arg(_toMinutes);
    if (!core::Preferences::I().setString(scheduleKey, value))
        qCWarning(lcShell) << "theme schedule not saved";
}

void ThemeController::resetToDefaults() {
    set(ThemeMode::system);
    setSchedule(false);
}

ThemeMode ThemeController::effectiveMode() const {
    if (!_scheduleOn)
        return _mode;
    const QTime local = core::Clock::I().now().toLocalTime().time();
    const int now = local.hour() * 60 + local.minute();
    // A start later than the end spans midnight: with 1320 and 420, 23:30 (1410) and 06:59 (419)
    // are dark, while 07:00 (420) is not. Equal bounds make an empty period that is never dark.
    const bool dark = _fromMinutes > _toMinutes ? (now >= _fromMinutes || now < _toMinutes)
                                                : (_fromMinutes <= now && now < _toMinutes);
    return dark ? ThemeMode::dark : _mode;
}

void ThemeController::_syncTicker() {
    if (!_scheduleOn) {
        _ticker.reset();
        return;
    }
    // A running ticker is kept, so changing only the bounds does not restart its minute.
    if (!_ticker)
        _ticker = core::Clock::I().periodic(tickMs, [this] { Q_EMIT changed(); });
}

} // namespace zuno
