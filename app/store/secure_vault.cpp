/*
 * Keeps one 32-byte master key, read from a secure store or created there on first use, and
 * derives a separate key from it for each label with HKDF. Database keys are handed out as hex
 * text, while the sealing key stays inside and turns text into Base64 of an AES-256-GCM message.
 * Sealing, opening and database-key requests all pass through masterKey(), which loads the key
 * once and then answers from memory until the destructor wipes it. Failures of the store, the
 * decoding or OpenSSL reach callers as an empty optional.
 */
#include "store/secure_vault.h"

#include "core/secret_wipe.h"

#include <QStringDecoder>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <exception>
#include <memory>

namespace zuno {

namespace {
SecureVault* g_override = nullptr;

// Fixed for all time: every derived key depends on it.
constexpr char kSalt[] = "zuno.vault.v1";
// Pins the salt to its 13 characters without the terminating zero, the same length hkdfSha256
// passes, so an accidental edit that changes the length fails to build.
static_assert(sizeof(kSalt) - 1 == 13);

// Serves as the size of both the master key and the derived keys, and must stay 32 because AES-256
// reads exactly that many key bytes.
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// Sealing and opening must derive from the same label; changing it makes values that are already
// stored impossible to open.
const QString kRefreshLabel = QStringLiteral("enc:refresh");

using Wiped = core::WipedBytes;

// Strict decoding: without the abort flag Qt skips illegal characters, and a damaged entry would
// come back as different bytes instead of none.
std::optional<QByteArray> decodeBase64(const QString& text) {
    Wiped latin{text.toLatin1()}; // the master key passes through here
    auto result = QByteArray::fromBase64Encoding(latin.bytes, QByteArray::Base64Encoding |
                                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

// Derivation is deterministic: the same master key and label give the same 32 bytes in every run,
// so derived keys need not be stored.
std::optional<QByteArray> hkdfSha256(const QByteArray& ikm, const QByteArray& info) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    if (!kdf)
        return std::nullopt;
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    if (!ctx)
        return std::nullopt;
    // The parameter array only points at this buffer and at the key and label bytes, so they all
    // have to live until the derive call returns. A length of 0 makes OpenSSL measure the string
    // itself.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.constData()), size_t(ikm.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(kSalt), sizeof(kSalt) - 1),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.constData()), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(kKeyBytes, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), params) != 1) {
        core::wipeSecret(out);
        return std::nullopt;
    }
    return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytesOf(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }


// nonce ‖ ciphertext ‖ tag; empty associated data gives the same bytes as none.
std::optional<QByteArray> gcmSeal(const QByteArray& key, const QByteArray& plain, const QByteArray& associated) {
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    // A nonce must not repeat under one GCM key, so each seal draws a new one; sealing the same
    // text twice therefore gives different output.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1)
        return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        return std::nullopt;
    QByteArray out = nonce;
    // Five bytes of text give 12 + 5 + 16 = 33 bytes, with the ciphertext at offset 12 and the tag
    // at offset 17.
    out.resize(kNonceBytes + plain.size() + kTagBytes);
    auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
    int len = 0;
    // A null output pointer tells OpenSSL that these bytes are authenticated only. They are not
    // part of the result, so the opener has to supply the same ones, and they must go in before
    // the text.
    if (!associated.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(associated), int(associated.size())) != 1)
        return std::nullopt;
    if (EVP_EncryptUpdate(ctx.get(), cipher, &len, bytesOf(plain), int(plain.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) != 1 || len + tail != plain.size())
        return std::nullopt;
    // The tag exists only once the final step has run.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + plain.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> gcmOpen(const QByteArray& key, const QByteArray& sealed, const QByteArray& associated) {
    // Exactly 28 bytes is valid and stands for empty text; anything shorter would make the length
    // below negative.
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const qsizetype cipherLen = sealed.size() - kNonceBytes - kTagBytes;
    const auto* nonce = bytesOf(sealed);
    const auto* cipher = nonce + kNonceBytes;
    QByteArray tag = sealed.right(kTagBytes);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), nonce) != 1)
        return std::nullopt;
    QByteArray plain(cipherLen, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int len = 0;
    if (!associated.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(associated), int(associated.size())) != 1)
        return std::nullopt;
    if (EVP_DecryptUpdate(ctx.get(), out, &len, cipher, int(cipherLen)) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    int tail = 0;
    // The tag is checked here, so a wrong key, changed bytes or different associated data all end
    // in this branch. Until then the decrypted bytes are unproven.
    if (EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) != 1) {
        core::wipeSecret(plain); // unverified bytes never leave
        return std::nullopt;
    }
    return plain;
}
} // namespace

SecureVault::SecureVault(core::SecureStore* backend) : _backend(backend ? backend : &core::SecureStore::I()) {}

SecureVault::~SecureVault() {
    if (_master)
        core::wipeSecret(*_master);
}

SecureVault& SecureVault::instance() {
    if (g_override)
        return *g_override;
    static SecureVault vault;
    return vault;
}

// Takes no ownership: the given vault must outlive its use through instance(). Null brings back
// the built-in one.
void SecureVault::setInstance(SecureVault* vault) { g_override = vault; }

QString SecureVault::_hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

QCoro::Task<std::optional<QByteArray>> SecureVault::masterKey() {
    if (_master) {
        // Copied into a local first: GCC 12 moves from a member named in co_return.
        std::optional<QByteArray> cached = _master;
        co_return cached;
    }
    // Callers that arrive during a load wait for its result. Otherwise two first calls could each
    // create a key, and the one stored last would replace the one already in use.
    if (auto pending = _loading)
        co_return co_await pending->wait();
    auto loading = std::make_shared<core::Completer<std::optional<QByteArray>>>();
    _loading = loading;
    std::optional<QByteArray> key = co_await _loadOrCreateMasterKey();
    // A failure is not remembered, so a later call tries the store again.
    if (key)
        _master = key;
    // The cached key is set and the pending load cleared before waiters are completed, so code
    // resumed by the completion finds a settled state.
    if (_loading == loading)
        _loading.reset();
    loading->complete(key);
    co_return key;
}

QCoro::Task<std::optional<QByteArray>> SecureVault::_loadOrCreateMasterKey() {
    try {
        std::optional<QString> stored = co_await _backend->read(QString::fromLatin1(kMasterKeyEntry));
        // A missing or empty entry leads on to creating a key; an entry that is not valid Base64
        // does not, since overwriting it would give up whatever was sealed with it.
        if (stored && !stored->isEmpty()) {
            std::optional<QByteArray> decoded = decodeBase64(*stored);
            core::wipeSecret(*stored);
            if (!decoded)
                co_return std::nullopt; // unreadable entry: leave it for the user to resolve
            if (decoded->size() == kKeyBytes)
                co_return decoded;
            core::wipeSecret(*decoded);
        }
        Wiped fresh{QByteArray(kKeyBytes, Qt::Uninitialized)};
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.bytes.data()), kKeyBytes) != 1)
            co_return std::nullopt;
        Wiped encoded{fresh.bytes.toBase64()};
        QString text = QString::fromLatin1(encoded.bytes);
        core::wipeSecret(encoded.bytes);
        // The exception is carried out of the handler so that the text is wiped whether or not the
        // write succeeded. Rethrown, it ends in the outer catch as none: a key that was not stored
        // is never handed out, because data sealed with it could not be opened after a restart.
        std::exception_ptr failure;
        try {
            co_await _backend->write(QString::fromLatin1(kMasterKeyEntry), text);
        } catch (...) {
            failure = std::current_exception();
        }
        // Only this copy is ours; the store keeps its own.
        core::wipeSecret(text);
        if (failure)
            std::rethrow_exception(failure);
        // Copies into a new buffer instead of sharing the one that the wiping wrapper still holds.
        co_return QByteArray(fresh.bytes.constData(), fresh.bytes.size());
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> SecureVault::_derive(QString label) { return _deriveBytes(label.toUtf8()); }

QCoro::Task<std::optional<QByteArray>> SecureVault::_deriveBytes(QByteArray label) {
    const std::optional<QByteArray> master = co_await masterKey();
    if (!master)
        co_return std::nullopt;
    co_return hkdfSha256(*master, label);
}

QCoro::Task<std::optional<QString>> SecureVault::dbKeyFor(StoreScope scope) {
    return _dbKey(QByteArrayLiteral("db:") + scope.binding());
}

// Derives from the bare account id, for example "db:42", so its key differs from that of the scope
// overload whenever the binding differs from that number.
QCoro::Task<std::optional<QString>> SecureVault::dbKeyFor(qint64 accountId) {
    return _dbKey(QByteArrayLiteral("db:") + QByteArray::number(accountId));
}

// The result is 64 hex characters for the 32-byte key; both binary and hex byte buffers sit in
// wiping wrappers.
QCoro::Task<std::optional<QString>> SecureVault::_dbKey(QByteArray label) {
    std::optional<QByteArray> key = co_await _deriveBytes(std::move(label));
    if (!key)
        co_return std::nullopt;
    Wiped wiped{std::move(*key)};
    Wiped hex{wiped.bytes.toHex()};
    co_return QString::fromLatin1(hex.bytes);
}

QCoro::Task<std::optional<QString>> SecureVault::sealSecret(QString text) {
    return sealSecret(std::move(text), QByteArray());
}

// Opens values sealed without associated data; a value bound to some fails its tag check here.
QCoro::Task<std::optional<QString>> SecureVault::openSecret(QString sealed) {
    return openSecret(std::move(sealed), QByteArray());
}

QCoro::Task<std::optional<QString>> SecureVault::sealSecret(QString text, QByteArray associated) {
    std::optional<QByteArray> key = co_await _derive(kRefreshLabel);
    if (!key)
        co_return std::nullopt;
    Wiped wiped{std::move(*key)};
    Wiped plain{text.toUtf8()};
    const std::optional<QByteArray> sealed = gcmSeal(wiped.bytes, plain.bytes, associated);
    if (!sealed)
        co_return std::nullopt;
    co_return QString::fromLatin1(sealed->toBase64());
}

QCoro::Task<std::optional<QString>> SecureVault::openSecret(QString sealed, QByteArray associated) {
    std::optional<QByteArray> key = co_await _derive(kRefreshLabel);
    if (!key)
        co_return std::nullopt;
    Wiped wiped{std::move(*key)};
    const std::optional<QByteArray> raw = decodeBase64(sealed);
    if (!raw)
        co_return std::nullopt;
    std::optional<QByteArray> plain = gcmOpen(wiped.bytes, *raw, associated);
    if (!plain)
        co_return std::nullopt;
    Wiped plainBytes{std::move(*plain)};
    // Stateless decoding counts a character cut off at the end as an error instead of holding it
    // back for more input, so incomplete UTF-8 yields none.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(plainBytes.bytes);
    if (utf8.hasError())
        co_return std::nullopt;
    co_return text;
}

} // namespace zuno
