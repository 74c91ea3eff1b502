// The stored forms of the PIN: the standard PBKDF2 vector, the old SHA-256
// form still read, and entries that must never match.
#include "store/pin_hash.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// The salt is hex text, 32 characters for 16 bytes. The PBKDF2 form decodes it to bytes before
// hashing, while the old form hashes the characters themselves, followed by a colon and the PIN.
const QString kSalt = QStringLiteral("00112233445566778899aabbccddeeff");
// Python: hashlib.sha256(b"00112233445566778899aabbccddeeff:1234").hexdigest()
const QString kLegacy1234 = QStringLiteral("8ea092a8015b7f4e96d99819caed8bb5ddcd0f636cf2d11aff9a5a3c51cc2ff8");

TEST(PinHash, NewEntriesArePbkdf2HmacSha256AsOthersComputeIt) {
    // The RFC 7914 vector: P = "password", S = "salt", c = 1.
    EXPECT_EQ(pinhash::encode(QStringLiteral("password"), QStringLiteral("73616c74"), 1),
              QStringLiteral("pbkdf2-sha256$1$73616c74$"
                             "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    // hashlib.pbkdf2_hmac("sha256", b"1234", bytes.fromhex(salt), 3)
    const QString entry = pinhash::encode(QStringLiteral("1234"), kSalt, 3);
    // An entry has four parts split by '$': scheme, rounds, salt in hex, and the 32-byte key as 64
    // hex characters.
    EXPECT_EQ(entry, QStringLiteral("pbkdf2-sha256$3$") + kSalt +
                         QStringLiteral("$28a2bb02ec6fcd0d2df8923a7a4ff428fb41f17043807244093c9685306d0cd9"));

    // The last argument is the work factor wanted now. At 3 the entry's own 3 rounds suffice; at 4
    // the same entry is stale.
    const auto right = pinhash::verify(QStringLiteral("1234"), entry, std::nullopt, 3);
    EXPECT_TRUE(right.matches) << "the entry carries its own salt";
    EXPECT_FALSE(right.stale);
    EXPECT_TRUE(pinhash::verify(QStringLiteral("1234"), entry, std::nullopt, 4).stale)
        << "a work factor below today's is rewritten at the next entry";
    EXPECT_FALSE(pinhash::verify(QStringLiteral("1235"), entry, std::nullopt, 3).matches);
    // The right PIN with a digit added must fail too, so a comparison of the leading digits would
    // not do.
    EXPECT_FALSE(pinhash::verify(QStringLiteral("12340"), entry, std::nullopt, 3).matches);
}

TEST(PinHash, TheOldFormIsReadAndMarkedForRewriting) {
    EXPECT_EQ(pinhash::legacySha256(QStringLiteral("1234"), kSalt), kLegacy1234);
    // The old form holds no round count, so it is stale even when the PIN is right. That mark is
    // what leads the lock to rewrite it.
    const auto right = pinhash::verify(QStringLiteral("1234"), kLegacy1234, kSalt);
    EXPECT_TRUE(right.matches);
    EXPECT_TRUE(right.stale);
    EXPECT_FALSE(pinhash::verify(QStringLiteral("4321"), kLegacy1234, kSalt).matches);
    EXPECT_FALSE(pinhash::verify(QStringLiteral("1234"), kLegacy1234, std::nullopt).matches)
        << "the old form needs its salt entry";
    EXPECT_FALSE(pinhash::verify(QStringLiteral("1234"), kLegacy1234, QStringLiteral("ffeeddccbbaa99887766554433221100"))
                     .matches);
}

TEST(PinHash, EntriesOfNoKnownKindNeverMatch) {
    const QString good = pinhash::encode(QStringLiteral("1234"), kSalt, 2);
    // Takes everything from the fourth part on, which is the key alone.
    const QString key = good.section(u'$', 3);
    // Rows are built from the good entry's parts or from the old hash, each spoiled in one
    // respect, so a refusal points at that respect.
    const struct {
        const char* name;
        QString entry;
    } cases[] = {
        {"empty", QString()},
        {"other scheme", QStringLiteral("pbkdf2-sha1$2$") + kSalt + u'$' + key},
        {"no work factor", QStringLiteral("pbkdf2-sha256$$") + kSalt + u'$' + key},
        {"zero rounds", QStringLiteral("pbkdf2-sha256$0$") + kSalt + u'$' + key},
        {"negative rounds", QStringLiteral("pbkdf2-sha256$-2$") + kSalt + u'$' + key},
        {"rounds beyond the bound", QStringLiteral("pbkdf2-sha256$2000000000$") + kSalt + u'$' + key},
        {"odd salt", QStringLiteral("pbkdf2-sha256$2$0$") + key},
        {"salt not hex", QStringLiteral("pbkdf2-sha256$2$zz$") + key},
        {"short key", QStringLiteral("pbkdf2-sha256$2$") + kSalt + u'$' + key.left(62)},
        {"upper-case key", QStringLiteral("pbkdf2-sha256$2$") + kSalt + u'$' + key.toUpper()},
        {"extra part", good + QStringLiteral("$00")},
        {"old form, upper case", kLegacy1234.toUpper()},
        {"old form, 63 characters", kLegacy1234.left(63)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The right PIN, a usable salt and the matching work factor are passed each time. The
        // old-form rows therefore fail for their text and not for want of a salt.
        EXPECT_FALSE(pinhash::verify(QStringLiteral("1234"), c.entry, kSalt, 2).matches);
    }
    EXPECT_TRUE(pinhash::verify(QStringLiteral("1234"), good, kSalt, 2).matches) << "the unchanged entry does";
}

TEST(PinHash, SaltsAreFreshSixteenBytes) {
    const auto a = pinhash::randomSalt();
    const auto b = pinhash::randomSalt();
    // Both results are optional, and the lines below dereference them, so a failed draw has to end
    // the test here.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, a->toLower());
}

} // namespace
