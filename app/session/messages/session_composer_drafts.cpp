#include "session/messages/session_composer_drafts.h"

#include "core/logging.h"
#include "session/messages/composer_drafts.h"
#include "session/session_private.h"

namespace zuno {

SessionComposerDrafts::SessionComposerDrafts(ZunoSession::Private& session) : _session(session) {
    // Only a store that exists forgets; the chat's row goes with the chat's other rows.
    _session.applier.setChatRemovedListener([this](qint64 chatId) {
        if (_drafts)
            _drafts->forget(chatId);
    });
}

SessionComposerDrafts::~SessionComposerDrafts() = default;

ComposerDrafts& SessionComposerDrafts::current() {
    if (!_drafts || _accountId != _session.myAccountId())
        _make(nullptr);
    return *_drafts;
}

void SessionComposerDrafts::bind(LocalDb* db) {
    try {
        _make(db);
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "composer drafts could not be read, kept in memory only:" << e.what();
        _make(nullptr);
    }
}

void SessionComposerDrafts::_make(LocalDb* db) {
    auto& session = _session;
    // Built before the old one goes, so a failed read leaves nothing half done.
    auto made = std::make_unique<ComposerDrafts>(db, [&session]() -> ZunoConnection* {
        return session.online() ? session.current() : nullptr;
    });
    drop();
    _drafts = std::move(made);
    _accountId = _session.myAccountId();
}

void SessionComposerDrafts::drop() {
    if (!_drafts)
        return;
    _drafts->dispose();
    // Later, not now: this may run inside the old store's own notification, and
    // a screen may still hold it until it sees the new one.
    _drafts.release()->deleteLater();
    _accountId.reset();
}

ComposerDrafts& ZunoSession::composerDrafts() { return d->composerDrafts.current(); }

} // namespace zuno
