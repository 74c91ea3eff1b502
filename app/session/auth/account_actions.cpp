#include "session/auth/account_actions.h"

#include "core/errors.h"
#include "domain/auth_rules.h"
#include "protocol/connection.h"
#include "session/session_context.h"
#include "session/auth/sign_in.h"

namespace zuno {

// ---- login sessions ----

QCoro::Task<QList<v1::SessionInfo>> AccountActions::listSessions() {
    auto& connection = _connection.require();
    auto request = connection.listSessions(_signIn.sessionId());
    const v1::ListSessionsResult result = co_await std::move(request);
    co_return QList<v1::SessionInfo>(result.sessions().begin(), result.sessions().end());
}

QCoro::Task<> AccountActions::revokeSession(QString sessionId) {
    auto& connection = _connection.require();
    auto request = connection.revokeSession(sessionId);
    co_await std::move(request);
}

QCoro::Task<> AccountActions::revokeOtherSessions() {
    // Without our own id the server would end this device's session too.
    const QString keep = _signIn.sessionId();
    if (keep.isEmpty())
        throw StateError(texts::sessionNotIdentified());
    auto& connection = _connection.require();
    auto request = connection.revokeOtherSessions(keep);
    co_await std::move(request);
}

// ---- settings ----

QCoro::Task<AccountSettingsView> AccountActions::accountSettings() {
    auto& connection = _connection.require();
    auto request = connection.getAccountSettings();
    const v1::GetAccountSettingsResult result = co_await std::move(request);
    co_return readAccountSettings(result);
}

QCoro::Task<> AccountActions::setAutoSessionDays(quint32 days) {
    auto& connection = _connection.require();
    ZunoConnection::AccountSettingsChange change;
    change.autoSessionDays = days;
    auto request = connection.setAccountSettings(change);
    co_await std::move(request);
}

QCoro::Task<> AccountActions::setAutoDeletePrivateAfter(std::optional<quint32> seconds) {
    auto& connection = _connection.require();
    ZunoConnection::AccountSettingsChange change;
    change.autoDeletePrivateAfter = seconds;
    auto request = connection.setAccountSettings(change);
    co_await std::move(request);
}

// ---- profile ----

QCoro::Task<> AccountActions::updateProfileEx(QString displayName, ProfileChange change) {
    auto& connection = _connection.require();
    const auto alive = _life.watch();
    const auto accountId = _scope.myAccountId();
    const qint64 generation = _scope.generation();
    std::optional<QString> newUsername;
    if (change.newUsername)
        newUsername = withoutAt(*change.newUsername);
    auto request = connection.updateProfileEx(displayName, change.avatarFileId, change.bio, newUsername, change.privacy);
    v1::Account updated = co_await std::move(request);
    // Signed out or signed in as someone else meanwhile: that account is not this reply's.
    if (!alive || _scope.generation() != generation || !accountId || _scope.myAccountId() != accountId
        || updated.id() != *accountId)
        co_return;
    _signIn.setAccount(std::move(updated));
    _notifier.notify();
}

QCoro::Task<> AccountActions::setProfilePrivacy(quint32 privacy) {
    const auto& account = _signIn.account();
    const QString displayName = account ? QString::fromStdString(account->display_name()) : QString();
    ProfileChange change;
    change.privacy = privacy;
    auto updating = updateProfileEx(displayName, change);
    co_await std::move(updating);
}

// ---- other accounts ----

QCoro::Task<AccountSearchResult> AccountActions::searchAccounts(QString query, bool includeBots) {
    auto& connection = _connection.require();
    auto request = connection.searchAccounts(query, includeBots);
    const ZunoConnection::AccountSearch found = co_await std::move(request);
    co_return AccountSearchResult{.accounts = found.accounts, .queryTooShort = found.queryTooShort};
}

QCoro::Task<v1::Account> AccountActions::lookupProfile(QString username) {
    auto& connection = _connection.require();
    auto request = connection.lookupProfile(withoutAt(username));
    co_return co_await std::move(request);
}

// ---- QR login on another device ----

QCoro::Task<> AccountActions::qrLoginConfirm(QString token) {
    auto& connection = _connection.require();
    auto request = connection.qrLoginConfirm(token);
    co_await std::move(request);
}

QCoro::Task<v1::QrLoginPreview> AccountActions::qrLoginPreview(QString token) {
    auto& connection = _connection.require();
    auto request = connection.qrLoginPreview(token);
    co_return co_await std::move(request);
}

} // namespace zuno
