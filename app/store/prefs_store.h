#pragma once

#include "core/life_token.h"
#include "store/outbox_item.h"
#include "store/store_scope.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace zuno {

class SecureVault;

// The stored sign-in.
struct SavedAuth {
    QStringList urls; // WebSocket endpoints, best first
    QString loginServer;
    QString serverEpoch;
    QString access;
    QString refresh;
    qint64 accountId = 0;
    QString username;
    QString displayName;
    QString resumeToken;
    QString sessionId;

    QString url() const { return urls.isEmpty() ? QString() : urls.first(); }

    nlohmann::ordered_json toJson() const;
    // Throws DecodeError when a required member is missing or of another type.
    static SavedAuth fromJson(const nlohmann::ordered_json& json);

    bool operator==(const SavedAuth&) const = default;
};

// An account's stored outbox lists as read back.
struct StoredOutbox {
    std::vector<OutboxItem> queued;
    std::vector<OutboxItem> failed;
    // False when the vault could not open what is stored: entries may be missing.
    bool readWhole = true;
};

// What the session finds again after a restart: the stored sign-in with its
// tokens sealed by the vault, the sync cursor and the outbox lists per account
// at its server (a StoreScope). Tokens are sealed bound to their slot, account
// and sign-in server; outbox entries to their list, whose key names both. Values in an older form are read once and
// rewritten. No cache: every call goes to the preferences store.
class PrefsZunoStore {
public:
    explicit PrefsZunoStore(SecureVault& vault);

    // None when nothing is stored, or when the stored sign-in cannot be read
    // (logged; the next sign-in overwrites it).
    QCoro::Task<std::optional<SavedAuth>> loadAuth();
    // True after a load whose sealed tokens did not open (the secure store is
    // missing, locked, or not the one they were sealed with): they stay stored,
    // and until a save can seal, saves and clears leave the stored sign-in alone.
    bool outOfReach() const { return _outOfReach; }
    QCoro::Task<> saveAuth(SavedAuth auth);
    void clearAuth();

    std::optional<qint64> loadCursor(const StoreScope& scope);
    // False when the preferences store refused the write.
    bool saveCursor(const StoreScope& scope, qint64 cursor);

    // Entries that cannot be read are skipped with a log line.
    QCoro::Task<std::vector<OutboxItem>> loadOutbox(StoreScope scope);
    QCoro::Task<std::vector<OutboxItem>> loadFailed(StoreScope scope);
    // Both lists, and whether they were read whole.
    QCoro::Task<StoredOutbox> loadLists(StoreScope scope);
    // Throws StateError "Could not persist the outbox" when the write did not happen.
    QCoro::Task<> saveOutbox(StoreScope scope, std::vector<OutboxItem> items);
    // The same write; a refused one is only logged.
    QCoro::Task<> saveFailed(StoreScope scope, std::vector<OutboxItem> items);
    // Both lists in one write, so an item moving between them is never in both
    // or in neither on disk. Throws StateError "Could not persist the outbox".
    QCoro::Task<> saveLists(StoreScope scope, std::vector<OutboxItem> queued, std::vector<OutboxItem> failed);
    // Whether the vault can seal (and open) entries now. Once it could, it can
    // for the rest of the run: the vault keeps its key.
    QCoro::Task<bool> canSeal();

    // Explicit opens of received media, one boolean entry per open, kept per
    // scope (server, epoch, account) until the server has taken them.
    // Throws StateError "could not persist media open" when the write is refused;
    // then keeps only the file's newest open.
    void recordMediaOpen(const QString& scope, const QString& fileId, qint64 openedAtMs);
    // File id → its newest open time; malformed entries are skipped.
    std::map<QString, qint64> loadMediaOpens(const QString& scope);
    // Removes the file's opens at or before `limitMs`.
    void acknowledgeMediaOpen(const QString& scope, const QString& fileId, qint64 limitMs);
    void clearMediaOpens(const QString& scope);
    static QString _mediaOpenPrefix(const QString& scope);
    static QString _mediaOpenFilePrefix(const QString& scope, const QString& fileId);

    // Abort records of cancelled media sends, kept until the server has dropped
    // the upload. No record removes the entry. Throws StateError "could not
    // persist media abort" when the preferences refuse the change.
    void saveMediaAbort(const StoreScope& scope, const QString& clientMsgId, std::optional<QString> record);
    // Client message id → record.
    std::map<QString, QString> loadMediaAborts(const StoreScope& scope);
    static QString _mediaAbortPrefix(const StoreScope& scope);

    QString loadDbKey(const StoreScope& scope);
    void wipeDbKey(const StoreScope& scope);

    // Older versions keyed all of the above by the account id alone. That data
    // belongs to the sign-in stored when this version first looked (fixed then,
    // so a later sign-in elsewhere cannot claim it); none when there was none.
    std::optional<StoreScope> oldLayoutOwner();
    // Moves the older keys of `scope`'s account under `scope` when it is their
    // owner; anyone else's stay where they are, never read. Each key is written
    // at its new place before the old one goes, so a crash half-way loses
    // nothing and the next call finishes. Lists the vault cannot reseal now stay
    // behind for a later call.
    QCoro::Task<> adoptOldLayout(StoreScope scope);

    static QString _cursorKey(const StoreScope& scope);
    static QString _outboxKey(const StoreScope& scope);
    static QString _failedKey(const StoreScope& scope);
    static QString _dbKey(const StoreScope& scope);
    // The id-only keys of older versions.
    static QString _oldCursorKey(qint64 accountId);
    static QString _oldOutboxKey(qint64 accountId);
    static QString _oldFailedKey(qint64 accountId);
    static QString _oldDbKey(qint64 accountId);
    static QString _oldMediaAbortPrefix(qint64 accountId);

    static constexpr const char* kAuthKey = "zuno.auth";
    static constexpr const char* kRefreshKey = "zuno.refresh.enc";
    static constexpr const char* kAccessKey = "zuno.access.enc";
    static constexpr const char* kResumeKey = "zuno.resume.enc";
    static constexpr const char* kOldLayoutOwnerKey = "zuno.oldLayoutOwner";

private:
    QCoro::Task<std::vector<OutboxItem>> _loadList(QString key);
    // The entries of `from` sealed for `to`; none when one does not open or seal.
    QCoro::Task<std::optional<QStringList>> _resealList(QString from, QString to, QStringList stored);
    QCoro::Task<> _adoptOldLists(StoreScope scope);
    QCoro::Task<> _sealClearEntries(QString key, QStringList stored);
    // The encoded list, each entry sealed; none when the vault cannot seal.
    QCoro::Task<std::optional<QStringList>> _encodeList(QString key, std::vector<OutboxItem> items);

    SecureVault& _vault;
    bool _outOfReach = false;
    core::LifeToken _life;
};

} // namespace zuno
