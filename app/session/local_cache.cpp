#include "session/local_cache.h"

#include "core/errors.h"
#include "core/secret_wipe.h"
#include "core/logging.h"
#include "core/next_turn.h"
#include "domain/auth_rules.h"
#include "session/read_model.h"
#include "session/stored_history_slices.h"
#include "store/diag_events.h"
#include "store/history_reader.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include <QScopeGuard>

#include <algorithm>

namespace zuno {

namespace {

void logOpenFailure(const QString& why) {
    qCWarning(lcLocalDb).noquote() << QStringLiteral("открыть не удалось, офлайн-кэш выключен: ") + why;
}

// The first read of the file failed: under this key it is no database.
bool wrongKey(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError& e) {
        return (e.code() & 0xff) == SQLITE_NOTADB;
    } catch (...) {
        return false;
    }
}

} // namespace

LocalCache::LocalCache(PrefsZunoStore& store, SecureVault& vault) : _store(store), _vault(vault) {}

LocalCache::~LocalCache() = default;

QCoro::Task<> LocalCache::open(StoreScope scope, std::function<bool()> wanted, bool historyReader) {
    try {
        const QString dir = co_await _appSupportDir();
        // After each wait the session may be gone, and this cache with it.
        if (!wanted())
            co_return;
        const QString path = localDbFileNameIn(dir, scope);
        const bool ownsOldLayout = _store.oldLayoutOwner() == scope;
        if (ownsOldLayout)
            adoptDbFiles(oldLayoutDbFileNameIn(dir, scope.accountId), path);
        QString storedKey = _store.loadDbKey(scope);
        auto vaultKey = co_await _vault.dbKeyFor(scope);
        // A file taken over from an older version is still under the key it derived from the id alone.
        std::optional<QString> oldVaultKey;
        if (ownsOldLayout && vaultKey)
            oldVaultKey = co_await _vault.dbKeyFor(scope.accountId);
        // The passphrases are not kept once the file is open (or refused).
        const auto wipeKeys = qScopeGuard([&] {
            core::wipeSecret(storedKey);
            if (vaultKey)
                core::wipeSecret(*vaultKey);
            if (oldVaultKey)
                core::wipeSecret(*oldVaultKey);
        });
        if (!wanted())
            co_return;
        std::unique_ptr<LocalDb> db;
        if (!vaultKey) {
            DiagEvents::record(QStringLiteral("vault_unavailable"), QStringLiteral("dbkey"));
            if (storedKey.isEmpty()) {
                qCWarning(lcLocalDb) << "no database key without the vault; offline cache off for this run";
                co_return;
            }
            db = co_await LocalDb::open(path, storedKey);
        } else {
            // The older key, when one is stored, re-keys the file to the vault's.
            std::exception_ptr oldKeyFailure;
            if (!storedKey.isEmpty()) {
                try {
                    db = co_await LocalDb::open(path, storedKey, *vaultKey);
                } catch (const std::exception&) {
                    oldKeyFailure = std::current_exception();
                }
            }
            // An earlier run may have re-keyed the file and then failed to remove the old key.
            std::exception_ptr vaultKeyFailure;
            if (!db) {
                try {
                    db = co_await LocalDb::open(path, *vaultKey);
                } catch (const std::exception&) {
                    vaultKeyFailure = std::current_exception();
                }
            }
            if (vaultKeyFailure && oldVaultKey && wrongKey(vaultKeyFailure)) {
                try {
                    db = co_await LocalDb::open(path, *oldVaultKey, *vaultKey);
                    vaultKeyFailure = nullptr;
                } catch (const std::exception&) {
                    // Not that key either: handled below as a file no key reads.
                }
            }
            if (vaultKeyFailure) {
                // No key we hold reads it (the keyring lost the master key, and the vault
                // made a new one): that cache is gone for good. Set aside whole, never
                // half-read, so a fresh one starts instead of none for ever after.
                if (!wrongKey(vaultKeyFailure) || (oldKeyFailure && !wrongKey(oldKeyFailure)))
                    std::rethrow_exception(vaultKeyFailure);
                qCWarning(lcLocalDb) << "the offline cache cannot be read with the vault's key; it is set aside"
                                     << "and a fresh one starts";
                setAsideUnreadableDb(path);
                db = co_await LocalDb::open(path, *vaultKey);
            }
            if (!wanted()) {
                if (db)
                    db->dispose();
                co_return;
            }
            if (!storedKey.isEmpty())
                _store.wipeDbKey(scope);
        }
        if (!wanted()) {
            db->dispose();
            co_return;
        }
        _historyReader.reset();
        _db = std::move(db);
        ++_opened;
        _db->setRefusalListener(_refused);
        // The file is under the vault's key by now (re-keyed above), else the stored one.
        _endPages();
        if (historyReader) {
            _historyReader = std::make_unique<HistoryReader>(path, vaultKey ? *vaultKey : storedKey);
            _pagesWanted = true;
        }
    } catch (const Error& e) {
        logOpenFailure(e.text());
        if (wanted())
            _db.reset();
    } catch (const std::exception& e) {
        logOpenFailure(QString::fromUtf8(e.what()));
        if (wanted())
            _db.reset();
    }
}

void LocalCache::adopt(std::unique_ptr<LocalDb> db) {
    close();
    _db = std::move(db);
    ++_opened;
    if (_db)
        _db->setRefusalListener(_refused);
}

void LocalCache::_endPages() {
    _pagesWanted = false;
    _pagesAsked.clear();
    _pagesFrom.clear();
}

void LocalCache::close() {
    _historyReader.reset(); // a read under way stops
    _endPages();
    if (!_db)
        return;
    ++_opened;
    _db->dispose();
    _db.reset();
}

void LocalCache::adoptStoredCursor() {
    if (!_db)
        return;
    const auto stored = _db->loadCursor();
    _cursor = stored.value_or(0);
    if (!stored)
        _db->saveCursor(0);
}

QString LocalCache::storedEpochOr(const QString& fallback) const {
    if (!_db || !fallback.isEmpty())
        return fallback;
    return _db->loadServerEpoch().value_or(QString());
}

namespace {

// What the database loaded, into the model; moved, not copied: at start-up this
// is every cached message, and a copy costs as much again in time and peak memory.
// For the same seq the stored message wins unless `modelWins`.
void adoptLoaded(LoadedModel& loaded, ReadModel& model, bool modelWins) {
    for (auto it = loaded.chats.begin(); it != loaded.chats.end(); ++it)
        model.chats.insert_or_assign(it.key(), std::move(it.value()));
    for (auto it = loaded.peers.begin(); it != loaded.peers.end(); ++it)
        model.peers.insert_or_assign(it.key(), std::move(it.value()));
    for (auto chat = loaded.messages.begin(); chat != loaded.messages.end(); ++chat) {
        const qint64 chatId = chat.key();
        // The chat's map is taken over whole: no message is copied or moved one by one.
        ReadModel::BySeq<v1::Message> rows = std::move(chat.value()).toStdMap();
        auto& bySeq = model.messages[chatId];
        if (modelWins)
            for (const auto& [seq, message] : bySeq)
                rows.erase(seq);
        for (const auto& [seq, message] : rows) {
            if (message.has_post_meta()) {
                model.postMetas[chatId][seq] = message.post_meta();
                model.postMetaStale.insert(chatId);
            }
        }
        rows.merge(bySeq); // rows the model held besides stay
        bySeq = std::move(rows);
        // The newest message carrying a reply keyboard decides, whichever step loaded it.
        const auto keyboard = std::find_if(bySeq.rbegin(), bySeq.rend(), [](const auto& row) {
            return row.second.has_keyboard() && row.second.keyboard().has_reply();
        });
        if (keyboard != bySeq.rend())
            model.adoptReplyKeyboard(chatId, keyboard->second);
    }
    for (auto chat = loaded.readStates.begin(); chat != loaded.readStates.end(); ++chat) {
        auto& byAccount = model.readStates[chat.key()];
        for (auto s = chat.value().begin(); s != chat.value().end(); ++s)
            byAccount[s.key()] = s.value();
    }
    for (auto it = loaded.pinnedSeqs.begin(); it != loaded.pinnedSeqs.end(); ++it)
        model.pinned[it.key()] = it.value();
    for (auto chat = loaded.reactions.begin(); chat != loaded.reactions.end(); ++chat) {
        auto& bySeq = model.reactions[chat.key()];
        for (auto r = chat.value().begin(); r != chat.value().end(); ++r)
            if (!modelWins || !bySeq.contains(r.key()))
                bySeq[r.key()] = r.value();
    }
    for (qint64 id : loaded.hiddenChats)
        model.hiddenChats.insert(id);
}

} // namespace

void LocalCache::loadInto(ReadModel& model) const {
    if (!_db)
        return;
    LoadedModel loaded = _db->load();
    adoptLoaded(loaded, model, false);
    model.holdsStoredMessages = loaded.complete;
    model.unreadForgetAll(); // counted once, on the first query
}

void LocalCache::loadChatRowsInto(ReadModel& model, std::optional<qint64> me) {
    if (!_db)
        return;
    LoadedModel loaded = _db->loadChatRows(me);
    _chatRowIds.clear();
    for (auto it = loaded.chats.keyBegin(); it != loaded.chats.keyEnd(); ++it)
        _chatRowIds.insert(*it);
    adoptLoaded(loaded, model, false);
    _chatRowsComplete = loaded.complete;
    model.holdsStoredMessages = false;
    if (me && loaded.unread)
        model.unreadAdopt(*me, std::map<qint64, int>(loaded.unread->keyValueBegin(), loaded.unread->keyValueEnd()));
    else
        model.unreadForgetAll();
}

QCoro::Task<bool> LocalCache::loadHistoryInto(ReadModel& model, std::function<bool()> wanted,
                                             std::function<void()> sliceApplied,
                                             std::function<std::optional<qint64>()> openChat) {
    if (!_db)
        co_return false;
    // After each wait this cache may be gone, or hold another database.
    const auto alive = _life.watch();
    const quint64 opened = _opened;
    const auto current = [&] { return alive && _opened == opened && wanted(); };
    LoadedModel loaded;
    if (_historyReader) {
        auto reading = _historyReader->read();
        try {
            loaded = co_await std::move(reading);
        } catch (const std::exception& e) {
            qCWarning(lcLocalDb) << "the history reader failed, the history loads here:" << e.what();
        }
        if (!current())
            co_return false;
        _historyReader.reset();
    }
    if (!loaded.complete)
        loaded = _db->loadHistory(); // no reader, or it failed: on this connection, at once
    // The pages in by now go with the slices; one still being read comes too late.
    StoredHistorySlices slices(std::move(loaded), _chatRowIds, std::move(_pagesFrom));
    _endPages();
    const auto first = [&] { return openChat ? openChat() : std::nullopt; };
    while (slices.applyNext(model, kHistorySliceRows, first())) {
        sliceApplied();
        co_await core::nextTurn();
        if (!current())
            co_return false;
    }
    sliceApplied();
    model.holdsStoredMessages = slices.complete() && _chatRowsComplete;
    co_return true;
}

QCoro::Task<> LocalCache::loadOpenPageInto(ReadModel& model, qint64 chatId, std::function<bool()> wanted,
                                           std::function<void()> applied) {
    if (!_historyReader || !_pagesWanted || !_pagesAsked.insert(chatId).second)
        co_return;
    const auto alive = _life.watch();
    const quint64 opened = _opened;
    LoadedModel page;
    try {
        auto reading = _historyReader->readPage(chatId, kOpenPageRows);
        page = co_await std::move(reading);
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "reading the open chat's page failed, the whole read brings it:" << e.what();
        co_return;
    }
    // The whole read may have come in meanwhile: its slices own the chat then.
    if (!alive || _opened != opened || !_pagesWanted || !wanted() || !page.complete)
        co_return;
    if (const auto from = StoredHistorySlices::adoptPage(model, chatId, std::move(page))) {
        _pagesFrom[chatId] = *from;
        applied();
    }
}

bool LocalCache::applyServerEpoch(const QString& previous, const QString& epoch) {
    if (!_db) {
        // Without the offline cache a cursor of the old data still must not be used.
        if (serverEpochChanged(previous, epoch))
            _cursor = 0;
        return false;
    }
    std::optional<QString> stored;
    try {
        stored = _db->loadServerEpoch();
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "reading the server epoch failed:" << e.what();
    }
    if (!stored || stored->isEmpty()) {
        try {
            _db->saveServerEpoch(epoch);
        } catch (const std::exception& e) {
            qCWarning(lcLocalDb) << "storing the server epoch failed:" << e.what();
        }
        return false;
    }
    if (!serverEpochChanged(*stored, epoch))
        return false;

    qCInfo(lcSession) << "the server's data was reset; the local copy starts over";
    try {
        _db->clearAll();
        _db->saveCursor(0);
        _db->saveServerEpoch(epoch);
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "clearing for the new server epoch failed:" << e.what();
    }
    _cursor = 0;
    return true;
}

} // namespace zuno
