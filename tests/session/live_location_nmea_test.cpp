// A recorded walk read by Qt's NMEA source as a GPS receiver streams it: the
// live-location sender reports it at the walking rate, and a fix from the past
// is not reported.
#include "core/nmea_position_source.h"
#include "session/location/live_location_pilot.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zuno {
namespace {

using testsupport::processQueuedEvents;
using testsupport::waitUntil;

// One $GPRMC sentence: a valid fix at `at` (UTC).
QByteArray rmc(const QDateTime& at, double latitude, double longitude) {
    const QDateTime utc = at.toUTC();
    // Degrees get width digits and minutes seven characters with four decimals, zero-padded:
    // latitude 55.7558 becomes 5545.3480, longitude 37.6173 becomes 03737.0380. Rounding costs at
    // most 0.00005 minutes, about 8.3e-7 degrees, which stays within the 1e-6 that report()
    // allows.
    const auto degrees = [](double value, int width) {
        const double a = std::abs(value);
        const int whole = int(a);
        return QStringLiteral("%1%2").arg(whole, width, 10, QChar(u'0')).arg((a - whole) * 60, 7, 'f', 4, QChar(u'0'));
    };
    const QString body = QStringLiteral("GPRMC,%1,A,%2,%3,%4,%5,0.5,0.0,%6,,,A")
                             .arg(utc.time().toString(QStringLiteral("hhmmss.zzz")).left(9), degrees(latitude, 2),
                                  latitude >= 0 ? QStringLiteral("N") : QStringLiteral("S"), degrees(longitude, 3),
                                  longitude >= 0 ? QStringLiteral("E") : QStringLiteral("W"),
                                  utc.date().toString(QStringLiteral("ddMMyy")));
    // The checksum is the XOR of the characters between "$" and "*", written as two uppercase hex
    // digits; neither delimiter is counted.
    quint8 sum = 0;
    for (const char c : body.toLatin1())
        sum ^= quint8(c);
    return "$" + body.toLatin1() + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

class LiveLocationNmeaTest : public ::testing::Test {
protected:
    LiveLocationNmeaTest() {
        clock->setNow(QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC));
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        // receiver is the client end that the source reads, gps the server end that the tests
        // write to. nextPendingConnection() returns a child of the server, so gps is not deleted
        // here.
        receiver.connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections() || gps; }));
        gps = server.nextPendingConnection();
        EXPECT_TRUE(waitUntil([&] { return receiver.state() == QAbstractSocket::ConnectedState; }));
        source = std::make_unique<NmeaPositionSource>(&receiver, NmeaPositionSource::Mode::stream, false);
    }
    // The receiver reports where the walker is now, dated `ageSeconds` ago.
    void report(qint64 ageSeconds = 0) {
        const QDateTime at = clock->now().addSecs(-ageSeconds);
        gps->write(rmc(at, latitude, 37.6173));
        gps->flush();
        // The sentence arrives through the event loop, so it must be seen here before a test moves
        // the clock on. The time is compared as well as the latitude because an earlier fix can
        // have the same latitude.
        ASSERT_TRUE(waitUntil([&] {
            const auto& fix = source->latest();
            return fix && fix->timestamp && std::abs(fix->timestamp->msecsTo(at)) < 1000
                   && std::abs(fix->latitude - latitude) < 1e-6;
        }));
    }
    void advanceSeconds(qint64 seconds) {
        for (qint64 i = 0; i < seconds; ++i)
            clock->advance(1000);
        processQueuedEvents();
    }

    testsupport::ScopedManualClock clock;
    QTcpServer server;
    QTcpSocket receiver;
    QTcpSocket* gps = nullptr;
    // Declared after receiver, so it is destroyed first and does not outlive the socket it was
    // given.
    std::unique_ptr<NmeaPositionSource> source;
    double latitude = 55.7558;
    std::vector<v1::GeoPoint> sent;
    std::vector<qint64> sentAt;
};

TEST_F(LiveLocationNmeaTest, AWalkIsReportedEveryFifteenSeconds) {
    const QDateTime start = clock->now();
    LiveLocationPilot pilot(
        start.addSecs(3600),
        [&](v1::GeoPoint point) -> QCoro::Task<> {
            sent.push_back(point);
            sentAt.push_back(start.secsTo(core::Clock::I().now()));
            co_return;
        },
        *source);
    // A fix must be in place before the first check, 2 s after the start. In the loop each report
    // precedes a 15 s advance, so the checks at 17, 32 and 47 s meet a fix 15 s old and 40 m
    // further on.
    report();
    pilot.start();
    advanceSeconds(2);
    for (int i = 0; i < 3; ++i) {
        latitude += 40.0 / 111'320; // 40 m north between two checks
        report();
        advanceSeconds(15);
    }
    EXPECT_EQ(sentAt, (std::vector<qint64>{2, 17, 32, 47}));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NEAR(sent.front().latitude(), 55.7558, 1e-6);
    EXPECT_NEAR(sent.back().latitude(), latitude, 1e-6);
    EXPECT_EQ(pilot.intervalMs(), 15'000);
}

TEST_F(LiveLocationNmeaTest, AFixFromThePastIsNotReported) {
    const QDateTime start = clock->now();
    LiveLocationPilot pilot(
        start.addSecs(3600), [&](v1::GeoPoint point) -> QCoro::Task<> {
            sent.push_back(point);
            co_return;
        },
        *source);
    // Dated 31 s back, this fix is 33 s old at the check 2 s after the start and is not sent. The
    // one written at 2 s is 15 s old at the check at 17 s and gives the single report.
    report(31); // the receiver lost the sky half a minute ago
    pilot.start();
    advanceSeconds(2);
    EXPECT_TRUE(sent.empty());
    report(0);
    advanceSeconds(15);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(LiveLocationNmeaTest, NoFixWithinTheLimitFails) {
    // Nothing is written to gps, so the reading can end only by its limit. It is requested before
    // the clock moves, so that the 5 s advance uses up the 5000 ms.
    auto reading = source->currentPosition(std::chrono::milliseconds(5000));
    advanceSeconds(5);
    EXPECT_THROW(testsupport::runTask(std::move(reading)), TimeoutError);
}

} // namespace
} // namespace zuno
