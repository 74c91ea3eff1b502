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

bool CommunityDraft::persistNonSecrets() {
    auto& prefs = core::Preferences::I();
    bool ok = prefs.setString(_key("_title"), title);
    ok = prefs.setString(_key("_description"), description) && ok;
    ok = prefs.setStringList(_key("_selected"), selected) && ok;
    if (createKey.isEmpty())
        createKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ok = prefs.setString(_key("_create_key"), createKey) && ok;
    ok = prefs.setString(_key("_address"), address) && ok;
    ok = prefs.setBool(_key("_is_public"), isPublic) && ok;
    ok = prefs.setBool(_key("_requests"), requestsRequired) && ok;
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
