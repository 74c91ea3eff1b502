#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <optional>

class QGeoPositionInfo;

namespace zuno {

// One reading of the device position.
struct GeoFix {
    double latitude = 0;
    double longitude = 0;
    double accuracyM = 0; // horizontal, as the platform reports it
    std::optional<QDateTime> timestamp; // when the platform took it

    static GeoFix fromPosition(const QGeoPositionInfo& position);
};

// Metres between two positions on the WGS-84 ellipsoid (Vincenty's inverse
// formula); throws ArgumentError when the iteration does not converge (nearly
// antipodal points).
double geodesicDistanceM(double lat1, double lon1, double lat2, double lon2);

// No position: no plugin, no permission, nothing within the time limit.
class PositionError : public Error {
public:
    using Error::Error;
};

// Where the device is now; tests put a fake in its place.
class PositionSource {
public:
    virtual ~PositionSource() = default;
    // Fails with PositionError (or TimeoutError once `limit` has passed).
    virtual QCoro::Task<GeoFix> currentPosition(std::chrono::milliseconds limit) = 0;
};

// The platform's geolocation service, most accurate method available, no distance filter.
class PlatformPositionSource final : public PositionSource {
public:
    QCoro::Task<GeoFix> currentPosition(std::chrono::milliseconds limit) override;

    // The process-wide instance the live-location senders use: a log replayed
    // from ZUNO_NMEA_LOG when one is named (see NmeaPositionSource), else the platform's.
    static PositionSource& I();
};

// What the device lets the app do with its position.
enum class GeoPermission { denied, deniedForever, granted };

// The geolocation service as the location screens see it: whether it is on,
// the permission, and where the device is. Tests put a fake in its place.
class GeoAccess {
public:
    virtual ~GeoAccess() = default;
    virtual bool servicesEnabled() = 0;
    virtual GeoPermission permission() = 0;
    virtual QCoro::Task<GeoPermission> requestPermission() = 0;
    virtual PositionSource& positions() = 0;

    // The platform's unless set() put another (null brings the platform's back).
    static GeoAccess& I();
    static void set(GeoAccess* access);
};

} // namespace zuno
