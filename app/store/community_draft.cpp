/*
 * Keeps two independent wizard drafts in memory and copies them to and from the preferences store,
 * under keys made of the draft's prefix and a suffix. load has to run before persistNonSecrets,
 * which would otherwise write the in-memory defaults over what an earlier run stored. clear resets
 * both sides and removes exactly what keys() lists, so a field added to load and persistNonSecrets
 * belongs there too.
 */
#include "store/community_draft.h"

#include "core/preferences.h"

#include <QUuid>

namespace zuno {

CommunityDraft& CommunityDraft::channel() {
    static CommunityDraft draft(QStringLiteral("channel_draft"));
    return draft;
}

CommunityDraft& CommunityDraft::group() {
    static CommunityDraft draft(QStringLiteral("group_draft"));
    return draft;
}

QStringList CommunityDraft::keys() const {
    return {_key("_title"),      _key("_description"), _key("_selected"), _key("_create_key"),
            _key("_address"),    _key("_is_public"),   _key("_requests")};
}

void CommunityDraft::load() {
    auto& prefs = core::Preferences::I();
    title = prefs.getString(_key("_title")).value_or(QString());
    description = prefs.getString(_key("_description")).value_or(QString());
    selected = prefs.getStringList(_key("_selected")).value_or(QStringList());
    createKey = prefs.getString(_key("_create_key")).value_or(QString());
    address = prefs.getString(_key("_address")).value_or(QString());
    isPublic = prefs.getBool(_key("_is_public")).value_or(true);
    requestsRequired = prefs.getBool(_key("_requests")).value_or(false);
}

namespace {

// The wizards store the draft on every keystroke: a key that already holds
// the value is not written again, so one edit costs one flush, not seven.
template <typename T, typename Get, typename Set>
bool storeIfChanged(core::Preferences& prefs, const QString& key, const T& value, Get get, Set set) {
    // An absent key gives an empty optional, which equals no value, so even an empty title is
    // written the first time.
    if ((prefs.*get)(key) == value)
        return true;
    return (prefs.*set)(key, value);
}

} // namespace

bool CommunityDraft::persistNonSecrets() {
    auto& prefs = core::Preferences::I();
    using P = core::Preferences;
    bool ok = storeIfChanged(prefs, _key("_title"), title, &P::getString, &P::setString);
    // The call stands left of the && so that it runs even after a refusal: with ok first, one
    // refused title would skip the remaining fields.
    ok = storeIfChanged(prefs, _key("_description"), description, &P::getString, &P::setString) && ok;
    ok = storeIfChanged(prefs, _key("_selected"), selected, &P::getStringList, &P::setStringList) && ok;
    // Made once and kept: later saves store the same key, and one read back by load() is reused,
    // until clear() empties it.
    if (createKey.isEmpty())
        createKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ok = storeIfChanged(prefs, _key("_create_key"), createKey, &P::getString, &P::setString) && ok;
    ok = storeIfChanged(prefs, _key("_address"), address, &P::getString, &P::setString) && ok;
    ok = storeIfChanged(prefs, _key("_is_public"), isPublic, &P::getBool, &P::setBool) && ok;
    ok = storeIfChanged(prefs, _key("_requests"), requestsRequired, &P::getBool, &P::setBool) && ok;
    return ok;
}

bool CommunityDraft::clear() {
    title.clear();
    description.clear();
    avatar.reset();
    selected.clear();
    createKey.clear();
    address.clear();
    isPublic = true;
    requestsRequired = false;
    auto& prefs = core::Preferences::I();
    bool ok = true;
    for (const QString& key : keys())
        ok = prefs.remove(key) && ok;
    return ok;
}

} // namespace zuno
