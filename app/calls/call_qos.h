#pragma once

// The audio quality counters of one pair, sampled from its statistics, and the
// one-line summary sent when the pair or the call ends.

#include "calls/rtc.h"

#include <map>
#include <optional>
#include <utility>

namespace zuno {

namespace qos {
// A finite, non-negative number (or its text); none otherwise.
std::optional<double> positiveNumber(const QVariant& value);
// Seconds of the statistics as milliseconds.
std::optional<double> milliseconds(const QVariant& value);
// An integer, or one parsed from the value's text.
std::optional<qint64> integer(const QVariant& value);
} // namespace qos

// The selected ICE candidate pair of a snapshot, or none when there is none or
// it is ambiguous. `audioTransport` narrows it to one transport.
const rtc::StatsReport* selectedIcePair(const QList<rtc::StatsReport>& reports,
                                        const std::optional<QString>& audioTransport = std::nullopt);

class CallPeerQos {
public:
    std::optional<qint64> lastAt() const { return _lastAt; }
    int sigOfflineSamples = 0;
    std::optional<qint64> firstAt;
    std::optional<qint64> recoveredAt;
    std::optional<qint64> gapStart;
    qint64 maxGap = 0;
    int gaps = 0;
    int resets = 0;
    std::optional<qint64> received;
    std::optional<qint64> lost;
    std::optional<double> jitterMs;
    std::optional<double> bufferMs;
    std::optional<double> rttMs;
    std::optional<QString> route;
    std::optional<qint64> remoteAt;

    void observe(const QList<rtc::StatsReport>& reports, qint64 atMs, bool online);
    // A replacement pair takes these counters over.
    void transportReplaced();
    std::optional<qint64> bothDirectionsAt() const;
    QString diagnosticDetail() const;

private:
    void _observeRoute(const QList<rtc::StatsReport>& reports, const std::optional<QString>& audioTransport);
    void _updateLongest(qint64 atMs);

    std::optional<qint64> _lastAt;
    std::optional<qint64> _lastProgressAt;
    std::map<std::pair<QString, QString>, qint64> _counts;
    bool _awaitingRecovery = false;
    bool _gapRecovery = false;
};

} // namespace zuno
