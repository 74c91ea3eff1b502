#pragma once

#include "session/session.h"

#include <memory>
#include <optional>

namespace zuno {

class ComposerDrafts;
class LocalDb;

// The session's composer drafts: one store per signed-in account, bound to its
// database once that is loaded, and made without one when asked for before
// that or after the account changed. It reaches the server only through the
// session's connection while online.
class SessionComposerDrafts {
public:
    explicit SessionComposerDrafts(ZunoSession::Private& session);
    ~SessionComposerDrafts();
    SessionComposerDrafts(const SessionComposerDrafts&) = delete;
    SessionComposerDrafts& operator=(const SessionComposerDrafts&) = delete;

    // The signed-in account's store; a new one (without a database) when the account changed.
    ComposerDrafts& current();
    // The store, if one was made; nothing is made here.
    ComposerDrafts* existing() const { return _drafts.get(); }
    // The account's database was loaded: a new store over it. A table that cannot
    // be read leaves a store without a database, so drafts still work until restart.
    void bind(LocalDb* db);
    // Logout, sign-in and disposal: the store goes; the next use makes a new one.
    void drop();

private:
    void _make(LocalDb* db);

    ZunoSession::Private& _session;
    std::unique_ptr<ComposerDrafts> _drafts;
    std::optional<qint64> _accountId;
};

} // namespace zuno
