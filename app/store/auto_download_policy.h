#pragma once

#include "core/connectivity.h"
#include "domain/media_kind.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <utility>

namespace zuno {

enum class NetworkSlice { wifi, mobile };
QString networkSliceKey(NetworkSlice slice); // its name

struct SliceRules {
    bool enabled = true;
    bool photos = true;
    bool videos = false;
    bool documents = false;
    bool operator==(const SliceRules&) const = default;
};

// Whether another user's attachment downloads by itself, by media kind, size
// and network. One process-wide instance, kept under "zuno.autodl.v1"; the
// storage page edits `rules` and `maxBytes` directly and then calls `save`.
class AutoDownloadPolicy : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "zuno.autodl.v1";
    static constexpr qint64 kDefaultMaxBytes = 10 * 1024 * 1024;
    using Rules = std::array<std::pair<NetworkSlice, SliceRules>, 2>; // wifi, mobile

    explicit AutoDownloadPolicy(QObject* parent = nullptr);

    static AutoDownloadPolicy& I();
    // nullptr puts the process-wide policy back.
    static void setInstance(AutoDownloadPolicy* policy);

    Rules rules;
    qint64 maxBytes = kDefaultMaxBytes; // 0 or less: no limit

    SliceRules& rulesOf(NetworkSlice slice) { return rules[std::size_t(slice)].second; }
    const SliceRules& rulesOf(NetworkSlice slice) const { return rules[std::size_t(slice)].second; }

    // Wi-Fi or Ethernet use the wifi rules, mobile or VPN the mobile rules;
    // any other network (or none) never downloads by itself.
    bool allows(MediaKind kind, qint64 size, const ConnectivityResults& results) const;

    // Writes the stored form; a failed write keeps the rules in memory. Notifies nobody.
    QCoro::Task<> save();
    // Applies the stored form when there is one (what reads before a malformed
    // value stays) and then notifies.
    QCoro::Task<> load();

    QString toJson() const;

Q_SIGNALS:
    void changed();

private:
    void _apply(const QString& raw);
};

} // namespace zuno
