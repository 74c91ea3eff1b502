// Typed requests: sign-in, profile, sessions, account settings, contacts,
// blocking, notification preferences, bots, emoji sets and diagnostics.
#include "protocol/request_call.h"

namespace zuno {

using namespace requests;

// ---- sign-in, profile and sessions ----

QCoro::Task<v1::AuthResult> ZunoConnection::register_(v1::DeviceInfo deviceInfo, QString displayName, QString email,
                                                      QString password, QString username) {
    v1::Envelope env;
    // The generated accessor ends in an underscore because `register` is a C++ keyword.
    auto& r = *env.mutable_register_();
    *r.mutable_device_info() = std::move(deviceInfo);
    r.set_display_name(utf8(displayName));
    r.set_email(utf8(email));
    r.set_password(utf8(password));
    r.set_username(utf8(username));
    // The member pointer picks what is read from the reply. A reply without auth_result gives an
    // empty AuthResult and no exception, while an error reply is raised by _call.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::auth_result);
}

QCoro::Task<v1::AuthResult> ZunoConnection::login(v1::DeviceInfo deviceInfo, std::optional<QString> email,
                                                  std::optional<QString> nickname, QString password) {
    v1::Envelope env;
    auto& r = *env.mutable_login();
    *r.mutable_device_info() = std::move(deviceInfo);
    // The server tells an e-mail login from a nickname one by which text is empty.
    r.set_email(utf8(email.value_or(QString())));
    // A missing nickname goes out as an empty text, like a missing e-mail. With no e-mail and the
    // nickname "bob" the server gets "" and "bob"; nothing here stops both from being empty.
    r.set_nickname(utf8(nickname.value_or(QString())));
    r.set_password(utf8(password));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::auth_result);
}

// Answers with the same member as login and register_, so a caller can handle all the sign-in
// results in one way.
QCoro::Task<v1::AuthResult> ZunoConnection::tokenAuth(QString accessToken) {
    v1::Envelope env;
    env.mutable_token_auth()->set_access_token(utf8(accessToken));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::auth_result);
}

// Takes the refresh token, not the access token that tokenAuth sends. The result is only returned:
// storing any new tokens is left to the caller.
QCoro::Task<v1::AuthResult> ZunoConnection::tokenRefresh(QString refreshToken) {
    v1::Envelope env;
    env.mutable_token_refresh()->set_refresh_token(utf8(refreshToken));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::auth_result);
}

QCoro::Task<v1::Account> ZunoConnection::updateProfileEx(QString displayName, std::optional<QString> avatarFileId,
                                                         std::optional<QString> bio,
                                                         std::optional<QString> newUsername,
                                                         std::optional<quint32> privacy) {
    v1::Envelope env;
    auto& r = *env.mutable_update_profile();
    // The name is a plain argument, not an optional one, so it is set on every call. A caller that
    // changes only the bio has to pass the current name too.
    r.set_display_name(utf8(displayName));
    // A given but empty avatar id removes the avatar; none keeps it.
    if (avatarFileId)
        r.set_avatar_file_id(utf8(*avatarFileId));
    // The test is for presence, not content: an empty bio is still set, and only a missing one
    // leaves the field out.
    if (bio)
        r.set_bio(utf8(*bio));
    if (newUsername)
        r.set_new_username(utf8(*newUsername));
    // Presence decides here as well, so a given privacy of 0 still reaches the setter.
    if (privacy)
        r.set_privacy(*privacy);
    const v1::ProfileUpdated updated = co_await expect(*this, std::move(env), &v1::Envelope::profile_updated);
    // The account sits one level down in the reply. If the reply or its account is missing, the
    // result is an empty Account, not an exception.
    co_return updated.account();
}

QCoro::Task<v1::Account> ZunoConnection::lookupProfile(QString username) {
    v1::Envelope env;
    env.mutable_get_profile_by_username()->set_username(utf8(username));
    // As in updateProfileEx, a reply without the member ends as an empty Account, so the caller
    // should look at the fields before using them.
    const v1::ProfileByUsername found = co_await expect(*this, std::move(env), &v1::Envelope::profile_by_username);
    co_return found.account();
}

QCoro::Task<ZunoConnection::AccountSearch> ZunoConnection::searchAccounts(QString query, bool includeBots) {
    v1::Envelope env;
    auto& r = *env.mutable_search_accounts();
    r.set_query(utf8(query));
    // The limit is fixed and no page position is sent, so one search asks for 20 accounts at the
    // most.
    r.set_limit(20);
    if (includeBots)
        r.set_include_bots(true);
    const v1::AccountSearchResult result =
        co_await expect(*this, std::move(env), &v1::Envelope::account_search_result);
    // The flag travels with the list so that a caller can tell a query that was too short from one
    // that matched nobody.
    co_return AccountSearch{toList(result.accounts()), result.query_too_short()};
}

QCoro::Task<v1::ListSessionsResult> ZunoConnection::listSessions(QString currentSessionId) {
    v1::Envelope env;
    env.mutable_list_sessions()->set_current_session_id(utf8(currentSessionId));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::list_sessions_result);
}

// Uses send, so returning normally means that the server answered with something other than an
// error. A refusal or a time-out reaches the caller as an exception.
QCoro::Task<> ZunoConnection::revokeSession(QString sessionId) {
    v1::Envelope env;
    env.mutable_revoke_session()->set_session_id(utf8(sessionId));
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::revokeOtherSessions(QString keepSessionId) {
    v1::Envelope env;
    // This names the session to spare, the reverse of revokeSession. The id is not checked here,
    // so the caller must pass the one it means to keep.
    env.mutable_revoke_other_sessions()->set_keep_session_id(utf8(keepSessionId));
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::GetAccountSettingsResult> ZunoConnection::getAccountSettings() {
    v1::Envelope env;
    // The call looks idle but is the request itself: touching the mutable accessor marks the empty
    // member as present. Without it the envelope would go out with no request inside.
    env.mutable_get_account_settings();
    co_return co_await expect(*this, std::move(env), &v1::Envelope::get_account_settings_result);
}

QCoro::Task<> ZunoConnection::setAccountSettings(AccountSettingsChange change) {
    v1::Envelope env;
    // A setting left out stays as it is on the server.
    auto& settings = *env.mutable_set_account_settings()->mutable_settings();
    // The value is not examined, only whether it was given, so 0 is passed on like any other
    // number.
    if (change.autoDeletePrivateAfter)
        settings.set_auto_delete_private_after(*change.autoDeletePrivateAfter);
    if (change.autoSessionDays)
        settings.set_auto_session_days(*change.autoSessionDays);
    // With neither setting given, the request still goes out, holding an empty settings message.
    co_await send(*this, std::move(env));
}

// Preview and confirmation are separate requests that take the same token. Nothing here links
// them, so showing the preview before confirming is up to the caller.
QCoro::Task<v1::QrLoginPreview> ZunoConnection::qrLoginPreview(QString token) {
    v1::Envelope env;
    env.mutable_qr_login_preview()->set_token(utf8(token));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::qr_login_preview_result);
}

QCoro::Task<> ZunoConnection::qrLoginConfirm(QString token) {
    v1::Envelope env;
    env.mutable_qr_login_confirm()->set_token(utf8(token));
    co_await send(*this, std::move(env));
}

// ---- contacts, blocking and notifications ----

QCoro::Task<v1::Account> ZunoConnection::addContact(QString username) {
    v1::Envelope env;
    env.mutable_add_contact()->set_username(utf8(username));
    const v1::ContactAdded added = co_await expect(*this, std::move(env), &v1::Envelope::contact_added);
    co_return added.contact();
}

QCoro::Task<QList<v1::Account>> ZunoConnection::listContacts() {
    v1::Envelope env;
    // Marks the empty member as present, as in getAccountSettings; the request has no fields to
    // fill.
    env.mutable_list_contacts();
    const v1::ContactList list = co_await expect(*this, std::move(env), &v1::Envelope::contact_list);
    // Copies the accounts into a Qt list that outlives the reply. A reply without the member gives
    // an empty list, which looks the same as having no contacts.
    co_return toList(list.contacts());
}

// Removal goes by account id although addContact goes by username; the id can be taken from the
// account that addContact or listContacts returned.
QCoro::Task<> ZunoConnection::removeContact(qint64 accountId) {
    v1::Envelope env;
    env.mutable_remove_contact()->set_account_id(accountId);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::blockUser(QString username) {
    v1::Envelope env;
    env.mutable_block_user()->set_username(utf8(username));
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::unblockUser(QString username) {
    v1::Envelope env;
    env.mutable_unblock_user()->set_username(utf8(username));
    co_await send(*this, std::move(env));
}

// Hands back the generated list message as it came, where listContacts converts its accounts to a
// QList.
QCoro::Task<v1::AccountList> ZunoConnection::getBlocked() {
    v1::Envelope env;
    env.mutable_get_blocked();
    co_return co_await expect(*this, std::move(env), &v1::Envelope::account_list);
}

QCoro::Task<v1::NotificationPrefs> ZunoConnection::getNotificationPrefs() {
    v1::Envelope env;
    env.mutable_get_notification_prefs();
    const v1::GetNotificationPrefsResult result =
        co_await expect(*this, std::move(env), &v1::Envelope::get_notification_prefs_result);
    // Preferences missing from the reply come back as a default message, which the caller cannot
    // tell from real preferences with default values.
    co_return result.prefs();
}

// The whole message is sent, with no comparison against the current state. To change one
// preference, start from what getNotificationPrefs returned and not from an empty message.
QCoro::Task<> ZunoConnection::setNotificationPrefs(v1::NotificationPrefs prefs) {
    v1::Envelope env;
    *env.mutable_set_notification_prefs()->mutable_prefs() = std::move(prefs);
    co_await send(*this, std::move(env));
}

QCoro::Task<QList<v1::ChatNotifyRule>> ZunoConnection::listChatNotifyRules() {
    v1::Envelope env;
    env.mutable_list_chat_notify_rules();
    const v1::ChatNotifyRuleList list = co_await expect(*this, std::move(env), &v1::Envelope::chat_notify_rule_list);
    co_return toList(list.rules());
}

QCoro::Task<> ZunoConnection::setChatNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule) {
    v1::Envelope env;
    auto& r = *env.mutable_set_chat_notify_rule();
    r.set_chat_id(chatId);
    // Without a rule the field stays absent and the request holds the chat id alone. That differs
    // from a given rule whose fields are all empty, which is sent as present.
    if (rule)
        *r.mutable_rule() = std::move(*rule);
    co_await send(*this, std::move(env));
}

// ---- bots and emoji sets ----

QCoro::Task<v1::MyBotsResult> ZunoConnection::myBots() {
    v1::Envelope env;
    env.mutable_my_bots();
    co_return co_await expect(*this, std::move(env), &v1::Envelope::my_bots_result);
}

QCoro::Task<v1::CreateBotResult> ZunoConnection::createBot(QString username, QString displayName) {
    v1::Envelope env;
    auto& r = *env.mutable_create_bot();
    r.set_username(utf8(username));
    r.set_display_name(utf8(displayName));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::create_bot_result);
}

// Waits for a typed result instead of using send, so the caller gets the server's answer and not
// just the fact of success.
QCoro::Task<v1::RevokeBotTokenResult> ZunoConnection::revokeBotToken(qint64 botId) {
    v1::Envelope env;
    env.mutable_revoke_bot_token()->set_bot_id(botId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::revoke_bot_token_result);
}

QCoro::Task<v1::EmojiSetList> ZunoConnection::listEmojiSets(QString scope) {
    v1::Envelope env;
    env.mutable_list_emoji_sets()->set_scope(utf8(scope));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::emoji_set_list);
}

QCoro::Task<v1::EmojiSet> ZunoConnection::getEmojiSet(QString installToken) {
    v1::Envelope env;
    auto& r = *env.mutable_get_emoji_set();
    r.set_set_id(0); // the install token alone names the set
    r.set_install_token(utf8(installToken));
    // Getting, installing, creating, publishing and adding an emoji all read this one reply
    // member, so each returns an EmojiSet of the same form.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::emoji_set_event);
}

// Sends the token together with the set id, where getEmojiSet sends 0 for the id and lets the
// token name the set.
QCoro::Task<v1::EmojiSet> ZunoConnection::installEmojiSet(QString installToken, qint64 setId) {
    v1::Envelope env;
    auto& r = *env.mutable_install_emoji_set();
    r.set_install_token(utf8(installToken));
    r.set_set_id(setId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::emoji_set_event);
}

QCoro::Task<> ZunoConnection::uninstallEmojiSet(qint64 setId) {
    v1::Envelope env;
    env.mutable_uninstall_emoji_set()->set_set_id(setId);
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::EmojiSet> ZunoConnection::createEmojiSet(QString name) {
    v1::Envelope env;
    env.mutable_create_emoji_set()->set_name(utf8(name));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::emoji_set_event);
}

// Unlike createEmojiSet and publishEmojiSet this returns no set. A caller that keeps a copy has to
// change the name there itself or fetch the set again.
QCoro::Task<> ZunoConnection::renameEmojiSet(qint64 setId, QString name) {
    v1::Envelope env;
    auto& r = *env.mutable_rename_emoji_set();
    r.set_set_id(setId);
    r.set_name(utf8(name));
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::EmojiSet> ZunoConnection::publishEmojiSet(qint64 setId) {
    v1::Envelope env;
    env.mutable_publish_emoji_set()->set_set_id(setId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::emoji_set_event);
}

QCoro::Task<v1::EmojiSet> ZunoConnection::addEmoji(qint64 setId, QString fileId, QString name) {
    v1::Envelope env;
    auto& r = *env.mutable_add_emoji();
    r.set_set_id(setId);
    r.set_file_id(utf8(fileId));
    r.set_name(utf8(name));
    // The method has no parameters for tags or animation, so each emoji added here goes out with
    // no tags and marked as not animated.
    r.set_tags(std::string());
    r.set_animated(false);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::emoji_set_event);
}

// Takes both ids, the set's and the emoji's, and returns nothing but success, so a held copy of
// the set still lists the emoji afterwards.
QCoro::Task<> ZunoConnection::deleteEmoji(qint64 setId, qint64 emojiId) {
    v1::Envelope env;
    auto& r = *env.mutable_delete_emoji();
    r.set_set_id(setId);
    r.set_emoji_id(emojiId);
    co_await send(*this, std::move(env));
}

// ---- diagnostics ----

QCoro::Task<> ZunoConnection::diagEvent(DiagEvent event) {
    v1::Envelope env;
    auto& r = *env.mutable_diag_event();
    r.set_event(utf8(event.event));
    r.set_reason(utf8(event.reason));
    r.set_detail(utf8(event.detail));
    r.set_device_model(utf8(event.deviceModel));
    r.set_client_name(utf8(event.clientName));
    r.set_client_version(utf8(event.clientVersion));
    r.set_count(event.count);
    *r.mutable_last_at() = toTimestamp(event.lastAt);
    // Waits for the server's reply like any other request, so a failed report throws. A caller for
    // whom diagnostics are a side matter must catch that itself.
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::crashReport(CrashReport report) {
    v1::Envelope env;
    auto& r = *env.mutable_crash_report();
    r.set_client_name(utf8(report.clientName));
    r.set_client_version(utf8(report.clientVersion));
    r.set_platform(utf8(report.platform));
    // The stack is copied in full; nothing here shortens it, so its size is for whoever fills the
    // report to bound.
    r.set_stack(utf8(report.stack));
    *r.mutable_occurred_at() = toTimestamp(report.occurredAt);
    co_await send(*this, std::move(env));
}

} // namespace zuno
