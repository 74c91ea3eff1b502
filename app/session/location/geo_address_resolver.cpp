/*
 * Turns a position into an address by asking a geocoder over HTTP, and shortens addresses for
 * display. Found addresses go into one cache shared by all resolvers, keyed by the rounded
 * position, and a lookup tries that cache before the network. AddressLookup sits on top for a
 * point that moves: it starts a lookup when the rounded position changes and drops answers that a
 * newer point has overtaken.
 */
#include "session/location/geo_address_resolver.h"

#include "core/http_exchange.h"
#include "core/logging.h"
#include "session/location/map_services.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrlQuery>

#include <cmath>
#include <deque>

namespace zuno {

namespace {

// Answers by position key, oldest first.
struct AnswerCache {
    QHash<QString, QString> answers;
    std::deque<QString> order;

    // A known key gets the new address but keeps its place in the queue. Both containers hold the
    // same keys, and reading does not refresh an entry, so the one inserted first is evicted
    // first.
    void put(const QString& key, const QString& address) {
        if (answers.contains(key)) {
            answers[key] = address;
            return;
        }
        while (int(order.size()) >= GeoAddressResolver::kCacheSize) {
            answers.remove(order.front());
            order.pop_front();
        }
        order.push_back(key);
        answers.insert(key, address);
    }
};

// Lives as long as the process and has no lock of its own, so its users have to stay on one
// thread.
AnswerCache& cache() {
    static AnswerCache instance;
    return instance;
}

// The cache key and the request use the same rounding, so a kept answer belongs to exactly the
// position that was sent: 55.75124 becomes "55.7512" in both.
QString fixed4(double value) { return QString::number(value, 'f', 4); }

} // namespace

GeoAddressResolver::GeoAddressResolver(std::chrono::milliseconds limit, std::optional<QUrl> base)
    : _limit(limit), _base(std::move(base)),
      _http(std::make_shared<QNetworkAccessManager>()) {
    // A redirect is not followed: it comes back with its own status, which resolve treats as no
    // address, and the position goes to no other host.
    _http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

GeoAddressResolver::~GeoAddressResolver() = default;

QString GeoAddressResolver::positionKey(double latitude, double longitude) {
    return fixed4(latitude) + u':' + fixed4(longitude);
}

void GeoAddressResolver::clearCache() {
    cache().answers.clear();
    cache().order.clear();
}

std::optional<QString> GeoAddressResolver::keptAddress(double latitude, double longitude) {
    const auto found = cache().answers.constFind(positionKey(latitude, longitude));
    return found == cache().answers.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<std::optional<QString>> GeoAddressResolver::resolve(double latitude, double longitude) {
    const QString key = positionKey(latitude, longitude);
    if (const auto found = cache().answers.constFind(key); found != cache().answers.constEnd())
        co_return *found;
    QUrl url = _base ? *_base : MapServices::current().geocoderBase;
    const QString scheme = url.scheme().toLower();
    // Checked before anything is sent; a base address carrying user info is refused as well.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !url.isValid() || !isValidMapHost(url.host())
        || (scheme != u"https" && scheme != u"http") || !url.userInfo().isEmpty())
        co_return std::nullopt;

    // Appended to the base's own path, so a base ending in "/geo" asks "/geo/reverse".
    url.setPath(url.path() + QStringLiteral("/reverse"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lat"), fixed4(latitude));
    query.addQueryItem(QStringLiteral("lon"), fixed4(longitude));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    query.addQueryItem(QStringLiteral("zoom"), QStringLiteral("18"));
    query.addQueryItem(QStringLiteral("accept-language"), QStringLiteral("ru"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zuno/1.0 (dev.brexo.zuno_client)"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The manager lives on in this frame should the resolver go first.
    const std::shared_ptr<QNetworkAccessManager> http = _http;
    try {
        const core::HttpAnswer answer = co_await core::exchange(http->get(request), _limit, std::nullopt, kMaxAnswerBytes);
        if (answer.status != 200) {
            qCInfo(lcSession) << "geocoder: HTTP" << answer.status;
            co_return std::nullopt;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
        // A body that is not a JSON object, or a display_name that is missing or no string, ends
        // up as an empty address and counts as not found.
        const QString address = doc.isObject() ? doc.object().value(QStringLiteral("display_name")).toString() : QString();
        if (address.isEmpty())
            co_return std::nullopt;
        // Only found addresses are kept, so a failed position is asked again next time. After the
        // wait this uses locals and the shared cache, no members, as the resolver may be gone.
        cache().put(key, address);
        co_return address;
    } catch (const std::exception&) {
        // Not the error's text: it may carry the address asked for, and with it the position.
        qCInfo(lcSession) << "geocoder: the lookup failed";
    }
    co_return std::nullopt;
}

QString GeoAddressResolver::shortLabel(const QString& address) {
    QStringList parts;
    for (const QString& part : address.split(u','))
        if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
            parts << trimmed;
    // Empty parts are not counted. Up to three parts return the address unchanged, four keep the
    // first two, and five or more the first three: "12, Main St, Centre, Town, Country" becomes
    // "12, Main St, Centre".
    if (parts.size() < 4)
        return address;
    return parts.mid(0, parts.size() == 4 ? 2 : 3).join(QStringLiteral(", "));
}

void AddressLookup::follow(double latitude, double longitude, std::function<void()> changed) {
    QString key = GeoAddressResolver::positionKey(latitude, longitude);
    // Moves below the rounding start nothing, and neither does repeating a point whose lookup
    // failed; `changed` is not called then.
    if (_key == key)
        return;
    _key = key;
    _lookup(std::move(key), latitude, longitude, std::move(changed));
}

// The key and the callback are taken by value, so the coroutine's frame owns them across the wait.
QCoro::Task<> AddressLookup::_lookup(QString key, double latitude, double longitude, std::function<void()> changed) {
    const auto alive = _life.watch();
    ++_inFlight;
    auto resolving = _resolver.resolve(latitude, longitude);
    const std::optional<QString> address = co_await std::move(resolving);
    if (!alive)
        co_return;
    // Counted down before the check for a newer point, so overtaken lookups leave the count too.
    --_inFlight;
    // A newer point was asked for meanwhile: its answer is the one to show.
    if (_key != key)
        co_return;
    // A failed lookup also clears the previous address. Both fields are set before the callback,
    // which can then read the new state.
    _address = address;
    _failed = !address;
    if (changed)
        changed();
}

} // namespace zuno
