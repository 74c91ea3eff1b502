// The signed-in user's account, contacts, blocked users and login sessions.
#include "session/session_private.h"

namespace zuno {

QCoro::Task<QList<v1::SessionInfo>> ZunoSession::listSessions() { return d->account.listSessions(); }
QCoro::Task<> ZunoSession::revokeSession(QString sessionId) { return d->account.revokeSession(std::move(sessionId)); }
QCoro::Task<> ZunoSession::revokeOtherSessions() { return d->account.revokeOtherSessions(); }
QCoro::Task<AccountSettingsView> ZunoSession::accountSettings() { return d->account.accountSettings(); }
QCoro::Task<> ZunoSession::setAutoSessionDays(quint32 days) { return d->account.setAutoSessionDays(days); }
QCoro::Task<> ZunoSession::setAutoDeletePrivateAfter(std::optional<quint32> seconds) {
    return d->account.setAutoDeletePrivateAfter(seconds);
}
QCoro::Task<> ZunoSession::updateProfileEx(QString displayName, ProfileChange change) {
    return d->account.updateProfileEx(std::move(displayName), std::move(change));
}
QCoro::Task<> ZunoSession::setProfilePrivacy(quint32 privacy) { return d->account.setProfilePrivacy(privacy); }
QCoro::Task<AccountSearchResult> ZunoSession::searchAccounts(QString query, bool includeBots) {
    return d->account.searchAccounts(std::move(query), includeBots);
}
QCoro::Task<v1::Account> ZunoSession::lookupProfile(QString username) {
    return d->account.lookupProfile(std::move(username));
}
QCoro::Task<> ZunoSession::qrLoginConfirm(QString token) { return d->account.qrLoginConfirm(std::move(token)); }
QCoro::Task<v1::QrLoginPreview> ZunoSession::qrLoginPreview(QString token) {
    return d->account.qrLoginPreview(std::move(token));
}

QCoro::Task<QList<v1::Account>> ZunoSession::contacts(bool refresh) { return d->contacts.contacts(refresh); }
QCoro::Task<v1::Account> ZunoSession::addContact(QString username) {
    return d->contacts.addContact(std::move(username));
}
QCoro::Task<> ZunoSession::removeContact(qint64 accountId) { return d->contacts.removeContact(accountId); }
QCoro::Task<> ZunoSession::ensureContactsLoaded() { return d->contacts.ensureContactsLoaded(); }
QCoro::Task<> ZunoSession::block(QString username) { return d->contacts.block(std::move(username)); }
QCoro::Task<> ZunoSession::unblock(QString username) { return d->contacts.unblock(std::move(username)); }
bool ZunoSession::isContact(qint64 accountId) const { return d->contacts.isContact(accountId); }
bool ZunoSession::isBlocked(qint64 accountId) const { return d->contacts.isBlocked(accountId); }
std::vector<BlockedUser> ZunoSession::blockedMap() const { return d->contacts.blocked(); }
std::vector<ConversationCandidate> ZunoSession::communicationCandidates() const {
    return d->contacts.communicationCandidates();
}

} // namespace zuno
