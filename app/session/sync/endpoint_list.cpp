/*
 * Keeps the ordered list of server addresses and decides which address and which transport,
 * WebSocket or long polling, the next attempt uses. choose() walks the list in a circle and turns
 * to long polling after two full rounds without an adopted connection; noteLifeEnded() does so for
 * a limited time when WebSocket connections keep ending early. The way back is the end of that
 * time or repeated long-poll failures. adopted() has to follow each success, or the rounds would
 * go on counting.
 */
#include "session/sync/endpoint_list.h"

#include "core/clock.h"
#include "core/logging.h"
#include "domain/auth_rules.h"
#include "store/dev_server.h"

#include <QHostAddress>
#include <QUrl>

namespace zuno {

namespace {

constexpr qint64 kShortLifeMs = 45'000;
constexpr qint64 kFlapWindowMs = 180'000;
constexpr int kShortLivesToLongPoll = 3;
constexpr qint64 kForcedLongPollMs = 600'000;
constexpr qint64 kLongPollFailuresToWs = 3;
constexpr qint64 kRoundsToLongPoll = 2;

bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QStringList EndpointList::defaultEndpoints() {
    return {
        QStringLiteral("wss://ws.zuno.chat/ws"),
        QStringLiteral("wss://ws2.zuno.chat/ws"),
    };
}

std::optional<QString> EndpointList::best() const {
    return _urls.isEmpty() ? std::nullopt : std::optional<QString>(_urls.first());
}

// An empty saved list becomes the first built-in address, since choose() needs at least one.
void EndpointList::restore(const QStringList& urls) {
    _urls = urls.isEmpty() ? QStringList{defaultEndpoints().first()} : urls;
}

void EndpointList::setSignIn(const QString& serverUrl) {
    _urls = QStringList{serverUrl};
    const QStringList builtIn = defaultEndpoints();
    // A built-in server brings the other built-in ones along as fallbacks; any other server stays
    // alone in the list.
    if (builtIn.contains(serverUrl)) {
        for (const QString& url : builtIn) {
            if (url != serverUrl)
                _urls << url;
        }
    }
    _resetTransport();
}

void EndpointList::clear() {
    _urls.clear();
    _resetTransport();
}

void EndpointList::_resetTransport() {
    _attempt = _rounds = _longPollFailures = 0;
    _longPoll = false;
    _longPollUntil.reset();
    _shortLives.clear();
}

// The list must not be empty, as the remainder by 0 is undefined. With addresses a and b the
// attempts go a, b, a, b; the fourth completes round 2, so that attempt already uses long polling.
QString EndpointList::choose() {
    const qint64 count = _urls.size();
    const QString endpoint = _urls.at(int(_attempt % count));
    ++_attempt;
    if (_attempt % count == 0) {
        ++_rounds;
        if (_rounds >= kRoundsToLongPoll)
            _longPoll = true;
    }
    // Only long polling forced by short lives has an end time; the kind reached through failed
    // rounds stays until longPollFailed() or a reset ends it.
    if (_longPoll && _longPollUntil && core::Clock::I().monotonicMs() >= *_longPollUntil) {
        _longPoll = false;
        _longPollUntil.reset();
        _longPollFailures = 0;
    }
    return endpoint;
}

void EndpointList::adopted() {
    _attempt = 0;
    _rounds = 0;
}

void EndpointList::longPollFailed() {
    // The count goes up only while long polling is on; the third failure returns to WebSocket with
    // the rounds at 0.
    if (!_longPoll || ++_longPollFailures < kLongPollFailuresToWs)
        return;
    _longPoll = false;
    _longPollFailures = 0;
    _rounds = 0;
}

// Returns the life's length only when it causes the switch. Lives of 10 s ending at 0, 60 and 120
// s make three within 180 s, so the third returns 10000. A life over 45 s in between would have
// cleared the list.
std::optional<qint64> EndpointList::noteLifeEnded(bool longPoll, qint64 lifeStartMs) {
    if (longPoll)
        return std::nullopt;
    const qint64 nowMs = core::Clock::I().monotonicMs();
    const qint64 lifeMs = nowMs - lifeStartMs;
    if (lifeMs > kShortLifeMs) {
        _shortLives.clear();
        return std::nullopt;
    }
    _shortLives.append(nowMs);
    _shortLives.removeIf([nowMs](qint64 end) { return end < nowMs - kFlapWindowMs; });
    if (_shortLives.size() < kShortLivesToLongPoll)
        return std::nullopt;
    _shortLives.clear();
    _longPoll = true;
    _longPollUntil = nowMs + kForcedLongPollMs;
    _rounds = 0;
    _longPollFailures = 0;
    return lifeMs;
}

// wss passes with any host, other schemes than ws fail, and ws has to meet the conditions further
// down.
bool EndpointList::acceptable(const QString& url, const QString& loginServer) {
    const QUrl candidate(url);
    if (!candidate.isValid() || candidate.host().isEmpty())
        return false;
    const QString scheme = candidate.scheme().toLower();
    if (scheme == u"wss")
        return true;
    if (scheme != u"ws")
        return false;
    // Plain ws is for development only: a loopback server or the developer's own,
    // and only to other ports of that same host.
    const QUrl signIn(loginServer);
    if (signIn.scheme().toLower() != u"ws" || candidate.host().compare(signIn.host(), Qt::CaseInsensitive) != 0)
        return false;
    const std::optional<QString> devServer = DevServerOverride::load();
    return isLoopbackHost(signIn.host()) || (devServer && QUrl(devServer->trimmed()).host() == signIn.host());
}

// Unacceptable addresses are left out before merging, so one bad entry does not cost the others.
// On false the current list stays as it was.
bool EndpointList::adoptServerEndpoints(const v1::HelloAck& ack, const QString& loginServer) {
    v1::HelloAck accepted;
    for (const v1::Endpoint& endpoint : ack.endpoints()) {
        const QString url = QString::fromStdString(endpoint.url()).trimmed();
        if (url.isEmpty())
            continue;
        if (!acceptable(url, loginServer)) {
            qCWarning(lcSession).noquote() << QStringLiteral("endpoint from the server not taken (unencrypted):") << url;
            continue;
        }
        *accepted.add_endpoints() = endpoint;
    }
    const auto merged = mergedEndpoints(accepted, _urls.isEmpty() ? QString() : _urls.first());
    if (!merged)
        return false;
    _urls = *merged;
    return true;
}

// False means nothing changed: the address is unknown or already first. Promoting c in a, b, c
// gives c, a, b, the order choose() follows.
bool EndpointList::promote(const QString& url) {
    if (_urls.isEmpty() || _urls.first() == url || !_urls.contains(url))
        return false;
    _urls.removeAll(url);
    _urls.prepend(url);
    return true;
}

} // namespace zuno
