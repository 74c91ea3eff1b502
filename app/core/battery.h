#pragma once

#include <QDBusConnection>
#include <QObject>

#include <QCoro/QCoroTask>

namespace zuno {

struct BatteryState {
    int level = 100; // percent
    bool charging = true;
    bool operator==(const BatteryState&) const = default;
};

// The platform's battery service: the state on request, `stateChanged` while watched.
class BatteryProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Never fails: what cannot be learnt counts as full and charging.
    virtual QCoro::Task<BatteryState> probe() = 0;
    // Starts `stateChanged`; false when the platform offers no such events.
    virtual bool watch() = 0;
    virtual void unwatch() = 0;

Q_SIGNALS:
    void stateChanged();
};

// UPower's display device: the machine's batteries as one. A machine without a
// battery, a missing service and failed calls all give the defaults; each call
// waits 2 s on the app's clock.
class UPowerBattery final : public BatteryProbe {
    Q_OBJECT
public:
    explicit UPowerBattery(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~UPowerBattery() override;

    QCoro::Task<BatteryState> probe() override;
    bool watch() override;
    void unwatch() override;

    static constexpr qint64 kQueryTimeoutMs = 2000;

private Q_SLOTS:
    void _onPropertiesChanged(const QDBusMessage& message);

private:
    QDBusConnection _bus;
    bool _watching = false;
};

} // namespace zuno
