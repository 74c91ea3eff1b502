/*
 * Makes a throwaway Ed25519 key pair with OpenSSL and signs data with it. The constructor
 * generates the key, and the other methods only read it. An update is signed indirectly:
 * signUpdate hashes the package with SHA-256, core::updateSignedMessage joins that digest with
 * platform and version, and sign runs on the result.
 */
#pragma once

#include "core/update_signature.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace testsupport {

// An Ed25519 key pair made for one test, so that no test depends on the
// development key.
class TestSigningKey {
public:
    TestSigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
            throw std::runtime_error("cannot make an Ed25519 key");
        // Ownership passes to the member only after every step succeeded; on the throw above it is
        // still null.
        _key.reset(key);
    }

    // Raw 32 bytes.
    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }

    // PKCS#8 PEM.
    QByteArray privatePem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PrivateKey(bio.get(), _key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        // The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO
        // is freed on return.
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, qsizetype(size));
    }

    QByteArray sign(const QByteArray& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = 64;
        // The digest argument stays null because Ed25519 does its own hashing, and it signs in one
        // call rather than in updates. The length goes in as the room available and comes out as
        // the bytes written.
        if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, _key.get()) != 1 ||
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) != 1)
            throw std::runtime_error("cannot sign");
        return signature;
    }

    // A signature of `package` as `platform`'s package ("windows", "linux", "apk") of `version`.
    QByteArray signUpdate(const QString& platform, const QString& version, const QByteArray& package) const {
        return sign(core::updateSignedMessage(platform, version, QCryptographicHash::hash(package, QCryptographicHash::Sha256)));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> _key{nullptr, &EVP_PKEY_free};
};

} // namespace testsupport
