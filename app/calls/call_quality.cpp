#include "calls/call_quality.h"

#include "calls/call_qos.h"

#include <QSet>

#include <cmath>

namespace zuno {

namespace {

constexpr qint64 minSampleGapMs = 1000;
constexpr qint64 continuousMs = 3000;
constexpr qint64 runBreakMs = 6000;
constexpr qint64 poorRunMs = 10000;
constexpr qint64 goodRunMs = 20000;
constexpr double poorLoss = 0.08;

QString kindOf(const rtc::StatsReport& r) {
    const QVariant kind = r.values.value(QStringLiteral("kind"));
    return kind.isValid() ? kind.toString() : r.values.value(QStringLiteral("mediaType")).toString();
}

std::optional<double> plainNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

bool DirectionQuality::observe(qint64 atMs, std::optional<bool> poor) {
    if (!poor)
        return false;
    const std::optional<qint64> previous = _lastAt;
    _lastAt = atMs;
    if (*poor == _limited || !previous || atMs - *previous > runBreakMs)
        _since.reset();
    if (*poor == _limited)
        return false;
    if (!_since)
        _since = atMs;
    if (atMs - *_since < (*poor ? poorRunMs : goodRunMs))
        return false;
    _limited = *poor;
    _since.reset();
    return true;
}

bool PairQuality::_fresh(const QString& id, double timestamp) {
    const auto previous = _seen.constFind(id);
    const std::optional<double> before =
        previous == _seen.constEnd() ? std::nullopt : std::optional<double>(*previous);
    _seen.insert(id, timestamp);
    if (!std::isfinite(timestamp))
        return false;
    return !before || timestamp > *before;
}

bool PairQuality::observe(const QList<rtc::StatsReport>& reports, qint64 atMs, std::optional<qint64> lost,
                          std::optional<qint64> resets, std::optional<qint64> received) {
    if (_lastAt && atMs - *_lastAt < minSampleGapMs)
        return false;
    const bool continuous = _lastAt && atMs - *_lastAt <= continuousMs && resets == _lastResets;
    _lastResets = resets;
    _lastAt = atMs;

    std::optional<bool> incoming;
    if (continuous && received && lost && _lastReceived && _lastLost) {
        const qint64 r = *received - *_lastReceived;
        const qint64 l = *lost - *_lastLost;
        if (r >= 0 && l >= 0 && r + l >= 10)
            incoming = double(l) / double(r + l) >= poorLoss;
    }
    _lastReceived = received;
    _lastLost = lost;

    std::optional<bool> slow;
    if (const rtc::StatsReport* pair = selectedIcePair(reports)) {
        const std::optional<double> rate = plainNumber(pair->values.value(QStringLiteral("availableOutgoingBitrate")));
        if (rate && std::isfinite(*rate) && *rate > 0 && _fresh(pair->id, pair->timestamp))
            slow = *rate < 200000 || (*rate < 400000 && bandwidth.limited());
    }
    const bool a = bandwidth.observe(atMs, slow);

    std::optional<bool> outgoing;
    for (const rtc::StatsReport& r : reports) {
        if (r.type != QLatin1String("remote-inbound-rtp") || kindOf(r) != QLatin1String("audio"))
            continue;
        const std::optional<double> fraction = plainNumber(r.values.value(QStringLiteral("fractionLost")));
        if (!fraction || !(*fraction >= 0 && *fraction <= 1))
            continue;
        const std::optional<double> count = plainNumber(r.values.value(QStringLiteral("reportsReceived")));
        const double freshness = count ? *count : r.timestamp;
        const auto previous = _seen.constFind(r.id);
        const std::optional<double> before =
            previous == _seen.constEnd() ? std::nullopt : std::optional<double>(*previous);
        _seen.insert(r.id, freshness);
        if (!std::isfinite(freshness) || (before && freshness <= *before))
            continue;
        outgoing = (outgoing && *outgoing) || *fraction >= poorLoss;
    }
    QSet<QString> present;
    for (const rtc::StatsReport& r : reports)
        present.insert(r.id);
    for (auto it = _seen.begin(); it != _seen.end();)
        it = present.contains(it.key()) ? std::next(it) : _seen.erase(it);

    const bool b = outgoingLoss.observe(atMs, outgoing);
    const bool c = incomingLoss.observe(atMs, incoming);
    return a || b || c;
}

} // namespace zuno
