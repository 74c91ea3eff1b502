#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// The key update packages are checked against: raw 32-byte Ed25519, named when
// the client is built. Empty when the build names none: then no package is
// trusted, and every update is only saved for the user.
QByteArray builtInUpdateKey();

// What an update package's signature covers: its platform as the manifest's
// "signatures" name it ("windows", "linux", "apk"), its version as the manifest states it, and the SHA-256 of its
// bytes. So a signed package is never taken as another version (an old one
// offered as new) or as another platform's package.
QByteArray updateSignedMessage(const QString& platform, const QString& version, const QByteArray& sha256);

// Whether `signature` is a valid Ed25519 signature under `publicKey` (raw 32
// bytes) of the file at `path` as the package of `platform` and `version`. The
// file is hashed in chunks, never loaded whole. Blocking: run it on a worker thread.
bool verifyUpdatePackage(const QString& path, const QString& platform, const QString& version,
                         const QByteArray& signature, const QByteArray& publicKey);

} // namespace core
