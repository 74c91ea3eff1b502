#pragma once

#include "core/connectivity.h"
#include "core/life_token.h"
#include "domain/media_kind.h"

#include "zuno/v1/envelope.pb.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace zuno {

enum class TrafficCategory { messages, photo, video, files, stickers, voice, calls, other };
enum class TrafficSlice { total, wifi, mobile };

// Stored keys: the names as written above.
QString trafficCategoryKey(TrafficCategory category);
TrafficCategory trafficCategoryFromKey(const QString& key); // `other` for an unknown key
QString trafficSliceKey(TrafficSlice slice);

// Bytes moved over the network by purpose and by network kind, kept in memory
// and saved under "zuno.traffic.v1". Sent and received bytes count together.
class TrafficMeter : public QObject {
    Q_OBJECT
public:
    // A slice's counts in the order the categories were first counted.
    using Counts = std::vector<std::pair<TrafficCategory, qint64>>;

    explicit TrafficMeter(QObject* parent = nullptr);

    static TrafficMeter& I();
    // nullptr puts the process-wide meter back.
    static void setInstance(TrafficMeter* meter);

    // Counts on the network of this moment, then saves. For media and calls.
    QCoro::Task<> record(TrafficCategory category, qint64 bytes);
    // Memory only, on the last known network: cheap enough for every frame.
    void recordSync(TrafficCategory category, qint64 bytes);
    void updateConnectivity(const ConnectivityResults& results);

    qint64 totalOf(TrafficSlice slice) const;
    qint64 countOf(TrafficSlice slice, TrafficCategory category) const;
    const Counts& counts(TrafficSlice slice) const { return _slices[std::size_t(slice)]; }
    std::optional<QDateTime> since() const { return _since; }

    QCoro::Task<> reset();
    QString toJson() const;
    QCoro::Task<> _ensureLoaded();

    static TrafficCategory classifyEnvelope(const v1::Envelope& envelope);
    static TrafficCategory classifyMessage(const v1::Message& message);
    static TrafficCategory classifyAttachment(const v1::Attachment& attachment);
    static TrafficCategory classifyKind(MediaKind kind);

Q_SIGNALS:
    void changed();

private:
    enum class NetworkKind { wifi, mobile };

    void _add(TrafficSlice slice, TrafficCategory category, qint64 bytes);
    void _applyRaw(const QString& raw);
    void _persist() const;
    static QCoro::Task<TrafficSlice> _resolveSlice();

    std::array<Counts, 3> _slices;
    std::optional<QDateTime> _since;
    std::optional<NetworkKind> _network;
    bool _loaded = false;
    core::LifeToken _life;
};

} // namespace zuno
