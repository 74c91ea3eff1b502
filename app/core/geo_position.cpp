/*
 * Reads the device position once per request, measures distances between positions, and picks the
 * provider that answers. A request wraps a fresh Qt position source: its signals complete a
 * one-shot completer, which the coroutine awaits under a time limit. Callers reach a source
 * through the access object, which leads to one process-wide source, either a log replay or the
 * platform's, unless another access object was installed.
 */
#include "core/geo_position.h"

#include "core/completer.h"
#include "core/nmea_position_source.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

#include <cmath>
#include <memory>

namespace zuno {

GeoFix GeoFix::fromPosition(const QGeoPositionInfo& position) {
    GeoFix fix;
    fix.latitude = position.coordinate().latitude();
    fix.longitude = position.coordinate().longitude();
    // Without the attribute accuracyM stays 0, so 0 can mean "not reported" as well as a perfect
    // reading.
    if (position.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        fix.accuracyM = position.attribute(QGeoPositionInfo::HorizontalAccuracy);
    if (position.timestamp().isValid())
        fix.timestamp = position.timestamp();
    return fix;
}

// Takes degrees. Latitudes are projected onto an auxiliary sphere, the longitude difference there
// is refined until it settles, and the resulting arc is scaled back to the ellipsoid.
double geodesicDistanceM(double lat1, double lon1, double lat2, double lon2) {
    constexpr double a = 6378137.0;
    constexpr double f = 1 / 298.257223563;
    constexpr double b = (1 - f) * a;
    constexpr double degree = M_PI / 180.0;
    const double L = (lon2 - lon1) * degree;
    // Reduced latitudes, slightly nearer the equator than the geographic ones: 45° becomes about
    // 44.904°.
    const double U1 = std::atan((1 - f) * std::tan(lat1 * degree));
    const double U2 = std::atan((1 - f) * std::tan(lat2 * degree));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    // The first guess is the plain longitude difference, which would be exact on a sphere.
    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    for (int i = 0; i < 200; ++i) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        sinSigma = std::sqrt((cosU2 * sinLambda) * (cosU2 * sinLambda)
                             + (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda) * (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda));
        // Must come before the division by sinSigma below, which would be 0/0 here.
        if (sinSigma == 0)
            return 0; // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        // Along the equator sinAlpha is 1 and cosSqAlpha is 0, so the division has to be avoided.
        // From (0, 0) to (0, 1) C is then 0 too, lambda settles at L / (1 - f), and the result is
        // a * L, about 111319.49 m.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0; // on the equator
        const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1 - C) * f * sinAlpha
                         * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // 1e-12 radians is a few micrometres on the ground. The series below is needed only once,
        // after lambda has settled.
        if (std::abs(lambda - previous) < 1e-12) {
            const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
            const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
            const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
            const double deltaSigma =
                B * sinSigma
                * (cos2SigmaM
                   + B / 4
                         * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                            - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
            return b * A * (sigma - deltaSigma);
        }
    }
    // NaN input ends here as well: its comparisons are false, so neither return is reached in the
    // 200 rounds.
    throw ArgumentError(QStringLiteral("the distance formula does not converge"));
}

namespace {

QString describe(QGeoPositionInfoSource::Error error) {
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("нет доступа к геопозиции");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("геопозиция отключена");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("геопозиция не получена вовремя");
    default:
        return QStringLiteral("геопозиция недоступна");
    }
}

} // namespace

QCoro::Task<GeoFix> PlatformPositionSource::currentPosition(std::chrono::milliseconds limit) {
    // The answer comes from inside the source's own signal, and the reading ends there:
    // the source goes on a later turn of the event loop, never inside its emission.
    const auto later = [](QGeoPositionInfoSource* s) {
        if (s)
            s->deleteLater();
    };
    // Lives in the coroutine frame, so the source is released on a result, on an exception, and
    // when the waiting coroutine is destroyed.
    std::unique_ptr<QGeoPositionInfoSource, decltype(later)> source(QGeoPositionInfoSource::createDefaultSource(nullptr),
                                                                     later);
    if (!source)
        throw PositionError(QStringLiteral("геопозиция недоступна"));
    // A bit mask: satellite is preferred only if the source offers it, otherwise any method will
    // do.
    const auto methods = source->supportedPositioningMethods();
    source->setPreferredPositioningMethods(methods & QGeoPositionInfoSource::SatellitePositioningMethods
                                               ? QGeoPositionInfoSource::SatellitePositioningMethods
                                               : QGeoPositionInfoSource::AllPositioningMethods);
    // Copies of a completer share one state, so both handlers settle the same answer. The first
    // signal wins and later ones are ignored.
    core::Completer<GeoFix> answer;
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated,
                     [answer](const QGeoPositionInfo& info) mutable { answer.complete(GeoFix::fromPosition(info)); });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred,
                     [answer](QGeoPositionInfoSource::Error error) mutable {
                         answer.fail(std::make_exception_ptr(PositionError(describe(error))));
                     });
    // Called after the handlers are connected, so an error raised during the call itself is not
    // missed.
    source->requestUpdate(int(limit.count()));
    // The platform keeps its own limit; ours runs on the app clock so it holds either way.
    auto waiting = answer.wait(limit, [] { return std::make_exception_ptr(TimeoutError()); });
    GeoFix fix = co_await std::move(waiting);
    co_return fix;
}

PositionSource& PlatformPositionSource::I() {
    // Evaluated on the first call only, so the choice between replay and platform then holds for
    // the whole run.
    static NmeaPositionSource* replay = NmeaPositionSource::fromEnvironment().release(); // for the process
    if (replay)
        return *replay;
    static PlatformPositionSource platform;
    return platform;
}

namespace {

// The desktop has no per-app location permission to ask for: the service
// itself refuses a reading it does not allow, and that reading fails.
class PlatformGeoAccess final : public GeoAccess {
public:
    bool servicesEnabled() override {
        // A named replay log counts as a working service, even on a machine with no position
        // plugin.
        return !qEnvironmentVariableIsEmpty("ZUNO_NMEA_LOG") || !QGeoPositionInfoSource::availableSources().isEmpty();
    }
    GeoPermission permission() override { return GeoPermission::granted; }
    QCoro::Task<GeoPermission> requestPermission() override { co_return GeoPermission::granted; }
    PositionSource& positions() override { return PlatformPositionSource::I(); }
};

// Not owned; an installed object must outlive its use here. References already obtained from I()
// do not follow a later set().
GeoAccess* g_access = nullptr;

} // namespace

GeoAccess& GeoAccess::I() {
    static PlatformGeoAccess platform;
    return g_access ? *g_access : platform;
}

void GeoAccess::set(GeoAccess* access) { g_access = access; }

} // namespace zuno
