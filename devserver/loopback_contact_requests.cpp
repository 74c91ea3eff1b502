// Contacts, blocked users, the search for accounts and profiles by user name.
#include "devserver/loopback_modules.h"

#include <algorithm>
#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

constexpr int kDefaultSearchLimit = 20;
constexpr int kMaxSearchLimit = 50;
constexpr int kMinQueryLength = 2;
// A bit mask, not a level: a privacy value of 12 (8 + 4) hides the account, while 4 alone does
// not.
constexpr quint32 kHiddenFromSearch = 8; // Account.privacy

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Holds no data of its own: contacts and blocked users are lists of account ids kept per account
// in the shared state. Accounts are looked up when a list is read, so a changed name shows at
// once.
class ContactRequests {
public:
    explicit ContactRequests(LoopbackState& state) : _s(state) {}

    // An account with no ties on record gets an empty list, not an error.
    v1::ContactList listContacts(const Client& client) const {
        v1::ContactList list;
        if (const auto* ties = _s.social.find(client.accountId))
            _accounts(ties->contacts, *list.mutable_contacts());
        return list;
    }

    // Only the asker's list changes; the other account's contacts stay as they are. The account is
    // returned whether or not it was a contact before.
    v1::Account addContact(const Client& client, const QString& username) {
        const auto& other = _other(client, username, "нельзя добавить в контакты себя");
        LoopbackSocial::addOnce(_s.social.of(client.accountId).contacts, other.id());
        return other;
    }

    // Takes an id and looks up no account, so a contact can be removed even if its account is
    // banned or no longer found.
    void removeContact(const Client& client, qint64 accountId) {
        // Removing someone who is not a contact leaves the list as it is.
        LoopbackSocial::remove(_s.social.of(client.accountId).contacts, accountId);
    }

    // Touches the blocked list alone: someone who is also a contact remains one.
    void block(const Client& client, const QString& username) {
        const auto& other = _other(client, username, "нельзя заблокировать себя");
        LoopbackSocial::addOnce(_s.social.of(client.accountId).blocked, other.id());
    }

    // The name is resolved as in block(), so the same refusals come before the list is touched.
    void unblock(const Client& client, const QString& username) {
        const auto& other = _other(client, username, "нельзя разблокировать себя");
        LoopbackSocial::remove(_s.social.of(client.accountId).blocked, other.id());
    }

    v1::AccountList blocked(const Client& client) const {
        v1::AccountList list;
        if (const auto* ties = _s.social.find(client.accountId))
            _accounts(ties->blocked, *list.mutable_accounts());
        return list;
    }

    // By user name and display name, case-insensitively; people who hid themselves
    // from search, banned accounts and the asker never show.
    v1::AccountSearchResult search(const Client& client, const v1::SearchAccountsRequest& request) const {
        v1::AccountSearchResult result;
        QString query = text(request.query()).trimmed();
        // Just one leading sign is dropped, and after trimming: " @bob" searches for "bob",
        // "@@bob" for "@bob".
        if (query.startsWith(QLatin1Char('@')))
            query.remove(0, 1);
        // Measured after trimming and dropping the sign, so "@a" counts as one character and is
        // too short. The asker gets a flag in a normal reply instead of an error.
        if (query.size() < kMinQueryLength) {
            result.set_query_too_short(true);
            return result;
        }
        // A limit of 0 or less means the default: 0 gives 20, 10 stays 10, and 80 is cut to 50.
        const int limit = request.limit() > 0 ? std::min(request.limit(), kMaxSearchLimit) : kDefaultSearchLimit;
        for (const auto* record : _s.accounts.records()) {
            const v1::Account& account = record->account;
            // Accounts are taken in the order of records(), with no ranking, and the reply does
            // not say that more would have matched.
            if (result.accounts_size() >= limit)
                break;
            if (account.id() == client.accountId || account.banned() || (account.privacy() & kHiddenFromSearch))
                continue;
            // System accounts are left out even when bots are asked for; bots show on request.
            if (account.type() == v1::ACCOUNT_TYPE_SYSTEM
                || (account.type() == v1::ACCOUNT_TYPE_BOT && !request.include_bots()))
                continue;
            // Matches anywhere in either name, so "ob" finds "Bob".
            if (text(account.username()).contains(query, Qt::CaseInsensitive)
                || text(account.display_name()).contains(query, Qt::CaseInsensitive))
                *result.add_accounts() = account;
        }
        return result;
    }

    // Hiding from search has no effect here: whoever knows the user name gets the profile, and
    // one's own is answered too.
    v1::Account profile(const QString& username) const {
        const auto* record = _s.accounts.findByUsername(username);
        if (!record || record->account.banned())
            throw notFound();
        return record->account;
    }

private:
    // Keeps the order of the ids and skips those without an account, so the result can be shorter
    // than the stored list. Banned accounts are not filtered out.
    void _accounts(const std::vector<qint64>& ids, google::protobuf::RepeatedPtrField<v1::Account>& out) const {
        for (qint64 id : ids)
            if (const auto* record = _s.accounts.find(id))
                *out.Add() = record->account;
    }

    // Unknown and banned accounts share this error, so the asker cannot tell one from the other.
    static ServiceError notFound() { return {v1::ERROR_CODE_NOT_FOUND, QStringLiteral("пользователь не найден")}; }

    // Finds the account that an asker's request names, or throws before any list is changed. The
    // result refers to the stored account itself, so use or copy it before accounts change. The
    // refusal text is read as UTF-8.
    const v1::Account& _other(const Client& client, const QString& username, const char* selfRefusal) {
        const auto* record = _s.accounts.findByUsername(username);
        if (!record || record->account.banned())
            throw notFound();
        if (record->account.id() == client.accountId)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QString::fromUtf8(selfRefusal)};
        return record->account;
    }

    LoopbackState& _s;
};

} // namespace

// Each handler holds a share of the one ContactRequests, which lives as long as any of them does.
// The state is held by reference and must outlive the handlers.
void addContactRequests(RequestTable& table, LoopbackState& state) {
    auto requests = std::make_shared<ContactRequests>(state);
    table.add(Envelope::kListContacts, [requests](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_contact_list() = requests->listContacts(client);
    });
    table.add(Envelope::kAddContact, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_contact_added()->mutable_contact() =
            requests->addContact(client, text(request.add_contact().username()));
    });
    table.add(Envelope::kRemoveContact, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->removeContact(client, request.remove_contact().account_id());
        // Calling the mutable accessor is enough to mark this field as present, so the reply
        // carries an answer even without content.
        reply.mutable_contact_removed();
    });
    table.add(Envelope::kBlockUser, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->block(client, text(request.block_user().username()));
        reply.mutable_ok();
    });
    table.add(Envelope::kUnblockUser, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->unblock(client, text(request.unblock_user().username()));
        reply.mutable_ok();
    });
    table.add(Envelope::kGetBlocked, [requests](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_account_list() = requests->blocked(client);
    });
    table.add(Envelope::kSearchAccounts, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_account_search_result() = requests->search(client, request.search_accounts());
    });
    // The asker is not passed on, so the answer is the same for everyone.
    table.add(Envelope::kGetProfileByUsername, [requests](Client&, const Envelope& request, Envelope& reply) {
        *reply.mutable_profile_by_username()->mutable_account() =
            requests->profile(text(request.get_profile_by_username().username()));
    });
}

} // namespace testsupport
