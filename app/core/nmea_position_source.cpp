/*
 * Feeds NMEA sentences from a device to Qt's position source and keeps the newest valid fix in
 * _latest. The slot connected in the constructor fills _latest; currentPosition answers from it at
 * once, or waits for the first fix through a completer that a second slot on the same signal
 * completes. Both ways the answer comes from _reading, which dates the copy anew when restamping
 * is on.
 */
#include "core/nmea_position_source.h"

#include "core/clock.h"
#include "core/completer.h"
#include "core/logging.h"

#include <QFile>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>

namespace zuno {

NmeaPositionSource::NmeaPositionSource(QIODevice* device, Mode mode, bool restamp, QObject* parent)
    : QObject(parent),
      _source(new QNmeaPositionInfoSource(mode == Mode::replay ? QNmeaPositionInfoSource::SimulationMode
                                                               : QNmeaPositionInfoSource::RealTimeMode,
                                          this)),
      _restamp(restamp) {
    // Typical for a consumer receiver: turns the sentences' dilution of precision into metres.
    _source->setUserEquivalentRangeError(5.1);
    _source->setDevice(device);
    connect(_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
        if (!info.isValid())
            return;
        _latest = GeoFix::fromPosition(info);
    });
    _source->startUpdates();
}

NmeaPositionSource::~NmeaPositionSource() = default;

QCoro::Task<GeoFix> NmeaPositionSource::currentPosition(std::chrono::milliseconds limit) {
    if (_latest)
        co_return _reading();
    core::Completer<GeoFix> answer;
    const QPointer<NmeaPositionSource> self(this);
    // Shared with the slot so that it can disconnect itself: the handle is known only once connect
    // has returned.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(_source, &QGeoPositionInfoSource::positionUpdated, this,
                          [this, answer, connection](const QGeoPositionInfo&) mutable {
                              // Qt runs slots in the order they were connected, so the
                              // constructor's slot has already stored this fix. After an invalid
                              // one _latest is still empty and the wait goes on.
                              if (_latest) {
                                  disconnect(*connection); // before the waiter resumes and may end this source
                                  answer.complete(_reading());
                              }
                          });
    auto waiting = answer.wait(limit, [] { return std::make_exception_ptr(TimeoutError()); });
    try {
        GeoFix fix = co_await std::move(waiting);
        co_return fix;
    } catch (...) {
        // After a timeout the slot would otherwise stay connected. A null self means the object
        // ended during the wait, and its connections went with it.
        if (self)
            disconnect(*connection);
        throw;
    }
}

GeoFix NmeaPositionSource::_reading() const {
    GeoFix fix = *_latest;
    if (_restamp)
        fix.timestamp = core::Clock::I().now();
    return fix;
}

std::unique_ptr<NmeaPositionSource> NmeaPositionSource::fromEnvironment() {
    const QString path = qEnvironmentVariable("ZUNO_NMEA_LOG");
    if (path.isEmpty())
        return nullptr;
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(lcSession) << "position: the NMEA log cannot be read:" << file->errorString();
        delete file;
        return nullptr;
    }
    auto source = std::make_unique<NmeaPositionSource>(file, Mode::replay, true);
    // The source owns the file from here on, so the log stays open while it is being replayed.
    file->setParent(source.get());
    qCInfo(lcSession) << "position: replaying an NMEA log";
    return source;
}

} // namespace zuno
