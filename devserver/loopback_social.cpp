/*
 * Keeps a map from account id to that account's contacts, blocked accounts and settings, and turns
 * it into JSON and back. The two lists are vectors held free of duplicates by addOnce, which both
 * live changes and the loader can go through. Loading checks every id against the known accounts
 * and builds a separate map, so a bad entry throws before anything in use has changed; restore()
 * then puts the finished map in place.
 */
#include "devserver/loopback_social.h"

#include "devserver/loopback_state_json.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>
#include <optional>

namespace testsupport {

namespace {

// Joins place and reason into one message, such as "social.1001.contacts: not a list". Being
// noreturn, it lets the readers below use a value straight after their check.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw StateFileError(QStringLiteral("%1: %2").arg(where, what).toStdString());
}

QJsonArray idsToJson(const std::vector<qint64>& ids) {
    QJsonArray out;
    for (qint64 id : ids)
        out.append(id);
    return out;
}

std::vector<qint64> idsFromJson(const QJsonObject& object, const QString& key, const QString& where,
                                const std::set<qint64>& accounts) {
    // A missing key counts as an empty list, while a key with any other non-list value, null
    // included, is an error.
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        fail(where + QLatin1Char('.') + key, QStringLiteral("not a list"));
    std::vector<qint64> out;
    for (const QJsonValue& item : value.toArray()) {
        const qint64 id = item.toInteger();
        // The order of the tests matters: addOnce both appends the id and detects a repeat, so it
        // runs only once the id is known to be a number and an account. [1002, 1002] fails on its
        // second item.
        if (!item.isDouble() || !accounts.count(id) || !LoopbackSocial::addOnce(out, id))
            fail(where + QLatin1Char('.') + key, QStringLiteral("names an unknown account, or one twice"));
    }
    return out;
}

std::optional<quint32> settingFromJson(const QJsonObject& settings, const QString& key, const QString& where) {
    const QJsonValue value = settings.value(key);
    if (value.isUndefined())
        return std::nullopt;
    // The default of -1 stands in for what has no whole value, so 1.5 is refused by the same range
    // test as a negative number. 4294967296 is refused too, since the cast below would turn it
    // into 0.
    const qint64 number = value.toInteger(-1);
    if (!value.isDouble() || number < 0 || number > std::numeric_limits<quint32>::max())
        fail(where + QLatin1Char('.') + key, QStringLiteral("not a number of the setting's range"));
    return quint32(number);
}

} // namespace

const LoopbackSocial::Ties* LoopbackSocial::find(qint64 accountId) const {
    auto it = _ties.find(accountId);
    return it == _ties.end() ? nullptr : &it->second;
}

// Blocking goes one way: 1001 blocking 1002 says nothing about the reverse. It looks up through
// find(), not of(), so asking about an account without ties adds no entry for it.
bool LoopbackSocial::blocks(qint64 who, qint64 whom) const {
    const Ties* ties = find(who);
    return ties && std::find(ties->blocked.begin(), ties->blocked.end(), whom) != ties->blocked.end();
}

bool LoopbackSocial::addOnce(std::vector<qint64>& ids, qint64 id) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
        return false;
    ids.push_back(id);
    return true;
}

bool LoopbackSocial::remove(std::vector<qint64>& ids, qint64 id) {
    const auto before = ids.size();
    // std::remove only moves the kept ids forward in their old order; erase then cuts off the
    // tail. The size shrinks only if the id was there, which gives the return value.
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    return ids.size() != before;
}

QJsonObject LoopbackSocial::toJson() const {
    QJsonObject out;
    for (const auto& [accountId, ties] : _ties) {
        QJsonObject settings;
        // Presence is tested rather than the value, so a setting explicitly made 0 is written and
        // read back as set. The cast picks one QJsonValue constructor, as a quint32 would fit
        // several equally well.
        if (ties.settings.has_auto_session_days())
            settings.insert(QStringLiteral("autoSessionDays"), qint64(ties.settings.auto_session_days()));
        if (ties.settings.has_auto_delete_private_after())
            settings.insert(QStringLiteral("autoDeletePrivateAfter"),
                            qint64(ties.settings.auto_delete_private_after()));
        out.insert(QString::number(accountId), QJsonObject{
                                                   {QStringLiteral("contacts"), idsToJson(ties.contacts)},
                                                   {QStringLiteral("blocked"), idsToJson(ties.blocked)},
                                                   {QStringLiteral("settings"), settings},
                                               });
    }
    return out;
}

std::map<qint64, LoopbackSocial::Ties> LoopbackSocial::fromJson(const QJsonObject& object,
                                                                const std::set<qint64>& accounts) {
    std::map<qint64, Ties> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString where = QStringLiteral("social.%1").arg(it.key());
        bool ok = false;
        const qint64 accountId = it.key().toLongLong(&ok);
        if (!ok || !accounts.count(accountId))
            fail(where, QStringLiteral("not the ties of a known account"));
        if (!it.value().isObject())
            fail(where, QStringLiteral("not an object"));
        const QJsonObject item = it.value().toObject();
        Ties ties;
        ties.contacts = idsFromJson(item, QStringLiteral("contacts"), where, accounts);
        ties.blocked = idsFromJson(item, QStringLiteral("blocked"), where, accounts);
        const QJsonValue settings = item.value(QStringLiteral("settings"));
        // Absent settings pass, because toObject() on an undefined value gives an empty object and
        // both lookups below then find nothing.
        if (!settings.isUndefined() && !settings.isObject())
            fail(where + QStringLiteral(".settings"), QStringLiteral("not an object"));
        const QString settingsWhere = where + QStringLiteral(".settings");
        if (auto days = settingFromJson(settings.toObject(), QStringLiteral("autoSessionDays"), settingsWhere))
            ties.settings.set_auto_session_days(*days);
        if (auto after = settingFromJson(settings.toObject(), QStringLiteral("autoDeletePrivateAfter"), settingsWhere))
            ties.settings.set_auto_delete_private_after(*after);
        out.emplace(accountId, std::move(ties));
    }
    return out;
}

} // namespace testsupport
