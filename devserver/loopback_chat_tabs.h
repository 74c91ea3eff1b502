#pragma once

// Every account's chat folders as one versioned list, the same on all its
// devices. A write names the version it is based on; one based on an older
// version is not stored and gets the current list back as a conflict. Plain
// state; the requests are in loopback_chat_tab_requests.cpp.

#include "zuno/v1/chat_tabs.pb.h"

#include <QJsonObject>
#include <QList>
#include <QtGlobal>

#include <map>
#include <set>

namespace testsupport {

class LoopbackChatTabs {
public:
    struct Account {
        qint64 version = 0; // 0: never written
        QList<zuno::v1::ChatTab> tabs;
    };

    // The account's list and version; version 0 and no folders for one that never wrote.
    zuno::v1::ChatTabsResult read(qint64 accountId) const;
    // Stores `tabs` as the next version when `expectedVersion` is the current one,
    // else answers the current list with `conflict` set and stores nothing.
    zuno::v1::ChatTabsResult write(qint64 accountId, qint64 expectedVersion, QList<zuno::v1::ChatTab> tabs);
    // Writes that were refused as conflicts since the start (for tests).
    int conflicts() const { return _conflicts; }

    // ---- what outlives the process (loopback_state_json.h) ----
    // {"1001": {"version": "3", "tabs": [{…}]}}; accounts that never wrote are left out.
    QJsonObject toJson() const;
    // Throws StateFileError for anything unreadable or of an unknown account.
    static std::map<qint64, Account> fromJson(const QJsonObject& json, const std::set<qint64>& accounts);
    void restore(std::map<qint64, Account> accounts) { _accounts = std::move(accounts); }

private:
    std::map<qint64, Account> _accounts;
    int _conflicts = 0;
};

} // namespace testsupport
