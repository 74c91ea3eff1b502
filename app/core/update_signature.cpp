/*
 * Checks that a package file carries a valid Ed25519 signature for a given platform and version.
 * verifyUpdatePackage hashes the file, updateSignedMessage joins the digest with the platform and
 * version, and verifyMessage checks the signature over that message, not over the file itself. Bad
 * sizes, read errors and OpenSSL failures all end in false.
 */
#include "core/update_signature.h"

#include "core/update_key.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace core {

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;
constexpr qsizetype kDigestBytes = 32;
// Names the scheme, so that no other message signed with the key reads as an update.
constexpr char kContext[] = "zuno-update-v1";

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool verifyMessage(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    // Reads kKeyBytes from the buffer whatever its real size, so the caller must have checked the
    // key's length first.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), kKeyBytes));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL requires null here.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match: a wrong signature gives 0, and other errors may give a negative value.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

} // namespace

QByteArray builtInUpdateKey() {
    const auto key = QByteArray::fromBase64Encoding(QByteArray(kUpdatePublicKeyBase64),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // Text that does not decode, or decodes to another length, gives an empty key, which the size
    // check in verifyUpdatePackage turns down.
    return key && key.decoded.size() == kKeyBytes ? key.decoded : QByteArray();
}

QByteArray updateSignedMessage(const QString& platform, const QString& version, const QByteArray& sha256) {
    // The platform is one of a few names and the digest has a fixed length, so
    // the version between them is read back unambiguously whatever it holds.
    QByteArray message(kContext, sizeof kContext); // with its 0
    // For a five-letter platform and version 1.2.0 the message is 15 + 5 + 1 + 5 + 1 + 32 = 59
    // bytes. Signer and verifier must build it byte for byte alike.
    message += platform.toUtf8();
    message += '\0';
    message += version.toUtf8();
    message += '\0';
    message += sha256;
    return message;
}

bool verifyUpdatePackage(const QString& path, const QString& platform, const QString& version,
                         const QByteArray& signature, const QByteArray& publicKey) {
    if (signature.size() != kSignatureBytes || publicKey.size() != kKeyBytes || platform.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    const QByteArray digest = hash.result();
    if (digest.size() != kDigestBytes)
        return false;
    return verifyMessage(updateSignedMessage(platform, version, digest), signature, publicKey);
}

} // namespace core
