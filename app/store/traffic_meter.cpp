/*
 * Counts network bytes by category and by connection kind. Frames arrive through the installed
 * sink, are classified and go to recordSync(), which updates memory using the last known network;
 * record() instead loads the stored counts, probes the connection, then adds and saves. Both add
 * through _add(), which keeps the total and the per-network slices in one array and starts the
 * `since` date. The stored JSON is written by toJson() and read back by _applyRaw(). A whole frame
 * is charged to one category, even when it carries several messages.
 */
#include "store/traffic_meter.h"

#include "protocol/traffic_sink.h"

#include "core/clock.h"
#include "core/completer.h"
#include "core/preferences.h"
#include "domain/media_kind.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <cmath>

namespace zuno {

namespace {

const QString kStoreKey = QStringLiteral("zuno.traffic.v1");
constexpr auto kProbeLimit = std::chrono::seconds(2);

// trafficCategoryFromKey() searches this list, so a category left out of it would be loaded back
// as `other`.
constexpr std::array kCategories{TrafficCategory::messages, TrafficCategory::photo,  TrafficCategory::video,
                                 TrafficCategory::files,    TrafficCategory::stickers, TrafficCategory::voice,
                                 TrafficCategory::calls,    TrafficCategory::other};
// toJson() and _applyRaw() go through this list; the enum values also index `_slices`, whose size
// of 3 has to match.
constexpr std::array kSlices{TrafficSlice::total, TrafficSlice::wifi, TrafficSlice::mobile};

// Not owned: setInstance(nullptr) has to run before the meter it points to is destroyed, or I()
// returns a dangling reference.
TrafficMeter* g_override = nullptr;

// Body members whose names begin with "call" (callback ones included), by field number.
const std::vector<bool>& callMembers() {
    // Built on first use from the protobuf descriptor, so a new body member named "call..." is
    // recognised without a change here.
    static const std::vector<bool> table = [] {
        const auto* oneof = v1::Envelope::descriptor()->FindOneofByName("body");
        int maxNumber = 0;
        for (int i = 0; i < oneof->field_count(); ++i)
            maxNumber = std::max(maxNumber, oneof->field(i)->number());
        // One slot more than the highest number, because the field number is the index: a highest
        // number of 40 needs 41 slots.
        std::vector<bool> calls(std::size_t(maxNumber) + 1, false);
        for (int i = 0; i < oneof->field_count(); ++i) {
            const auto* field = oneof->field(i);
            calls[std::size_t(field->number())] = field->name().starts_with("call");
        }
        return calls;
    }();
    return table;
}

bool isCallMember(v1::Envelope::BodyCase body) {
    const auto& table = callMembers();
    // An unset body has case 0, which is no valid field number, so its slot stays false; the size
    // test covers numbers beyond the table.
    return std::size_t(body) < table.size() && table[std::size_t(body)];
}

// Takes the completer by value so that this coroutine's frame keeps its own copy and can still
// finish after the caller has stopped waiting.
QCoro::Task<> probeInto(core::Completer<ConnectivityResults> out) {
    try {
        out.complete(co_await Connectivity::I().check());
    } catch (...) {
        out.fail(std::current_exception());
    }
}

QDateTime localNow() { return core::Clock::I().now().toLocalTime(); }

} // namespace

// These strings are the storage format. Renaming one would make counts saved under the old name
// load as `other`.
QString trafficCategoryKey(TrafficCategory category) {
    switch (category) {
    case TrafficCategory::messages: return QStringLiteral("messages");
    case TrafficCategory::photo: return QStringLiteral("photo");
    case TrafficCategory::video: return QStringLiteral("video");
    case TrafficCategory::files: return QStringLiteral("files");
    case TrafficCategory::stickers: return QStringLiteral("stickers");
    case TrafficCategory::voice: return QStringLiteral("voice");
    case TrafficCategory::calls: return QStringLiteral("calls");
    case TrafficCategory::other: break;
    }
    return QStringLiteral("other");
}

TrafficCategory trafficCategoryFromKey(const QString& key) {
    for (TrafficCategory c : kCategories)
        if (trafficCategoryKey(c) == key)
            return c;
    return TrafficCategory::other;
}

// Also stored: a slice saved under a name no longer returned here is skipped on loading.
QString trafficSliceKey(TrafficSlice slice) {
    switch (slice) {
    case TrafficSlice::total: return QStringLiteral("total");
    case TrafficSlice::wifi: return QStringLiteral("wifi");
    case TrafficSlice::mobile: break;
    }
    return QStringLiteral("mobile");
}

// --- instance ---------------------------------------------------------------------

TrafficMeter::TrafficMeter(QObject* parent) : QObject(parent) {}

TrafficMeter& TrafficMeter::I() {
    if (g_override)
        return *g_override;
    static TrafficMeter meter;
    return meter;
}

void TrafficMeter::setInstance(TrafficMeter* meter) { g_override = meter; }

namespace {

// The connection counts every frame into whichever meter is current.
class MeterSink final : public TrafficSink {
public:
    MeterSink() { TrafficSink::install(this); }
    ~MeterSink() override {
        // Another sink may have been installed since; that one must not be removed.
        if (TrafficSink::current() == this)
            TrafficSink::install(nullptr);
    }
    void countFrame(const v1::Envelope& envelope, qint64 bytes) override {
        TrafficMeter::I().recordSync(TrafficMeter::classifyEnvelope(envelope), bytes);
    }
};

// Constructing this object is what connects the meter to the traffic sink, at static
// initialisation.
const MeterSink g_meterSink;

} // namespace

// --- counting -------------------------------------------------------------------

void TrafficMeter::_add(TrafficSlice slice, TrafficCategory category, qint64 bytes) {
    Counts& counts = _slices[std::size_t(slice)];
    auto it = std::find_if(counts.begin(), counts.end(), [category](const auto& e) { return e.first == category; });
    if (it == counts.end())
        counts.emplace_back(category, bytes);
    else
        it->second += bytes;
    if (!_since)
        _since = localNow();
}

// Does not touch storage; only record() and reset() write it.
void TrafficMeter::recordSync(TrafficCategory category, qint64 bytes) {
    if (bytes <= 0)
        return;
    _add(TrafficSlice::total, category, bytes);
    // Until updateConnectivity() has reported a usable network, bytes go to the total only.
    if (_network)
        _add(*_network == NetworkKind::wifi ? TrafficSlice::wifi : TrafficSlice::mobile, category, bytes);
    Q_EMIT changed();
}

QCoro::Task<> TrafficMeter::record(TrafficCategory category, qint64 bytes) {
    if (bytes <= 0)
        co_return;
    // Taken before the first suspension, since the meter may be destroyed while the probe is
    // pending; the counts may be touched only once this has been checked.
    const auto alive = _life.watch();
    co_await _ensureLoaded();
    const TrafficSlice slice = co_await _resolveSlice();
    if (!alive)
        co_return;
    _add(TrafficSlice::total, category, bytes);
    // `total` here means the network is unknown. Adding again would count the bytes twice in that
    // slice.
    if (slice != TrafficSlice::total)
        _add(slice, category, bytes);
    Q_EMIT changed();
    _persist();
}

QCoro::Task<TrafficSlice> TrafficMeter::_resolveSlice() {
    core::Completer<ConnectivityResults> probe;
    probeInto(probe); // not awaited: a slow service loses to the limit below
    ConnectivityResults results;
    try {
        results = co_await probe.wait(kProbeLimit);
    } catch (...) {
        // Slow or failing service: count in the total only.
    }
    // Order matters when several kinds are reported: wifi or ethernet wins, so wifi together with
    // vpn counts as wifi, while vpn alone counts as mobile.
    if (results.contains(ConnectivityResult::wifi) || results.contains(ConnectivityResult::ethernet))
        co_return TrafficSlice::wifi;
    if (results.contains(ConnectivityResult::mobile) || results.contains(ConnectivityResult::vpn))
        co_return TrafficSlice::mobile;
    co_return TrafficSlice::total;
}

// Uses the same order as _resolveSlice(); the two have to agree, or one connection would be split
// over two slices. When nothing matches, the last known network stays, so frames counted after a
// drop keep going to its slice.
void TrafficMeter::updateConnectivity(const ConnectivityResults& results) {
    if (results.contains(ConnectivityResult::wifi) || results.contains(ConnectivityResult::ethernet))
        _network = NetworkKind::wifi;
    else if (results.contains(ConnectivityResult::mobile) || results.contains(ConnectivityResult::vpn))
        _network = NetworkKind::mobile;
}

qint64 TrafficMeter::countOf(TrafficSlice slice, TrafficCategory category) const {
    for (const auto& [c, n] : counts(slice))
        if (c == category)
            return n;
    return 0;
}

qint64 TrafficMeter::totalOf(TrafficSlice slice) const {
    qint64 sum = 0;
    for (const auto& [c, n] : counts(slice))
        sum += n;
    return sum;
}

QCoro::Task<> TrafficMeter::reset() {
    for (Counts& counts : _slices)
        counts.clear();
    // The new period starts now, not at the next counted byte: _add() sets the date only when it
    // is unset.
    _since = localNow();
    Q_EMIT changed();
    // Saving the emptied counts matters even before the first load: _ensureLoaded() would
    // otherwise bring the old ones back.
    _persist();
    co_return;
}

// --- storage --------------------------------------------------------------------

QString TrafficMeter::toJson() const {
    nlohmann::ordered_json root;
    // A meter that has counted nothing gives {"since":null,"slices":{}}.
    root["since"] = _since ? nlohmann::ordered_json(_since->toMSecsSinceEpoch()) : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json slices = nlohmann::ordered_json::object();
    for (TrafficSlice slice : kSlices) {
        const Counts& counts = _slices[std::size_t(slice)];
        if (counts.empty())
            continue;
        nlohmann::ordered_json member = nlohmann::ordered_json::object();
        for (const auto& [category, bytes] : counts)
            member[trafficCategoryKey(category).toStdString()] = bytes;
        slices[trafficSliceKey(slice).toStdString()] = std::move(member);
    }
    root["slices"] = std::move(slices);
    return QString::fromStdString(root.dump());
}

void TrafficMeter::_persist() const {
    core::Preferences::I().setString(kStoreKey, toJson()); // a failed write keeps the counts in memory
}

QCoro::Task<> TrafficMeter::_ensureLoaded() {
    if (_loaded)
        co_return;
    const std::optional<QString> raw = core::Preferences::I().getString(kStoreKey);
    if (raw && !raw->isEmpty())
        _applyRaw(*raw);
    // Set whether or not the text was there or readable, so storage is read once and later calls
    // cannot overwrite newer counts.
    _loaded = true;
}

// Applies what it can read; the first unreadable part ends it, keeping the rest.
void TrafficMeter::_applyRaw(const QString& raw) {
    try {
        const auto root = nlohmann::ordered_json::parse(raw.toStdString());
        if (!root.is_object())
            return;
        // A `since` holding text throws here, which ends the load before any slice is applied.
        if (auto it = root.find("since"); it != root.end() && !it->is_null())
            _since = QDateTime::fromMSecsSinceEpoch(it->get<qint64>(), Qt::LocalTime);
        const auto slices = root.find("slices");
        if (slices == root.end() || slices->is_null())
            return;
        for (const auto& [sliceKey, member] : slices->items()) {
            // Named in the capture: clang before 16 cannot capture a structured binding.
            const auto slice = std::find_if(kSlices.begin(), kSlices.end(), [&name = sliceKey](TrafficSlice s) {
                return trafficSliceKey(s).toStdString() == name;
            });
            // An unknown slice name is skipped and the next one read; a known slice that is not an
            // object ends the load.
            if (slice == kSlices.end())
                continue;
            if (!member.is_object())
                return;
            Counts& counts = _slices[std::size_t(*slice)];
            for (const auto& [key, value] : member.items()) {
                if (!value.is_number())
                    return;
                // A stored float beyond the 64-bit range would not convert; such a count is unreadable.
                const double asFloat = value.is_number_float() ? value.get<double>() : 0.0;
                // The limit lies just under 2^63, about 9.22e18, since converting a larger double
                // to qint64 is undefined.
                if (value.is_number_float() && !(std::isfinite(asFloat) && std::fabs(asFloat) < 9.0e18))
                    continue;
                const qint64 bytes = value.is_number_float() ? qint64(std::trunc(asFloat)) : value.get<qint64>();
                // Fractions are cut, so 1536.7 loads as 1536, while 0.5 becomes 0 and is dropped,
                // as negative counts are.
                if (bytes < 1)
                    continue;
                const TrafficCategory category = trafficCategoryFromKey(QString::fromStdString(key));
                auto it = std::find_if(counts.begin(), counts.end(), [category](const auto& e) { return e.first == category; });
                if (it == counts.end())
                    counts.emplace_back(category, bytes);
                else
                    it->second = bytes;
            }
        }
    } catch (const std::exception&) {
        // Unreadable stored counters: keep what was applied.
    }
}

// --- classification ----------------------------------------------------------------

TrafficCategory TrafficMeter::classifyAttachment(const v1::Attachment& attachment) {
    return classifyKind(mediaKindOf(QString::fromStdString(attachment.mime()), attachment.waveform_size() > 0));
}

TrafficCategory TrafficMeter::classifyKind(MediaKind kind) {
    switch (kind) {
    case MediaKind::photo: return TrafficCategory::photo;
    case MediaKind::video: return TrafficCategory::video;
    case MediaKind::stickerEmoji: return TrafficCategory::stickers;
    case MediaKind::document:
    case MediaKind::audio: return TrafficCategory::files;
    case MediaKind::voice: return TrafficCategory::voice;
    case MediaKind::other: break;
    }
    return TrafficCategory::other;
}

TrafficCategory TrafficMeter::classifyMessage(const v1::Message& message) {
    return message.has_attachment() ? classifyAttachment(message.attachment()) : TrafficCategory::messages;
}

TrafficCategory TrafficMeter::classifyEnvelope(const v1::Envelope& envelope) {
    switch (envelope.body_case()) {
    case v1::Envelope::kSendMessage:
        return envelope.send_message().has_attachment() ? classifyAttachment(envelope.send_message().attachment())
                                                        : TrafficCategory::messages;
    case v1::Envelope::kNewMessage:
        return classifyMessage(envelope.new_message().message());
    case v1::Envelope::kMessageUpdated:
        return classifyMessage(envelope.message_updated().message());
    case v1::Envelope::kUpdateBatch: {
        // The most frequent media category wins, the first seen on a tie.
        std::vector<std::pair<TrafficCategory, int>> media;
        bool anyMessage = false;
        for (const auto& update : envelope.update_batch().updates()) {
            if (!update.has_message())
                continue;
            anyMessage = true;
            const TrafficCategory c = classifyMessage(update.message());
            // Text does not compete with media: ten text messages and one photo make the batch
            // `photo`.
            if (c == TrafficCategory::messages)
                continue;
            auto it = std::find_if(media.begin(), media.end(), [c](const auto& e) { return e.first == c; });
            if (it == media.end())
                media.emplace_back(c, 1);
            else
                ++it->second;
        }
        if (!media.empty()) {
            // The strict comparison keeps the earlier entry on a tie: photo, video, video, photo
            // gives 2 to 2, and photo stays.
            auto best = media.begin();
            for (auto it = media.begin(); it != media.end(); ++it)
                if (it->second > best->second)
                    best = it;
            return best->first;
        }
        // A batch whose updates hold no message at all is `other`; one with only text is
        // `messages`.
        return anyMessage ? TrafficCategory::messages : TrafficCategory::other;
    }
    // Unlike a batch, a page takes the first message that is not plain text, without tallying:
    // text, voice, photo, photo gives voice. An empty page is `messages`.
    case v1::Envelope::kMessagePage:
        for (const auto& message : envelope.message_page().messages())
            if (const TrafficCategory c = classifyMessage(message); c != TrafficCategory::messages)
                return c;
        return TrafficCategory::messages;
    default:
        return isCallMember(envelope.body_case()) ? TrafficCategory::calls : TrafficCategory::other;
    }
}

} // namespace zuno
