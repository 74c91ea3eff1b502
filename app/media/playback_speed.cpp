/*
 * Keeps one playback rate for the process, limited to the values in kRates. load() takes it from
 * the preferences and set() writes it back; both emit changed() only when the rate really differs.
 */
#include "media/playback_speed.h"

#include "core/preferences.h"

#include <algorithm>
#include <array>

namespace zuno {

namespace {

const QString kKey = QStringLiteral("playback.rate");
// These values are exact in binary, so comparing them with == works, even after a trip through
// text.
constexpr std::array<double, 3> kRates = {1.0, 1.5, 2.0};

bool allowed(double rate) { return std::find(kRates.begin(), kRates.end(), rate) != kRates.end(); }

} // namespace

PlaybackSpeed& PlaybackSpeed::I() {
    static PlaybackSpeed instance;
    return instance;
}

void PlaybackSpeed::load() {
    if (_loaded)
        return;
    // Set before reading, so a missing or unreadable value is not tried again.
    _loaded = true;
    // A real number, kept in its text form.
    const auto text = core::Preferences::I().getString(kKey);
    bool ok = false;
    const double saved = text ? text->toDouble(&ok) : 0;
    if (ok && allowed(saved) && saved != _rate) {
        _rate = saved;
        Q_EMIT changed(_rate);
    }
}

void PlaybackSpeed::set(double rate) {
    if (!allowed(rate) || rate == _rate)
        return;
    _rate = rate;
    core::Preferences::I().setString(kKey, QString::number(rate)); // a refused write only costs the saved value
    Q_EMIT changed(rate);
}

double PlaybackSpeed::next(double rate) {
    // The index wraps: 2.0 is at 2, and (2 + 1) % 3 = 0 gives 1.0.
    for (size_t i = 0; i < kRates.size(); ++i)
        if (kRates[i] == rate)
            return kRates[(i + 1) % kRates.size()];
    return 1.0;
}

QString PlaybackSpeed::label(double rate) { return QString::number(rate, 'g', 6); }

void PlaybackSpeed::_reset() {
    _rate = 1.0;
    _loaded = false;
}

} // namespace zuno
