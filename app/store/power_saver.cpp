/*
 * Decides whether a visual effect may run by combining the user's switches and power mode with the
 * last known battery state. load() and update() change the settings, _refresh() changes the
 * battery state, and they emit changed() so that listeners can ask allows() again. start()
 * arranges for refreshes by battery events, a timer and resumes, and dispose() ends that, after
 * which start() can be called again. The interface-animations switch is a global outside the
 * instance: it narrows two of the queries, and setting it emits nothing.
 */
#include "store/power_saver.h"

#include "core/preferences.h"

#include <QStringList>

#include <array>

namespace zuno {

namespace {

// The effect switches in their stored order, which is also PowerEffect's.
constexpr std::array<bool PowerSettings::*, 6> kSwitches = {
    &PowerSettings::transitions, &PowerSettings::menuAnimations,     &PowerSettings::blur,
    &PowerSettings::motion,      &PowerSettings::reactionAnimations, &PowerSettings::gifAutoplay,
};
// An older stored form had all but the last.
constexpr qsizetype kOlderSwitchCount = 5;

// The default settings give "off;20;1,1,1,1,1,1". Mode names must stay free of ';', because
// applyStored() splits on it.
QString storedForm(const PowerSettings& settings) {
    QStringList switches;
    for (auto member : kSwitches)
        switches << QString::fromLatin1(settings.*member ? "1" : "0");
    return powerModeName(settings.mode) + u';' + QString::number(settings.threshold) + u';' + switches.join(u',');
}

// Takes from the stored text whatever parses; the rest stays as it is.
void applyStored(const QString& text, PowerSettings& settings) {
    // Splitting an empty text still gives one empty part, so constFirst() has something to read.
    const QStringList parts = text.split(u';');
    if (const auto mode = powerModeFromName(parts.constFirst()))
        settings.mode = *mode;
    if (parts.size() >= 2) {
        bool ok = false;
        const int threshold = parts[1].toInt(&ok);
        // An out-of-range threshold is ignored here, not clamped as in update(): a stored 80
        // leaves the current value.
        if (ok && threshold >= PowerSaver::kMinThreshold && threshold <= PowerSaver::kMaxThreshold)
            settings.threshold = threshold;
    }
    if (parts.size() >= 3) {
        const QStringList items = parts[2].split(u',');
        // With fewer than five items the whole switch part is ignored. With exactly five,
        // gifAutoplay keeps its current value.
        if (items.size() < kOlderSwitchCount)
            return;
        // Items beyond the known switches are ignored. An item other than "1" turns its switch
        // off.
        const qsizetype count = std::min<qsizetype>(items.size(), qsizetype(kSwitches.size()));
        for (qsizetype i = 0; i < count; ++i)
            settings.*kSwitches[std::size_t(i)] = items[i] == u"1";
    }
}

// Not owned: a saver put here must be replaced through setInstance() before it is destroyed, since
// I() dereferences it.
PowerSaver* g_override = nullptr;
bool g_interfaceAnimations = true;

} // namespace

QString powerModeName(PowerMode mode) {
    switch (mode) {
    case PowerMode::off:
        return QStringLiteral("off");
    case PowerMode::always:
        return QStringLiteral("always");
    case PowerMode::autoByBattery:
        return QStringLiteral("autoByBattery");
    }
    return QStringLiteral("off");
}

// Compares with powerModeName(), so both directions share one spelling, case included. A new mode
// has to be added to this list as well, or its stored name will not load.
std::optional<PowerMode> powerModeFromName(const QString& name) {
    for (PowerMode mode : {PowerMode::off, PowerMode::always, PowerMode::autoByBattery}) {
        if (name == powerModeName(mode))
            return mode;
    }
    return std::nullopt;
}

PowerSaver::PowerSaver(std::unique_ptr<BatteryProbe> probe, QObject* parent)
    : QObject(parent), _probe(std::move(probe)) {}

PowerSaver::~PowerSaver() { dispose(); }

PowerSaver& PowerSaver::I() {
    if (g_override)
        return *g_override;
    // Lives as long as the process: its bus connection must not be torn down after the app.
    static PowerSaver* const saver = new PowerSaver(std::make_unique<UPowerBattery>());
    return *saver;
}

void PowerSaver::setInstance(PowerSaver* saver) { g_override = saver; }

void PowerSaver::setInterfaceAnimations(bool on) { g_interfaceAnimations = on; }

bool PowerSaver::interfaceAnimations() { return g_interfaceAnimations; }

bool PowerSaver::_saving() const {
    switch (_settings.mode) {
    case PowerMode::off:
        return false;
    case PowerMode::always:
        return true;
    case PowerMode::autoByBattery:
        // At a threshold of 20, a discharging battery saves at 20 but not at 21. Charging ends the
        // saving at any level.
        return !_battery.charging && _battery.level <= _settings.threshold;
    }
    return false;
}

// The enumerator's value is the index, unchecked: blur is 2 and picks kSwitches[2]. PowerEffect
// and kSwitches must therefore keep the same order and length.
bool PowerSaver::allows(PowerEffect effect) const { return _settings.*kSwitches[std::size_t(effect)] && !_saving(); }

bool PowerSaver::allowsTransitions() const { return allows(PowerEffect::transitions) && g_interfaceAnimations; }

bool PowerSaver::allowsMenuAnimations() const { return allows(PowerEffect::menuAnimations) && g_interfaceAnimations; }

bool PowerSaver::allowsBlur() const { return allows(PowerEffect::blur); }

bool PowerSaver::allowsMotion() const { return allows(PowerEffect::motion); }

bool PowerSaver::allowsGifAutoplay() const { return allows(PowerEffect::gifAutoplay); }

void PowerSaver::update(const std::function<void(PowerSettings&)>& change) {
    change(_settings);
    // The callback may set any threshold: 3 becomes 5 and 90 becomes 50.
    _settings.threshold = qBound(kMinThreshold, _settings.threshold, kMaxThreshold);
    Q_EMIT changed();
    save();
}

void PowerSaver::save() {
    // A refused write keeps the settings in memory; the next change tries again.
    core::Preferences::I().setString(QString::fromLatin1(kKey), storedForm(_settings));
}

QCoro::Task<> PowerSaver::load() {
    if (const std::optional<QString> stored = core::Preferences::I().getString(QString::fromLatin1(kKey)))
        applyStored(*stored, _settings);
    // Announced before the probe, so loaded settings take effect without waiting for the battery.
    // _refresh() emits again only if the battery state differs.
    Q_EMIT changed();
    co_await _refresh();
}

void PowerSaver::start() {
    _refresh(); // not awaited: the state arrives when the battery answers

    // Drops what an earlier start() set up, so that calling it twice does not refresh twice for
    // one event.
    QObject::disconnect(_subscription);
    _probe->unwatch();
    _subscription = connect(_probe.get(), &BatteryProbe::stateChanged, this, [this] {
        _refresh(); // not awaited
    });
    if (!_probe->watch())
        QObject::disconnect(_subscription); // no events: the timer and resumes still refresh

    _timer.reset();
    _timer = core::Clock::I().periodic(kRefreshPeriodMs, [this] {
        _refresh(); // not awaited
    });
    _observingLifecycle = true;
}

void PowerSaver::onResumed() {
    if (_observingLifecycle)
        _refresh(); // not awaited
}

void PowerSaver::dispose() {
    QObject::disconnect(_subscription);
    if (_probe)
        _probe->unwatch();
    _timer.reset();
    _observingLifecycle = false;
}

// Refreshes may overlap, and the last one to finish sets the state. dispose() does not cancel a
// probe under way; its answer is still applied while the object lives.
QCoro::Task<> PowerSaver::_refresh() {
    const auto alive = _life.watch();
    BatteryState state;
    try {
        state = co_await _probe->probe();
    } catch (...) {
        state = BatteryState{}; // counts as full and charging
    }
    // The object may have gone during the wait, so `alive` is tested before `_battery` is read. An
    // unchanged state emits nothing, which keeps the periodic refresh silent.
    if (!alive || state == _battery)
        co_return;
    _battery = state;
    Q_EMIT changed();
}

} // namespace zuno
