/*
 * Checks how SecureVault creates and keeps its master key, derives database keys from it, and
 * seals and opens texts, mostly against an in-memory secret store. Results are compared with fixed
 * derived keys and with a separate AES-256-GCM routine built on OpenSSL, so an error that sealing
 * and opening share would still show. Tests that need known values place a fixed master key in the
 * store before the vault is first used, since the vault keeps the key once it has read it.
 * Failures are expected as null, not as exceptions.
 */
#include "store/secure_vault.h"

#include "core/completer.h"
#include "core/secure_store.h"
#include "support/run_task.h"

#include <QByteArray>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <openssl/evp.h>

using testsupport::runTask;
using zuno::SecureVault;

namespace {

// bytes 0..31 as the master key, and the keys HKDF-SHA256 derives from it with the
// salt "zuno.vault.v1" (computed independently).
const QString kFixedMaster = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
// The 32 key bytes for account 42 as 64 hex digits. A changed salt, label or hash would break this
// match, and databases opened with the earlier key would no longer open.
const QString kDbKey42 = QStringLiteral("5067bdbdf029a1d526ae7343be2c45bd4b5fae7ba73dc3a50f2099a018dcf248");
// The key sealSecret uses under the fixed master, here as raw bytes for gcm().
const QByteArray kRefreshKey = QByteArray::fromHex("5ff5a9ab7bf75d5d13cafbab86a2d69974876025025fba53c5f9978e294b3214");

// Encrypting fills *tag, decrypting reads it. No associated data goes in, so this matches only
// texts sealed without any. The nonce must have 12 bytes, the GCM default in OpenSSL, as no other
// length is set.
QByteArray gcm(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& in, QByteArray* tag) {
    auto* ctx = EVP_CIPHER_CTX_new();
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    QByteArray out(in.size(), '\0');
    int len = 0, tail = 0;
    if (encrypt) {
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, n);
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()));
        // GCM has no padding, so the final step yields no more bytes and the output is as long as
        // the input. The tag can be fetched only after it.
        EVP_EncryptFinal_ex(ctx, nullptr, &tail);
        tag->resize(16);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag->data());
    } else {
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, n);
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()));
        // The expected tag has to be set before the final call, which does the comparison. Until
        // that returns 1 the decrypted bytes are unverified, hence the marker text in their place.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag->data());
        if (EVP_DecryptFinal_ex(ctx, nullptr, &tail) != 1)
            out = "<tag mismatch>";
    }
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

class SecureVaultTest : public ::testing::Test {
protected:
    core::MemorySecureStore store;
    SecureVault vault{&store};

    QString entry() { return store.entries().value(QString::fromLatin1(SecureVault::kMasterKeyEntry)); }
    // Writes to the map directly, past write(), so writes() counts only what the vault itself has
    // stored.
    void setEntry(const QString& v) { store.entries().insert(QString::fromLatin1(SecureVault::kMasterKeyEntry), v); }
};

TEST_F(SecureVaultTest, CreatesOneMasterKeyAndKeepsIt) {
    const auto key = runTask(vault.masterKey());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32);
    // 32 bytes in base64 take 11 groups of 4 characters, padding included, which makes 44.
    EXPECT_EQ(entry().size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(entry().toLatin1()), *key);

    // A restarted process finds the same entry and derives the same keys.
    SecureVault restarted(&store);
    EXPECT_EQ(runTask(restarted.masterKey()), key);
    EXPECT_EQ(runTask(restarted.dbKeyFor(7)), runTask(vault.dbKeyFor(7)));
    // Two vaults and several derivations, but one write: the second vault found the entry and did
    // not create its own.
    EXPECT_EQ(store.writes(), 1);
}

TEST_F(SecureVaultTest, DatabaseKeysAreHkdfSha256PerAccount) {
    setEntry(kFixedMaster);
    EXPECT_EQ(runTask(vault.dbKeyFor(42)), kDbKey42);
    EXPECT_EQ(runTask(vault.dbKeyFor(42)), kDbKey42);
    const auto other = runTask(vault.dbKeyFor(43));
    ASSERT_TRUE(other);
    EXPECT_NE(*other, kDbKey42);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(*other).hasMatch());
    // A 32-byte entry is taken as it is, and deriving keys stores nothing.
    EXPECT_EQ(store.writes(), 0);
}

TEST_F(SecureVaultTest, SealedTextsOpenBackAndUseNonceCipherTagLayout) {
    setEntry(kFixedMaster);
    for (const QString& text : {QString(), QStringLiteral("rt.eyJhbGciOi"), QStringLiteral("токен ✓ 🔑")}) {
        SCOPED_TRACE(text.toStdString());
        const auto sealed = runTask(vault.sealSecret(text));
        ASSERT_TRUE(sealed);
        const QByteArray raw = QByteArray::fromBase64(sealed->toLatin1());
        const QByteArray plain = text.toUtf8();
        // Nonce, ciphertext, tag. The empty text gives 12 + 0 + 16 = 28 bytes and must open to an
        // empty string, which is different from the null that means failure.
        ASSERT_EQ(raw.size(), 12 + plain.size() + 16);
        EXPECT_EQ(runTask(vault.openSecret(*sealed)), text);

        // Anyone with the "enc:refresh" key reads it as plain AES-256-GCM.
        QByteArray tag = raw.right(16);
        EXPECT_EQ(gcm(false, kRefreshKey, raw.left(12), raw.mid(12, plain.size()), &tag), plain);
    }
}

// Under one key, equal texts with equal nonces would give equal sealed texts, and GCM loses its
// protection when a nonce repeats.
TEST_F(SecureVaultTest, SealingTwiceUsesFreshNonces) {
    const auto a = runTask(vault.sealSecret(QStringLiteral("same")));
    const auto b = runTask(vault.sealSecret(QStringLiteral("same")));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(runTask(vault.openSecret(*a)), QStringLiteral("same"));
    EXPECT_EQ(runTask(vault.openSecret(*b)), QStringLiteral("same"));
}

TEST_F(SecureVaultTest, DamagedOrForeignSealedTextsOpenToNull) {
    setEntry(kFixedMaster);
    const QByteArray good = QByteArray::fromBase64(runTask(vault.sealSecret(QStringLiteral("secret")))->toLatin1());
    // Flips the lowest bit of one byte. "secret" has 6 bytes, so the 34 raw bytes are nonce 0 to
    // 11, ciphertext 12 to 17 and tag 18 to 33; index 13 hits the ciphertext.
    auto flipped = [&](int at) {
        QByteArray b = good;
        b[at] = char(b[at] ^ 0x01);
        return QString::fromLatin1(b.toBase64());
    };
    QByteArray invalidUtf8Tag;
    const QByteArray nonce(12, '\x07');
    // Properly encrypted and tagged with the right key, so the tag check passes and only the UTF-8
    // check can refuse it: 0xFF and 0xFE do not occur in UTF-8.
    const QByteArray invalidUtf8 = nonce + gcm(true, kRefreshKey, nonce, QByteArray("\xff\xfe", 2), &invalidUtf8Tag);

    // The 27 bytes are one short of the smallest sealed text, 28. The foreign one has 12 + 20 =
    // 32, long enough to get past a length check and fail on its tag.
    const struct {
        const char* name;
        QString sealed;
    } cases[] = {
        {"nonce byte changed", flipped(0)},
        {"ciphertext byte changed", flipped(13)},
        {"tag byte changed", flipped(int(good.size()) - 1)},
        {"27 bytes", QString::fromLatin1(QByteArray(27, 'x').toBase64())},
        {"empty", QString()},
        {"not base64", QStringLiteral("not base64 at all!")},
        {"non-Latin-1", QStringLiteral("ключ")},
        {"sealed under another key", QString::fromLatin1((nonce + QByteArray(20, 'z')).toBase64())},
        {"plaintext not UTF-8", QString::fromLatin1((invalidUtf8 + invalidUtf8Tag).toBase64())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(vault.openSecret(c.sealed)), std::nullopt);
    }
}

TEST_F(SecureVaultTest, BoundTextsOpenOnlyWithTheSameAssociatedData) {
    setEntry(kFixedMaster);
    const QByteArray bound = QByteArrayLiteral("zuno.refresh.enc|42|wss://a.example/ws");
    const auto sealed = runTask(vault.sealSecret(QStringLiteral("rt.token"), bound));
    ASSERT_TRUE(sealed);
    // Each failing row changes one part of the bound bytes or drops them all. The vault gives
    // these bytes no meaning; any difference is enough to fail.
    const struct {
        const char* name;
        QByteArray associated;
        std::optional<QString> opened;
    } cases[] = {
        {"same", bound, QStringLiteral("rt.token")},
        {"another account", QByteArrayLiteral("zuno.refresh.enc|43|wss://a.example/ws"), std::nullopt},
        {"another server", QByteArrayLiteral("zuno.refresh.enc|42|wss://b.example/ws"), std::nullopt},
        {"another slot", QByteArrayLiteral("zuno.access.enc|42|wss://a.example/ws"), std::nullopt},
        {"none", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(vault.openSecret(*sealed, c.associated)), c.opened);
    }
    EXPECT_EQ(runTask(vault.openSecret(*sealed)), std::nullopt);

    // Sealed without: opens without, and never as a bound value.
    const auto unbound = runTask(vault.sealSecret(QStringLiteral("rt.token")));
    ASSERT_TRUE(unbound);
    // Empty associated data equals leaving the argument out, in both directions.
    EXPECT_EQ(runTask(vault.openSecret(*unbound, QByteArray())), QStringLiteral("rt.token"));
    EXPECT_EQ(runTask(vault.openSecret(*unbound, bound)), std::nullopt);
}

TEST_F(SecureVaultTest, MasterKeyOfWrongLengthIsReplaced) {
    // Decodes cleanly, but to 16 bytes. Such an entry is replaced, unlike one that is not base64
    // at all, which the next test expects to stay.
    setEntry(QString::fromLatin1(QByteArray(16, '\x05').toBase64()));
    const auto key = runTask(vault.masterKey());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32);
    EXPECT_EQ(QByteArray::fromBase64(entry().toLatin1()), *key);
}

TEST_F(SecureVaultTest, UnreadableMasterKeyGivesNullUntilReplaced) {
    setEntry(QStringLiteral("%%% not base64 %%%"));
    EXPECT_EQ(runTask(vault.masterKey()), std::nullopt);
    EXPECT_EQ(runTask(vault.dbKeyFor(1)), std::nullopt);
    EXPECT_EQ(runTask(vault.sealSecret(QStringLiteral("x"))), std::nullopt);
    EXPECT_EQ(entry(), QStringLiteral("%%% not base64 %%%")); // never overwritten
    EXPECT_EQ(store.writes(), 0);

    // The failed reads were not remembered: the same vault picks up the good entry on its next
    // call.
    setEntry(kFixedMaster);
    EXPECT_EQ(runTask(vault.dbKeyFor(42)), kDbKey42);
}

TEST_F(SecureVaultTest, UnavailableStoreAnswersNullAndCachesNothing) {
    store.setAvailable(false);
    EXPECT_EQ(runTask(vault.masterKey()), std::nullopt);
    EXPECT_EQ(runTask(vault.dbKeyFor(1)), std::nullopt);
    EXPECT_EQ(runTask(vault.sealSecret(QStringLiteral("token"))), std::nullopt);
    EXPECT_EQ(runTask(vault.openSecret(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"))), std::nullopt);
    // No key may be made up while the store does not answer, and the same vault must recover once
    // it does.
    EXPECT_TRUE(store.entries().isEmpty());

    store.setAvailable(true);
    EXPECT_TRUE(runTask(vault.dbKeyFor(1)));
}

TEST(SecureVaultHex, WritesLowercasePairsInOrder) {
    // The length is given because the data starts with a zero byte. 0x0f needs its leading zero,
    // and 0xa0 and 0xff are negative as signed char and must not widen into extra digits.
    EXPECT_EQ(SecureVault::_hex(QByteArray("\x00\x0f\xa0\xff", 4)), QStringLiteral("000fa0ff"));
    EXPECT_EQ(SecureVault::_hex(QByteArray()), QString());
}

// A store whose first read waits until the test lets it go.
class GatedStore final : public core::SecureStore {
public:
    core::Completer<bool> gate;
    core::MemorySecureStore inner;
    // The key is taken by value: the coroutine is suspended at the gate, and a reference could
    // outlive the caller's string.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await gate.wait();
        co_return co_await inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { co_await inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }
};

TEST(SecureVaultConcurrency, ConcurrentFirstCallsShareOneNewKey) {
    GatedStore store;
    SecureVault vault(&store);
    std::optional<QString> a, b;
    // The lambdas need names. A coroutine lambda reaches its captures through the lambda object,
    // which must therefore live until the coroutine has finished.
    auto first = [&]() -> QCoro::Task<> { a = co_await vault.dbKeyFor(5); };
    auto second = [&]() -> QCoro::Task<> { b = co_await vault.dbKeyFor(5); };
    auto t1 = first();
    auto t2 = second();
    // Opened only after both calls are under way, so both find the store still without a key.
    store.gate.complete(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return a && b; }));
    EXPECT_EQ(a, b);
    // If each call created its own key, the later write would replace the earlier one, and a
    // database key derived from the lost one could not be derived again.
    EXPECT_EQ(store.inner.writes(), 1);
}

TEST(KeychainSecureStore, WithoutAPlatformStoreTheVaultAnswersNull) {
    // With a session bus the keychain could reach the user's real secrets, and the null expected
    // below would no longer be certain.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is present; the real secret store is not touched from tests";
    core::KeychainSecureStore keychain(QStringLiteral("zuno-tests"));
    SecureVault vault(&keychain);
    EXPECT_EQ(runTask(vault.dbKeyFor(1), std::chrono::seconds(60)), std::nullopt);
}

} // namespace
