#pragma once

#include "core/life_token.h"
#include "domain/account_rules.h"

#include "zuno/v1/auth.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class Notifier;
class SignIn;

// What `updateProfileEx` may change besides the display name; a field left out stays.
struct ProfileChange {
    std::optional<QString> avatarFileId; // "" removes the avatar
    std::optional<QString> bio;
    std::optional<QString> newUsername;
    std::optional<quint32> privacy;
};

struct AccountSearchResult {
    QList<v1::Account> accounts;
    bool queryTooShort = false;
};

// The signed-in user's own account: profile, settings, login sessions, search
// for other accounts and the confirmation of a QR login shown elsewhere.
class AccountActions {
public:
    AccountActions(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, SignIn& signIn)
        : _connection(connection), _scope(scope), _notifier(notifier), _signIn(signIn) {}

    QCoro::Task<QList<v1::SessionInfo>> listSessions();
    QCoro::Task<> revokeSession(QString sessionId);
    // Fails before anything else when this device's session id is unknown.
    QCoro::Task<> revokeOtherSessions();

    QCoro::Task<AccountSettingsView> accountSettings();
    QCoro::Task<> setAutoSessionDays(quint32 days);
    // None turns the default lifetime of new private chats off on the server's terms.
    QCoro::Task<> setAutoDeletePrivateAfter(std::optional<quint32> seconds);

    // The reply's account becomes the signed-in one.
    QCoro::Task<> updateProfileEx(QString displayName, ProfileChange change = {});
    // Keeps the display name by sending the current one.
    QCoro::Task<> setProfilePrivacy(quint32 privacy);

    // At most 20 accounts; bots only when asked for.
    QCoro::Task<AccountSearchResult> searchAccounts(QString query, bool includeBots = false);
    QCoro::Task<v1::Account> lookupProfile(QString username);

    QCoro::Task<> qrLoginConfirm(QString token);
    QCoro::Task<v1::QrLoginPreview> qrLoginPreview(QString token);

private:
    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    SignIn& _signIn;
    core::LifeToken _life;
};

} // namespace zuno
