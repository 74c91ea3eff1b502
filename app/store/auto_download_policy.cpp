/*
 * Decides whether an attachment may download without being asked for, and keeps the rules for that
 * as JSON in the preferences store. A query picks one of two rule sets from the current networks,
 * then tests the switch, the size limit and the media kind in turn. Loading overwrites the members
 * piece by piece, so a bad value halfway leaves the earlier ones in force. Code that edits the
 * rules has to call `save()` itself.
 */
#include "store/auto_download_policy.h"

#include "core/logging.h"
#include "core/preferences.h"

#include <nlohmann/json.hpp>

namespace zuno {

namespace {

AutoDownloadPolicy* g_override = nullptr;

// Positional, in the member order of SliceRules: enabled, photos, videos, documents. Reordering
// those members would silently change both defaults.
constexpr SliceRules kWifiDefaults{true, true, false, false};
constexpr SliceRules kMobileDefaults{true, false, false, false};

// A stored rule: a boolean, or null/absent for its loading default.
bool flag(const nlohmann::ordered_json& object, const char* name, bool fallback) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return fallback;
    return it->get<bool>(); // throws on another type, which ends loading
}

} // namespace

QString networkSliceKey(NetworkSlice slice) {
    return slice == NetworkSlice::wifi ? QStringLiteral("wifi") : QStringLiteral("mobile");
}

// The pairs must stand in enum order, because `rulesOf()` indexes the array by the enum value and
// never looks at the key.
AutoDownloadPolicy::AutoDownloadPolicy(QObject* parent)
    : QObject(parent), rules{{{NetworkSlice::wifi, kWifiDefaults}, {NetworkSlice::mobile, kMobileDefaults}}} {}

AutoDownloadPolicy& AutoDownloadPolicy::I() {
    if (g_override)
        return *g_override;
    static AutoDownloadPolicy policy;
    return policy;
}

void AutoDownloadPolicy::setInstance(AutoDownloadPolicy* policy) { g_override = policy; }

bool AutoDownloadPolicy::allows(MediaKind kind, qint64 size, const ConnectivityResults& results) const {
    NetworkSlice slice;
    // Several networks can be reported at once, and this test comes first: a VPN over Wi-Fi
    // follows the wifi rules, a VPN alone the mobile ones.
    if (results.contains(ConnectivityResult::wifi) || results.contains(ConnectivityResult::ethernet))
        slice = NetworkSlice::wifi;
    else if (results.contains(ConnectivityResult::mobile) || results.contains(ConnectivityResult::vpn))
        slice = NetworkSlice::mobile;
    else
        return false;
    const SliceRules& r = rulesOf(slice);
    if (!r.enabled)
        return false;
    // The limit itself still passes: with the default of 10485760 bytes, a file of that size
    // downloads and one of 10485761 does not.
    if (maxBytes > 0 && size > maxBytes)
        return false;
    switch (kind) {
    case MediaKind::photo: return r.photos;
    case MediaKind::video: return r.videos;
    case MediaKind::document: return r.documents;
    default: return false;
    }
}

QString AutoDownloadPolicy::toJson() const {
    nlohmann::ordered_json slices = nlohmann::ordered_json::object();
    for (const auto& [slice, r] : rules)
        slices[networkSliceKey(slice).toStdString()] = {
            {"enabled", r.enabled}, {"photos", r.photos}, {"videos", r.videos}, {"documents", r.documents}};
    nlohmann::ordered_json root = {{"maxBytes", maxBytes}, {"slices", slices}};
    return QString::fromStdString(root.dump());
}

QCoro::Task<> AutoDownloadPolicy::save() {
    if (!core::Preferences::I().setString(QString::fromLatin1(kKey), toJson()))
        qCWarning(lcMedia).noquote() << "automatic-download rules not saved; kept in memory";
    co_return;
}

QCoro::Task<> AutoDownloadPolicy::load() {
    const std::optional<QString> raw = core::Preferences::I().getString(QString::fromLatin1(kKey));
    if (!raw)
        co_return;
    _apply(*raw);
    // Sent even when `_apply()` stopped early, since part of the rules may have changed by then;
    // with nothing stored it is not sent.
    Q_EMIT changed();
}

void AutoDownloadPolicy::_apply(const QString& raw) {
    try {
        const auto root = nlohmann::ordered_json::parse(raw.toStdString());
        if (!root.is_object())
            return;
        if (const auto it = root.find("maxBytes"); it != root.end() && !it->is_null()) {
            if (!it->is_number())
                return;
            maxBytes = it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
        }
        const auto slices = root.find("slices");
        if (slices == root.end() || slices->is_null())
            return;
        if (!slices->is_object())
            return;
        for (const auto& [key, member] : slices->items()) {
            NetworkSlice slice;
            if (key == "wifi")
                slice = NetworkSlice::wifi;
            else if (key == "mobile")
                slice = NetworkSlice::mobile;
            else
                continue;
            if (!member.is_object())
                return;
            // Filled completely before it replaces the slice's rules. If "videos" holds a number,
            // `flag()` throws and this slice keeps its former rules, not a mixture, while a slice
            // read earlier keeps its new ones.
            SliceRules r;
            r.enabled = flag(member, "enabled", true);
            r.photos = flag(member, "photos", true);
            r.videos = flag(member, "videos", false);
            r.documents = flag(member, "documents", false);
            rulesOf(slice) = r;
        }
    } catch (const std::exception&) {
        // What was applied before the bad value stays.
        qCWarning(lcMedia).noquote() << "automatic-download rules partly unreadable";
    }
}

} // namespace zuno
