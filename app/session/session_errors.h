#pragma once

#include "core/storage_errors.h"

namespace zuno {

// The stored tokens are no longer accepted: the user has to sign in again.
class SessionAuthRequired : public Error {
public:
    SessionAuthRequired() : Error(QStringLiteral("аутентификация не принята, нужен вход")) {}
};

// Received data that did not reach the local store (the database file is locked
// by another program or the disk is full, or the preferences refused the cursor):
// a storage fault, not the connection's. `code` is SQLite's result code, 0 when
// none applies.
class LocalStoreRefused : public StorageRefused {
public:
    LocalStoreRefused(const QString& text, int code) : StorageRefused(text), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// Recording is not possible on this platform. Its text is in the language
// current when it was raised; screens show friendlyError's sentence instead.
class RecordingUnsupported : public Error {
public:
    RecordingUnsupported();
};

// The largest attachment the server takes; a file of exactly this size is accepted.
inline constexpr qint64 kAttachmentLimitBytes = 104857600;

// A file that cannot be sent: over the limit, or empty.
class AttachmentTooLargeError : public Error {
public:
    explicit AttachmentTooLargeError(qint64 size, bool empty = false);

    qint64 size() const { return _size; }
    qint64 limit() const { return kAttachmentLimitBytes; }
    bool empty() const { return _empty; }

    // The sentence for the user, in the language current at the call (text()
    // keeps the one current when the error was raised).
    QString localizedText() const;

private:
    qint64 _size;
    bool _empty;
};

} // namespace zuno
