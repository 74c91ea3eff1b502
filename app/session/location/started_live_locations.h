#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>

namespace zuno {

class AccountScope;
class LocalDb;

// The live locations this device started, by key ("chatId:seq"), for the
// signed-in account. Only these get a sender here: a live location I started
// on another device is reported by that device. Kept in the account's local
// database, so a restart resumes them; in memory only while there is none.
class StartedLiveLocations {
public:
    explicit StartedLiveLocations(AccountScope& scope) : _scope(scope) {}

    bool contains(const QString& key);
    void remember(const QString& key);
    void forget(const QString& key);

private:
    // Another account or database than last time: read its keys.
    void _follow();
    void _save();

    AccountScope& _scope;
    std::optional<qint64> _accountId;
    LocalDb* _db = nullptr;
    bool _loaded = false;
    std::set<QString> _keys;
};

} // namespace zuno
