#include "core/update_signature.h"

#include "core/update_key.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace core {

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool verifyBytes(const uchar* data, qint64 size, const QByteArray& signature, const QByteArray& publicKey) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), kKeyBytes));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    static const unsigned char nothing = 0;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), data ? data : &nothing, size_t(size)) == 1;
}

} // namespace

QByteArray builtInUpdateKey() {
    const auto key = QByteArray::fromBase64Encoding(QByteArray(kUpdatePublicKeyBase64),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    return key && key.decoded.size() == kKeyBytes ? key.decoded : QByteArray();
}

bool verifyFileSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey) {
    if (signature.size() != kSignatureBytes || publicKey.size() != kKeyBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size == 0)
        return verifyBytes(nullptr, 0, signature, publicKey);
    uchar* mapped = file.map(0, size);
    if (!mapped)
        return false;
    const bool valid = verifyBytes(mapped, size, signature, publicKey);
    file.unmap(mapped);
    return valid;
}

} // namespace core
