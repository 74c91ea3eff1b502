#pragma once

#include "core/geo_position.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QIODevice;
class QNmeaPositionInfoSource;

namespace zuno {

// Positions read from NMEA sentences (a GPS receiver's log or stream) by Qt's
// NMEA source: every reading is the newest fix the sentences gave so far,
// waiting for the first one within the limit. A replayed log can be `restamped`:
// each reading is dated when it is read, so the log's fixes count as current.
class NmeaPositionSource final : public QObject, public PositionSource {
    Q_OBJECT
public:
    enum class Mode { stream, replay }; // replay: a log played at the pace of its timestamps

    NmeaPositionSource(QIODevice* device, Mode mode, bool restamp, QObject* parent = nullptr);
    ~NmeaPositionSource() override;

    QCoro::Task<GeoFix> currentPosition(std::chrono::milliseconds limit) override;
    // The newest fix, none before the first.
    const std::optional<GeoFix>& latest() const { return _latest; }

    // A log named by ZUNO_NMEA_LOG, replayed and restamped; none without one.
    static std::unique_ptr<NmeaPositionSource> fromEnvironment();

private:
    GeoFix _reading() const;

    QNmeaPositionInfoSource* _source;
    bool _restamp;
    std::optional<GeoFix> _latest;
};

} // namespace zuno
