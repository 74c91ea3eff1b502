#include "core/battery.h"

#include "core/completer.h"
#include "core/errors.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <chrono>
#include <memory>
#include <optional>

namespace zuno {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");

// Deleted later: the answer resumes the waiting coroutine, which then lets its
// watcher go, from inside the watcher's own signal.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

constexpr uint kStateCharging = 1;
constexpr uint kStateFullyCharged = 4;

// One property of the display device; nullopt when no answer came in time,
// a throw when the call failed.
QCoro::Task<std::optional<QVariant>> deviceProperty(QDBusConnection bus, QString name) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    call << kDevice << name;
    // The bus's own time-out is far longer than ours, so ours decides.
    const QDBusPendingCall pending = bus.asyncCall(call);
    QDBusMessage reply;
    if (pending.isFinished()) {
        reply = pending.reply(); // a connection that is down answers at once
    } else {
        core::Completer<QDBusMessage> answered;
        // Lives as long as this wait: an answer after the time-out finds nobody.
        const std::unique_ptr<QDBusPendingCallWatcher, DeleteLater> watcher(new QDBusPendingCallWatcher(pending));
        QObject::connect(watcher.get(), &QDBusPendingCallWatcher::finished, watcher.get(),
                         [answered](QDBusPendingCallWatcher* self) mutable { answered.complete(self->reply()); });
        try {
            reply = co_await answered.wait(std::chrono::milliseconds(UPowerBattery::kQueryTimeoutMs),
                                           [] { return std::make_exception_ptr(TimeoutError()); });
        } catch (const TimeoutError&) {
            co_return std::nullopt;
        }
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw std::runtime_error("battery query failed");
    co_return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

QCoro::Task<BatteryState> probeDisplayDevice(QDBusConnection bus) {
    const BatteryState unknown;
    try {
        // Without a battery the display device is there but not present.
        auto presentAsked = deviceProperty(bus, QStringLiteral("IsPresent"));
        const std::optional<QVariant> present = co_await std::move(presentAsked);
        if (!present || !present->toBool())
            co_return unknown;

        BatteryState state;
        auto percentageAsked = deviceProperty(bus, QStringLiteral("Percentage"));
        const std::optional<QVariant> percentage = co_await std::move(percentageAsked);
        if (percentage) {
            bool ok = false;
            const double value = percentage->toDouble(&ok);
            if (!ok)
                co_return unknown;
            state.level = qBound(0, qRound(value), 100);
        }
        // No answer in time counts as a state that is neither charging nor full.
        auto deviceStateAsked = deviceProperty(bus, QStringLiteral("State"));
        const std::optional<QVariant> deviceState = co_await std::move(deviceStateAsked);
        const uint code = deviceState ? deviceState->toUInt() : 0;
        state.charging = code == kStateCharging || code == kStateFullyCharged;
        co_return state;
    } catch (...) {
        co_return unknown;
    }
}

} // namespace

UPowerBattery::UPowerBattery(QDBusConnection bus, QObject* parent) : BatteryProbe(parent), _bus(std::move(bus)) {}

UPowerBattery::~UPowerBattery() { unwatch(); }

QCoro::Task<BatteryState> UPowerBattery::probe() {
    // Works on a copy of the connection: this object may go while a call waits.
    return probeDisplayDevice(_bus);
}

bool UPowerBattery::watch() {
    if (!_watching)
        _watching = _bus.connect(kService, kPath, kProperties, kPropertiesChanged, this,
                                 SLOT(_onPropertiesChanged(QDBusMessage)));
    return _watching;
}

void UPowerBattery::unwatch() {
    if (_watching)
        _bus.disconnect(kService, kPath, kProperties, kPropertiesChanged, this, SLOT(_onPropertiesChanged(QDBusMessage)));
    _watching = false;
}

void UPowerBattery::_onPropertiesChanged(const QDBusMessage& message) {
    if (!message.arguments().isEmpty() && message.arguments().constFirst().toString() == kDevice)
        Q_EMIT stateChanged();
}

} // namespace zuno
