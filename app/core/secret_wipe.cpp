/*
 * Overwrites a buffer only when it has a single holder: data() on a shared one would detach and
 * wipe a fresh copy.
 */
#include "core/secret_wipe.h"

#include <openssl/crypto.h>

namespace core {

void wipeSecret(QByteArray& bytes) {
    if (!bytes.isEmpty() && bytes.isDetached())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void wipeSecret(QString& text) {
    if (!text.isEmpty() && text.isDetached())
        OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace core
