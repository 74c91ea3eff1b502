#pragma once

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace core {

// The secure store could not be reached or refused the operation.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system's secret store, one text per key. Reads give nullopt for a
// missing entry; any other failure throws SecureStoreError, so callers can tell
// "nothing stored" from "store unavailable".
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing entry is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;

    static SecureStore& I();
    // nullptr puts the platform store back.
    static void setInstance(SecureStore* store);
};

// Secret Service on Linux, Credential Manager on Windows, Keychain on macOS (qtkeychain).
// Never falls back to a plain file: without a platform store every call fails.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("zuno"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

// In-process store for tests; `setAvailable(false)` makes it behave like a machine
// without a secret store.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setAvailable(bool available) { _available = available; }
    QHash<QString, QString>& entries() { return _entries; }
    int writes() const { return _writes; }

private:
    void _check() const;

    QHash<QString, QString> _entries;
    bool _available = true;
    int _writes = 0;
};

} // namespace core
