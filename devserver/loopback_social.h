#pragma once

// What the loopback service keeps of each account's ties to others: its contacts
// and the accounts it blocked, both in the order they were added, and its account
// settings. Every entry names an account id; the request modules check that the
// account exists before they add it.

#include "zuno/v1/auth.pb.h"

#include <QJsonObject>

#include <map>
#include <set>
#include <vector>

namespace testsupport {

class LoopbackSocial {
public:
    struct Ties {
        std::vector<qint64> contacts;
        std::vector<qint64> blocked;
        zuno::v1::AccountSettings settings;
    };

    // Created on first use.
    Ties& of(qint64 accountId) { return _ties[accountId]; }
    const Ties* find(qint64 accountId) const;
    // `who` blocked `whom`.
    bool blocks(qint64 who, qint64 whom) const;
    const std::map<qint64, Ties>& all() const { return _ties; }

    // Appends `id` unless present; false when it was there already.
    static bool addOnce(std::vector<qint64>& ids, qint64 id);
    // False when `id` was not there.
    static bool remove(std::vector<qint64>& ids, qint64 id);

    // ---- what outlives the process ----
    //   {"1001": {"contacts": [1002], "blocked": [1003],
    //             "settings": {"autoSessionDays": 30, "autoDeletePrivateAfter": 3600}}}
    // A setting never made is left out.
    QJsonObject toJson() const;
    // Throws StateFileError (loopback_state_json.h) naming the bad entry; `accounts`
    // are the ids every entry must name.
    static std::map<qint64, Ties> fromJson(const QJsonObject& object, const std::set<qint64>& accounts);
    void restore(std::map<qint64, Ties> ties) { _ties = std::move(ties); }

private:
    std::map<qint64, Ties> _ties;
};

} // namespace testsupport
