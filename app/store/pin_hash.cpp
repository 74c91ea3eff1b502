/*
 * Derives, encodes and checks the text entries under which a PIN is stored. encode builds a
 * self-describing entry from a PIN and a hex salt, normally one from randomSalt, and verify
 * recomputes the hash with the parameters it finds in the entry. verify also accepts the older
 * bare hash, and marks a match as stale when the caller should encode the PIN again. Failures come
 * back as empty or default values, not as exceptions.
 */
#include "store/pin_hash.h"

#include "core/secret_wipe.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zuno::pinhash {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr QStringView kScheme = u"pbkdf2-sha256";

// Upper-case digits are refused. Empty text passes, so hexBytes tests for that itself.
bool isHex(QStringView text) {
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// Lower-case hex of an even length, decoded; nullopt for anything else.
std::optional<QByteArray> hexBytes(QStringView text) {
    // QByteArray::fromHex skips characters that are not hex, so a damaged entry would decode to
    // other bytes if it were not refused first.
    if (text.isEmpty() || text.size() % 2 != 0 || !isHex(text))
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // show how many leading bytes agree.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray pbkdf2(const QString& pin, const QByteArray& salt, int iterations) {
    core::WipedBytes secret{pin.toUtf8()};
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.bytes.constData(), int(secret.bytes.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

} // namespace

std::optional<QString> randomSalt() {
    QByteArray bytes(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), kSaltBytes) != 1)
        return std::nullopt;
    return QString::fromLatin1(bytes.toHex());
}

QString encode(const QString& pin, const QString& saltHex, int iterations) {
    const auto salt = hexBytes(saltHex);
    // The limits match those in verify, so an entry written here is not refused there for its work
    // factor. An empty result means failure, and callers must not store it.
    if (!salt || iterations < 1 || iterations > kMaxIterations)
        return {};
    core::WipedBytes key{pbkdf2(pin, *salt, iterations)};
    if (key.bytes.isEmpty())
        return {};
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme, QString::number(iterations), saltHex, QString::fromLatin1(key.bytes.toHex()));
}

QString legacySha256(const QString& pin, const QString& salt) {
    // The salt goes in as text, not decoded from hex: salt "ab" and PIN "1234" hash the bytes of
    // "ab:1234".
    const QString text = salt + u':' + pin;
    core::WipedBytes bytes{QByteArray(text.size(), Qt::Uninitialized)};
    // Only the low byte of each UTF-16 unit is kept, so U+00E9 becomes the single byte E9 where
    // UTF-8 would give two. Changing this would stop existing entries with such characters from
    // matching.
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes.bytes[i] = char(text.at(i).unicode() & 0xFF);
    return QString::fromLatin1(QCryptographicHash::hash(bytes.bytes, QCryptographicHash::Sha256).toHex());
}

Check verify(const QString& pin, const QString& stored, const std::optional<QString>& legacySalt, int iterations) {
    // The two kinds cannot be confused: the newer one contains "$", which isHex refuses.
    if (stored.size() == 2 * kKeyBytes && isHex(stored)) {
        if (!legacySalt || legacySalt->isEmpty())
            return {};
        const auto expected = hexBytes(stored);
        const auto actual = hexBytes(legacySha256(pin, *legacySalt));
        const bool matches = expected && actual && sameBytes(*expected, *actual);
        return {matches, matches};
    }
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return {};
    bool numeric = false;
    const int rounds = parts[1].toInt(&numeric);
    const auto salt = hexBytes(parts[2]);
    const auto expected = hexBytes(parts[3]);
    // The fields are checked before any hashing, so a huge iteration count costs nothing. toInt
    // also clears numeric when the number overflows an int.
    if (!numeric || rounds < 1 || rounds > kMaxIterations || !salt || !expected || expected->size() != kKeyBytes)
        return {};
    core::WipedBytes actual{pbkdf2(pin, *salt, rounds)};
    // A failed derivation yields an empty array, which cannot equal the 32 expected bytes.
    const bool matches = sameBytes(*expected, actual.bytes);
    // The check ran with the entry's own count; iterations only decides staleness. With 600'000
    // wanted, a matching entry of 100'000 is stale and one of 700'000 is not.
    return {matches, matches && rounds < iterations};
}

} // namespace zuno::pinhash
