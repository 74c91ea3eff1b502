/*
 * Turns periodic WebRTC statistics into audio reception figures for one pair: packets, loss,
 * jitter, buffer delay, gaps, round trip and route. Samples enter through observe, which compares
 * packet counts per stream with those of the previous sample to find progress, resets and silence.
 * It also picks the ICE pair in use to tell the route. When the connection is swapped,
 * transportReplaced clears the baseline so that old and new counts are not compared. Both the
 * standard reports and the older goog-prefixed ones are understood, and a value that cannot be
 * read stays unknown instead of becoming zero.
 */
#include "calls/call_qos.h"

#include <QSet>
#include <QStringList>

#include <cmath>

namespace zuno {

namespace {

// Samples that come sooner than this after the last accepted one are ignored.
constexpr qint64 minSampleGapMs = 1000;
// After a longer pause between samples, missing progress proves nothing, so the sample becomes a
// new baseline.
constexpr qint64 restartAfterMs = 3000;
// Silence since the last progress that counts as a gap.
constexpr qint64 gapMs = 3000;

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A number, or its text parsed; NaN gives none.
std::optional<double> anyDouble(const QVariant& v) {
    if (!v.isValid())
        return std::nullopt;
    double d = 0;
    if (isNumeric(v)) {
        d = v.toDouble();
    } else {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (std::isnan(d))
        return std::nullopt;
    return d;
}

// Accepts a real boolean or the exact text "true"; the number 1 does not count.
bool truthy(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return v.typeId() == QMetaType::QString && v.toString() == QLatin1String("true");
}

bool isPairType(const QString& type) {
    return type == QLatin1String("candidate-pair") || type == QLatin1String("googCandidatePair");
}

// The older mediaType is read only when kind is absent.
QString kindOf(const rtc::StatsReport& r) {
    const QVariant kind = r.values.value(QStringLiteral("kind"));
    return kind.isValid() ? kind.toString() : r.values.value(QStringLiteral("mediaType")).toString();
}

// The pointer refers into the given list and lives no longer than that list's elements.
const rtc::StatsReport* reportById(const QList<rtc::StatsReport>& reports, const QString& id) {
    for (const rtc::StatsReport& r : reports)
        if (r.id == id)
            return &r;
    return nullptr;
}

QString orUnknown(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("?"); }

QString rounded(const std::optional<double>& v) {
    return v ? QString::number(qint64(std::round(*v))) : QStringLiteral("?");
}

} // namespace

namespace qos {

// Zero is allowed; negative and infinite values give none.
std::optional<double> positiveNumber(const QVariant& value) {
    const std::optional<double> d = anyDouble(value);
    if (!d || !std::isfinite(*d) || *d < 0)
        return std::nullopt;
    return d;
}

// Takes seconds: 0.025 gives 25. The second check catches a product that overflows to infinity.
std::optional<double> milliseconds(const QVariant& value) {
    const std::optional<double> d = positiveNumber(value);
    if (!d)
        return std::nullopt;
    return positiveNumber(*d * 1000);
}

// Unsigned values beyond the qint64 range give none instead of wrapping to a negative. Other types
// go through their text, so 12.5 gives none.
std::optional<qint64> integer(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return value.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt
                                                                                : std::optional<qint64>(value.toLongLong());
    default:
        break;
    }
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace qos

// Finds the candidate pair in use, or nullptr when there is none or the reports are ambiguous. The
// pair ids named by transport reports come first; the flags on the pairs are consulted only when
// no transport names one. The result points into reports.
const rtc::StatsReport* selectedIcePair(const QList<rtc::StatsReport>& reports,
                                        const std::optional<QString>& audioTransport) {
    QStringList ids;
    for (const rtc::StatsReport& r : reports) {
        if (r.type != QLatin1String("transport") || (audioTransport && r.id != *audioTransport))
            continue;
        const QVariant v = r.values.value(QStringLiteral("selectedCandidatePairId"));
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty() && !ids.contains(v.toString()))
            ids.append(v.toString());
    }
    // Two transports naming different pairs leave no way to tell which one carries the audio.
    if (ids.size() > 1)
        return nullptr;
    if (ids.size() == 1) {
        const rtc::StatsReport* r = reportById(reports, ids.front());
        // A named pair that is not among the reports ends the search, without a fallback to the
        // flags.
        return r && isPairType(r->type) ? r : nullptr;
    }
    const rtc::StatsReport* found = nullptr;
    for (const rtc::StatsReport& r : reports) {
        if (!isPairType(r.type))
            continue;
        if (audioTransport) {
            const QVariant t = r.values.value(QStringLiteral("transportId"));
            // A pair that names no transport stays in the running.
            if (t.isValid() && t.toString() != *audioTransport)
                continue;
        }
        const bool selected = truthy(r.values.value(QStringLiteral("selected")))
                              || truthy(r.values.value(QStringLiteral("googActiveConnection")))
                              || (r.values.value(QStringLiteral("state")).toString() == QLatin1String("succeeded")
                                  && truthy(r.values.value(QStringLiteral("nominated"))));
        if (!selected)
            continue;
        if (found)
            return nullptr;
        found = &r;
    }
    return found;
}

void CallPeerQos::observe(const QList<rtc::StatsReport>& reports, qint64 atMs, bool online) {
    // An ignored sample does not move _lastAt: of samples at 0, 600 and 1200 ms, the second is
    // skipped and the third is taken.
    if (_lastAt && atMs - *_lastAt < minSampleGapMs)
        return;
    const std::optional<qint64> previousAt = _lastAt;
    _lastAt = atMs;
    if (!online)
        ++sigOfflineSamples;

    // Keyed by report id and ssrc, so a replaced stream shows up as a new key even if the totals
    // happen to agree.
    std::map<std::pair<QString, QString>, qint64> counts;
    std::optional<qint64> receivedSum, lostSum;
    std::optional<double> jitter;
    double delaySum = 0;
    qint64 emittedSum = 0;
    std::optional<QString> audioTransport;
    for (const rtc::StatsReport& r : reports) {
        if (kindOf(r) != QLatin1String("audio"))
            continue;
        const std::optional<qint64> count = qos::integer(r.values.value(QStringLiteral("packetsReceived")));
        // This report tells what the other side received from us, so it sets remoteAt and stays
        // out of the receive totals.
        if (r.type == QLatin1String("remote-inbound-rtp")) {
            if (count && *count > 0 && !remoteAt)
                remoteAt = atMs;
            continue;
        }
        const bool legacy = r.type == QLatin1String("ssrc");
        if (!legacy && r.type != QLatin1String("inbound-rtp"))
            continue;
        // Without a usable count the stream is left out entirely, with its loss and jitter.
        if (!count || *count < 0)
            continue;
        counts[{r.id, r.values.value(QStringLiteral("ssrc")).toString()}] = *count;
        receivedSum = receivedSum.value_or(0) + *count;
        if (const auto l = qos::integer(r.values.value(QStringLiteral("packetsLost"))))
            lostSum = lostSum.value_or(0) + *l;
        // The older value is already in milliseconds, while the standard one is in seconds. The
        // highest jitter among the streams is kept.
        const std::optional<double> j = legacy ? anyDouble(r.values.value(QStringLiteral("googJitterReceived")))
                                               : qos::milliseconds(r.values.value(QStringLiteral("jitter")));
        if (j && (!jitter || *j > *jitter))
            jitter = j;
        const std::optional<double> delay = anyDouble(r.values.value(QStringLiteral("jitterBufferDelay")));
        const std::optional<qint64> emitted = qos::integer(r.values.value(QStringLiteral("jitterBufferEmittedCount")));
        // Delay and count are summed over the streams and divided once at the end, so a stream
        // weighs by what it emitted: 48 s over 960 gives 50 ms.
        if (delay && emitted && *emitted > 0) {
            delaySum += *delay;
            emittedSum += *emitted;
        }
        const QVariant transport = r.values.value(QStringLiteral("transportId"));
        if (transport.typeId() == QMetaType::QString)
            audioTransport = transport.toString();
    }
    received = receivedSum;
    lost = lostSum;
    jitterMs = jitter;
    bufferMs = emittedSum != 0 ? qos::milliseconds(delaySum / double(emittedSum)) : std::nullopt;
    _observeRoute(reports, audioTransport);

    // True when the previous sample is no fair basis for comparison: there is none, it is too old,
    // or one of the two has no streams.
    const bool restart = !previousAt || atMs - *previousAt > restartAfterMs || counts.empty() || _counts.empty();
    // The size test misses a one-for-one swap: {A: 100} followed by {B: 5} has equal sizes, and
    // the lookup of B below finds the change.
    bool progress = false, drop = false, changed = counts.size() != _counts.size();
    for (const auto& [key, n] : counts) {
        const auto before = _counts.find(key);
        if (before == _counts.end()) {
            changed = true;
            continue;
        }
        progress = progress || n > before->second;
        drop = drop || n < before->second;
    }
    // A falling count is a reset even after a long pause; a changed set of streams is one only
    // between comparable samples.
    if (drop || (changed && !restart))
        ++resets;
    _counts = std::move(counts);

    const qint64 total = receivedSum.value_or(0);
    if (total >= 1) {
        if (!firstAt)
            firstAt = atMs;
        // Set by transportReplaced: the first packets on the new connection mark the recovery,
        // which also settles a gap left open on the old one.
        if (_awaitingRecovery) {
            recoveredAt = atMs;
            _awaitingRecovery = false;
            _gapRecovery = false;
        }
    }
    // Counts that cannot be compared give a new baseline. An open gap is dropped without being
    // extended, but _gapRecovery stays set, so the next progress still records a recovery. With no
    // packets yet there is no starting point, and thus no gap.
    if (restart || drop || changed) {
        gapStart.reset();
        _lastProgressAt = total >= 1 ? std::optional<qint64>(atMs) : std::nullopt;
        return;
    }
    if (progress) {
        if (_gapRecovery) {
            recoveredAt = atMs;
            _gapRecovery = false;
        }
        if (gapStart) {
            // The gap lasts until this sample, so it is measured once more before its start is
            // forgotten.
            _updateLongest(atMs);
            gapStart.reset();
        }
        _lastProgressAt = atMs;
        return;
    }
    // The gap is dated back to the last progress. With that at 10000 and samples each second,
    // 13000 opens a gap with maxGap 3000; packets at 14000 raise it to 4000 and set recoveredAt to
    // 14000. The counter rises once per gap, while the length grows with each silent sample.
    if (_lastProgressAt && atMs - *_lastProgressAt >= gapMs) {
        if (!gapStart) {
            ++gaps;
            _gapRecovery = true;
            gapStart = _lastProgressAt;
        }
        _updateLongest(atMs);
    }
}

void CallPeerQos::_updateLongest(qint64 atMs) {
    if (gapStart && atMs - *gapStart > maxGap)
        maxGap = atMs - *gapStart;
}

void CallPeerQos::_observeRoute(const QList<rtc::StatsReport>& reports, const std::optional<QString>& audioTransport) {
    // Cleared first, so that a sample without a clear pair does not show the route of an earlier
    // one.
    route.reset();
    rttMs.reset();
    const rtc::StatsReport* pair = selectedIcePair(reports, audioTransport);
    if (!pair)
        return;
    // The standard value is in seconds, while googRtt is taken as milliseconds.
    rttMs = qos::milliseconds(pair->values.value(QStringLiteral("currentRoundTripTime")));
    if (!rttMs)
        rttMs = qos::positiveNumber(pair->values.value(QStringLiteral("googRtt")));
    // The type comes from the candidate report the pair refers to, or from the older field on the
    // pair itself when no such report is found.
    const auto typeOf = [&](const char* idKey, const char* legacyKey) {
        const QVariant id = pair->values.value(QLatin1String(idKey));
        if (id.isValid())
            if (const rtc::StatsReport* c = reportById(reports, id.toString()))
                return c->values.value(QStringLiteral("candidateType")).toString();
        return pair->values.value(QLatin1String(legacyKey)).toString();
    };
    const QString local = typeOf("localCandidateId", "googLocalCandidateType");
    const QString remote = typeOf("remoteCandidateId", "googRemoteCandidateType");
    static const QSet<QString> direct = {QStringLiteral("host"), QStringLiteral("srflx"), QStringLiteral("prflx"),
                                         QStringLiteral("local"), QStringLiteral("stun")};
    // One relayed end is enough for "relay", but "direct" needs a known type at both ends: host
    // with an empty type leaves the route unknown.
    if (local == QLatin1String("relay") || remote == QLatin1String("relay"))
        route = QStringLiteral("relay");
    else if (direct.contains(local) && direct.contains(remote))
        route = QStringLiteral("direct");
}

// Empty counts make the next sample a baseline, so the swap adds one reset here and not a second
// for the new streams. firstAt, remoteAt and the gap totals stay, as they describe the whole call.
void CallPeerQos::transportReplaced() {
    // Without earlier audio there is nothing to recover; the first packets then set firstAt alone.
    if (firstAt)
        _awaitingRecovery = true;
    _counts.clear();
    _lastProgressAt.reset();
    gapStart.reset();
    received.reset();
    lost.reset();
    jitterMs.reset();
    bufferMs.reset();
    rttMs.reset();
    route.reset();
    ++resets;
}

std::optional<qint64> CallPeerQos::bothDirectionsAt() const {
    if (!firstAt || !remoteAt)
        return std::nullopt;
    // Audio flows both ways from the later of the two: 1200 and 1500 give 1500.
    return std::max(*firstAt, *remoteAt);
}

// One line of key=value items parted by spaces. The first ten are present even when unknown, shown
// as "?", while buffer delay and the two remote times are left out until known.
QString CallPeerQos::diagnosticDetail() const {
    QStringList items = {
        QStringLiteral("rx=") + orUnknown(received),
        QStringLiteral("firstMs=") + orUnknown(firstAt),
        QStringLiteral("recoveredMs=") + orUnknown(recoveredAt),
        QStringLiteral("gaps=") + QString::number(gaps),
        QStringLiteral("maxGapMs=") + QString::number(maxGap),
        QStringLiteral("resets=") + QString::number(resets),
        QStringLiteral("lost=") + orUnknown(lost),
        QStringLiteral("jitterMs=") + rounded(jitterMs),
        QStringLiteral("rttMs=") + rounded(rttMs),
        QStringLiteral("ice=") + route.value_or(QStringLiteral("?")),
    };
    if (bufferMs)
        items.append(QStringLiteral("bufMs=") + rounded(bufferMs));
    if (remoteAt)
        items.append(QStringLiteral("remoteMs=") + QString::number(*remoteAt));
    if (const auto both = bothDirectionsAt())
        items.append(QStringLiteral("bothMs=") + QString::number(*both));
    items.append(QStringLiteral("sigOfflineSamples=") + QString::number(sigOfflineSamples));
    return items.join(QLatin1Char(' '));
}

} // namespace zuno
