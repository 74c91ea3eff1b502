#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// The key update packages are checked against: raw 32-byte Ed25519, set when
// the client is built. Empty when the build setting is not a valid key.
QByteArray builtInUpdateKey();

// Whether `signature` is a valid detached Ed25519 signature of the whole file
// under `publicKey` (raw 32 bytes). The file is read through a memory map, never
// loaded whole. Blocking: run it on a worker thread.
bool verifyFileSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

} // namespace core
