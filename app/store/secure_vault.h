#pragma once

#include "core/completer.h"
#include "core/secure_store.h"
#include "store/store_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zuno {

// One random master key in the platform's secret store, turned into purpose-bound
// keys: each account's database passphrase and the key that seals the refresh token.
// Nothing here throws: every failure answers nullopt, and callers treat that as
// "vault unavailable".
class SecureVault {
public:
    // `backend` must outlive the vault; nullptr means the platform store.
    explicit SecureVault(core::SecureStore* backend = nullptr);
    ~SecureVault();
    SecureVault(const SecureVault&) = delete;
    SecureVault& operator=(const SecureVault&) = delete;

    static SecureVault& instance();
    // nullptr puts the process-wide vault back.
    static void setInstance(SecureVault* vault);

    QCoro::Task<std::optional<QByteArray>> masterKey();
    // The passphrase of the account's database at its server.
    QCoro::Task<std::optional<QString>> dbKeyFor(StoreScope scope);
    // The one older versions derived from the account id alone; only for
    // re-keying a database taken over from them.
    QCoro::Task<std::optional<QString>> dbKeyFor(qint64 accountId);
    QCoro::Task<std::optional<QString>> sealSecret(QString text);
    QCoro::Task<std::optional<QString>> openSecret(QString sealed);
    // Bound to `associated` (GCM associated data): opens only with the same bytes,
    // so a sealed value copied to another place, account or server is refused.
    QCoro::Task<std::optional<QString>> sealSecret(QString text, QByteArray associated);
    QCoro::Task<std::optional<QString>> openSecret(QString sealed, QByteArray associated);

    static QString _hex(const QByteArray& bytes);

    static constexpr const char* kMasterKeyEntry = "zuno.vault.master.v1";

private:
    QCoro::Task<std::optional<QByteArray>> _derive(QString label);
    QCoro::Task<std::optional<QByteArray>> _deriveBytes(QByteArray label);
    QCoro::Task<std::optional<QString>> _dbKey(QByteArray label);
    QCoro::Task<std::optional<QByteArray>> _loadOrCreateMasterKey();

    core::SecureStore* _backend;
    std::optional<QByteArray> _master;
    // Set while the first load runs, so concurrent first calls never mint two keys.
    std::shared_ptr<core::Completer<std::optional<QByteArray>>> _loading;
};

} // namespace zuno
