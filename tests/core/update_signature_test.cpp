/*
 * Update packages are written to a temporary folder, signed with throwaway keys and passed to the
 * verifier, which must accept a file only when its bytes, platform, version, signature and key all
 * belong together. The first test starts from one valid combination and spoils it in a different
 * way per row; the second repeats the idea for a file without content.
 */
#include "core/update_signature.h"

#include "support/update_signing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The file closes when the function returns, so the bytes are on disk before the verifier opens
// the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(UpdateSignature, OnlyTheSignedBytesPlatformAndVersionUnderTheTrustedKeyVerify) {
    QTemporaryDir dir;
    const testsupport::TestSigningKey key;
    const testsupport::TestSigningKey other;
    QByteArray package(300'000, '\0');
    for (qsizetype i = 0; i < package.size(); ++i)
        package[i] = char(i * 31);
    const QString platform = QStringLiteral("linux");
    const QString version = QStringLiteral("1.0.92");
    const QByteArray signature = key.signUpdate(platform, version, package);
    const QString good = writeFile(dir, QStringLiteral("good.AppImage"), package);
    QByteArray changed = package;
    // Flips the lowest bit of one byte in the middle; the length stays the same, so the content
    // alone can give it away.
    changed[150'000] = char(changed[150'000] ^ 1);
    const QString tampered = writeFile(dir, QStringLiteral("tampered.AppImage"), changed);
    const QString truncated = writeFile(dir, QStringLiteral("short.AppImage"), package.left(package.size() - 1));

    struct Case {
        const char* name;
        QString path;
        QString platform;
        QString version;
        QByteArray signature;
        QByteArray key;
        bool valid;
    };
    // The row with the bytes alone signed proves that platform and version are part of what is
    // signed. For 1.0.920 the signed 1.0.92 is a prefix, which must not be enough. The row without
    // a platform carries a signature made for the empty platform, so it is refused for the missing
    // name and not for a mismatch.
    const Case cases[] = {
        {"signed and trusted", good, platform, version, signature, key.publicKey(), true},
        {"one bit changed", tampered, platform, version, signature, key.publicKey(), false},
        {"one byte short", truncated, platform, version, signature, key.publicKey(), false},
        {"as another version", good, platform, QStringLiteral("1.0.93"), signature, key.publicKey(), false},
        {"as a version one character longer", good, platform, QStringLiteral("1.0.920"), signature, key.publicKey(), false},
        {"as another platform's", good, QStringLiteral("windows"), version, signature, key.publicKey(), false},
        {"the bytes alone signed", good, platform, version, key.sign(package), key.publicKey(), false},
        {"another key", good, platform, version, signature, other.publicKey(), false},
        {"another signature", good, platform, version, other.signUpdate(platform, version, package), key.publicKey(), false},
        {"a cut signature", good, platform, version, signature.left(63), key.publicKey(), false},
        {"no key", good, platform, version, signature, QByteArray(), false},
        {"no platform", good, QString(), version, key.signUpdate({}, version, package), key.publicKey(), false},
        {"no file", dir.filePath(QStringLiteral("missing")), platform, version, signature, key.publicKey(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::verifyUpdatePackage(c.path, c.platform, c.version, c.signature, c.key), c.valid) << c.name;
}

TEST(UpdateSignature, AnEmptyFileVerifiesOnlyAgainstItsOwnSignature) {
    QTemporaryDir dir;
    const testsupport::TestSigningKey key;
    const QString empty = writeFile(dir, QStringLiteral("empty"), {});
    const QString apk = QStringLiteral("apk");
    const QString version = QStringLiteral("2.0");
    EXPECT_TRUE(core::verifyUpdatePackage(empty, apk, version, key.signUpdate(apk, version, {}), key.publicKey()));
    // Platform and version match here, so the one signed byte that the empty file lacks is all
    // that can refuse it.
    EXPECT_FALSE(core::verifyUpdatePackage(empty, apk, version, key.signUpdate(apk, version, "x"), key.publicKey()));
}
