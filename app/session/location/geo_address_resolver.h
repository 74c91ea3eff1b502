#pragma once

#include "core/life_token.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zuno {

// Turns a position into an address with the reverse geocoder. Answers are kept
// for the process (the newest 128 positions, shared by every resolver); a
// failed lookup is not kept, so the next ask tries again.
class GeoAddressResolver {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{6'000};
    static constexpr int kCacheSize = 128;
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;

    // `base` is where "/reverse" is asked; by default MapServices::current()'s at each lookup.
    explicit GeoAddressResolver(std::chrono::milliseconds limit = kDefaultLimit, std::optional<QUrl> base = {});
    ~GeoAddressResolver();

    // The address, or none on any failure (network, time-out, a status other
    // than 200, an answer without a "display_name" text).
    QCoro::Task<std::optional<QString>> resolve(double latitude, double longitude);

    // The first two parts of a four-part address, the first three of a longer
    // one; a shorter address unchanged.
    static QString shortLabel(const QString& address);
    // Latitude and longitude with four decimals, joined by ":".
    static QString positionKey(double latitude, double longitude);
    // Forgets every kept answer (tests start from none).
    static void clearCache();
    // The answer kept for the position, if one is.
    static std::optional<QString> keptAddress(double latitude, double longitude);

private:
    std::chrono::milliseconds _limit;
    std::optional<QUrl> _base;
    std::shared_ptr<QNetworkAccessManager> _http;
};

// The address shown for one moving point: looks up a position only when its
// key differs from the last one asked, and keeps only the answer for that last
// key, so an older lookup that ends late never replaces a newer point's address.
class AddressLookup {
public:
    explicit AddressLookup(std::chrono::milliseconds limit = GeoAddressResolver::kDefaultLimit,
                           std::optional<QUrl> base = {})
        : _resolver(limit, std::move(base)) {}

    // `changed` runs when the answer for the last key arrives (not after this
    // object is gone). The address shown so far stays while a lookup runs.
    void follow(double latitude, double longitude, std::function<void()> changed);

    const std::optional<QString>& address() const { return _address; }
    bool failed() const { return _failed; }
    const std::optional<QString>& key() const { return _key; }
    // Lookups asked for and not yet answered, the superseded ones included.
    int lookupsInFlight() const { return _inFlight; }

private:
    QCoro::Task<> _lookup(QString key, double latitude, double longitude, std::function<void()> changed);

    GeoAddressResolver _resolver;
    std::optional<QString> _key;
    std::optional<QString> _address;
    bool _failed = false;
    int _inFlight = 0;
    core::LifeToken _life;
};

} // namespace zuno
