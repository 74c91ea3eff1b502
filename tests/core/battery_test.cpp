/*
 * Runs UPowerBattery against a fake display device on a private D-Bus, with one connection for the
 * service and one for the client. The fake answers from the test thread's own event loop, so a
 * probe gets its reply only while runTask or waitUntil runs that loop. The cases cover how
 * properties become a BatteryState, what is given when queries fail or hang, and which change
 * signals reach a watcher. Time-outs follow a manual clock, so no test sits through the real two
 * seconds.
 */
#include "core/battery.h"

#include "support/private_dbus.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace zuno {

// GoogleTest finds this by argument-dependent lookup, so it must stay in BatteryState's own
// namespace, outside the anonymous one below.
void PrintTo(const BatteryState& s, std::ostream* os) { *os << "{" << s.level << ", " << (s.charging ? "charging" : "not charging") << "}"; }

namespace {

using testsupport::runTask;
using testsupport::waitUntil;

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The display device as UPower serves it: its properties through
// org.freedesktop.DBus.Properties.Get; a property named in `hanging` is never answered.
class FakeDisplayDevice : public QDBusVirtualObject {
public:
    // The variant types matter as much as the values: uint goes out as D-Bus type u, while a plain
    // int would go out as i.
    QVariantMap properties{{QStringLiteral("IsPresent"), true},
                           {QStringLiteral("Percentage"), 57.4},
                           {QStringLiteral("State"), uint(2)}};
    QSet<QString> hanging;
    // Names are noted on arrival, even those refused or left hanging, so a test can tell that a
    // query has got here.
    QStringList asked;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        EXPECT_EQ(QThread::currentThread(), thread());
        // With false QtDBus sends an error reply itself; that is what anything but Properties.Get
        // receives.
        if (message.interface() != kProperties || message.member() != u"Get")
            return false;
        const QString name = message.arguments().value(1).toString();
        asked << name;
        if (message.arguments().value(0).toString() != kDevice || !properties.contains(name))
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
        else if (!hanging.contains(name))
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
        // True also when no reply was sent: false would make QtDBus answer with an error, and the
        // query would fail at once instead of hanging.
        return true;
    }

    // Only the signal carries the 40.0; the properties stay as they are, so a later probe still
    // reads the old level.
    void announce(QDBusConnection& connection, const QString& interface) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
        signal << interface << QVariantMap{{QStringLiteral("Percentage"), 40.0}} << QStringList();
        connection.send(signal);
    }
};

// Leaves the optional empty until the probe ends, which lets a test check that it is still
// waiting. Both pointees must outlive the task.
QCoro::Task<> probeInto(BatteryProbe* probe, std::optional<BatteryState>* out) {
    *out = co_await probe->probe();
}

class UPowerBatteryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        service = bus.connect(QStringLiteral("fake-upower"));
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(client.isConnected());
    }

    // The object is registered before the name, so whoever sees the service can already query the
    // device.
    void serve() {
        ASSERT_TRUE(service.registerVirtualObject(kPath, &device, QDBusConnection::SingleNode));
        ASSERT_TRUE(service.registerService(kService));
    }

    testsupport::ScopedManualClock clock;
    testsupport::PrivateDbus bus;
    // QDBusConnection has no default constructor, so these are placeholders until SetUp assigns
    // the real connections.
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
    FakeDisplayDevice device;
};

TEST_F(UPowerBatteryTest, ReadsLevelAndChargingFromTheDisplayDevice) {
    struct Row {
        const char* name;
        QVariant isPresent;
        double percentage;
        uint state;
        BatteryState expected;
    };
    // Levels are rounded to the nearest whole number: 57.4 gives 57 and 12.6 gives 13. States 1
    // and 4 count as charging; 2, 5 and 0 don't. Without a battery the 0.0 is ignored and the
    // result is {100, true}.
    const Row rows[] = {
        {"discharging", true, 57.4, 2, {57, false}},
        {"charging", true, 12.6, 1, {13, true}},
        {"fully charged", true, 100.0, 4, {100, true}},
        {"pending charge", true, 80.0, 5, {80, false}},
        {"unknown state", true, 30.0, 0, {30, false}},
        {"no battery in the machine", false, 0.0, 0, {100, true}},
    };
    serve();
    UPowerBattery battery(client);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        device.properties = {{QStringLiteral("IsPresent"), row.isPresent},
                             {QStringLiteral("Percentage"), row.percentage},
                             {QStringLiteral("State"), row.state}};
        EXPECT_EQ(runTask(battery.probe()), row.expected);
    }
}

TEST_F(UPowerBatteryTest, NoServiceOrAFailingCallGivesTheDefaults) {
    UPowerBattery battery(client);
    EXPECT_EQ(runTask(battery.probe()), (BatteryState{100, true}));

    serve();
    // One refused property is enough for the defaults: the device still offers 57.4, yet the level
    // comes back as 100.
    device.properties.remove(QStringLiteral("State"));
    EXPECT_EQ(runTask(battery.probe()), (BatteryState{100, true}));

    UPowerBattery disconnected(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_EQ(runTask(disconnected.probe()), (BatteryState{100, true}));
}

// A query that hangs is given up after 2 s on the app's clock: a level counts
// as 100, a state as neither charging nor full.
TEST_F(UPowerBatteryTest, AHangingQueryTimesOutAfterTwoSeconds) {
    struct Row {
        const char* hangs;
        BatteryState expected;
    };
    const Row rows[] = {
        {"Percentage", {100, true}},
        {"State", {57, false}},
        {"IsPresent", {100, true}},
    };
    serve();
    UPowerBattery battery(client);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hangs);
        // The device says charging, so the false expected when State hangs can only come from the
        // time-out.
        device.properties[QStringLiteral("State")] = uint(1);
        device.hanging = {QString::fromLatin1(row.hangs)};
        // Otherwise a query left from the previous row would satisfy the wait below before this
        // row's was sent.
        device.asked.clear();
        std::optional<BatteryState> result;
        auto task = probeInto(&battery, &result);
        // The clock may move only once the query is out, or its time-out would start from the
        // advanced time.
        ASSERT_TRUE(waitUntil([&] { return device.asked.contains(QString::fromLatin1(row.hangs)); }));
        // Stops 1 ms short and runs the queued events, giving a result that came too early the
        // chance to show.
        clock->advance(UPowerBattery::kQueryTimeoutMs - 1);
        testsupport::processQueuedEvents();
        EXPECT_FALSE(result);
        clock->advance(1);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, row.expected);
    }
}

TEST_F(UPowerBatteryTest, PropertiesChangedOfTheDeviceReachTheWatcher) {
    serve();
    UPowerBattery battery(client);
    int events = 0;
    QObject::connect(&battery, &BatteryProbe::stateChanged, [&] { ++events; });
    ASSERT_TRUE(battery.watch());

    // Both signals leave on one connection and so arrive in order; only the second names the
    // watched interface and may count.
    device.announce(service, QStringLiteral("org.freedesktop.UPower.Other"));
    device.announce(service, kDevice);
    ASSERT_TRUE(waitUntil([&] { return events == 1; }));

    battery.unwatch();
    device.announce(service, kDevice);
    runTask(battery.probe()); // its answer comes after the signal
    EXPECT_EQ(events, 1);
}

} // namespace
} // namespace zuno
