#include "core/update_signature.h"

#include "support/update_signing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(UpdateSignature, OnlyTheSignedBytesUnderTheTrustedKeyVerify) {
    QTemporaryDir dir;
    const testsupport::TestSigningKey key;
    const testsupport::TestSigningKey other;
    QByteArray package(300'000, '\0');
    for (qsizetype i = 0; i < package.size(); ++i)
        package[i] = char(i * 31);
    const QByteArray signature = key.sign(package);
    const QString good = writeFile(dir, QStringLiteral("good.zip"), package);
    QByteArray changed = package;
    changed[150'000] = char(changed[150'000] ^ 1);
    const QString tampered = writeFile(dir, QStringLiteral("tampered.zip"), changed);
    const QString truncated = writeFile(dir, QStringLiteral("short.zip"), package.left(package.size() - 1));

    struct Case {
        const char* name;
        QString path;
        QByteArray signature;
        QByteArray key;
        bool valid;
    };
    const Case cases[] = {
        {"signed and trusted", good, signature, key.publicKey(), true},
        {"one bit changed", tampered, signature, key.publicKey(), false},
        {"one byte short", truncated, signature, key.publicKey(), false},
        {"another key", good, signature, other.publicKey(), false},
        {"another signature", good, other.sign(package), key.publicKey(), false},
        {"a cut signature", good, signature.left(63), key.publicKey(), false},
        {"no key", good, signature, QByteArray(), false},
        {"no file", dir.filePath(QStringLiteral("missing.zip")), signature, key.publicKey(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::verifyFileSignature(c.path, c.signature, c.key), c.valid) << c.name;
}

TEST(UpdateSignature, AnEmptyFileVerifiesOnlyAgainstItsOwnSignature) {
    QTemporaryDir dir;
    const testsupport::TestSigningKey key;
    const QString empty = writeFile(dir, QStringLiteral("empty"), {});
    EXPECT_TRUE(core::verifyFileSignature(empty, key.sign({}), key.publicKey()));
    EXPECT_FALSE(core::verifyFileSignature(empty, key.sign("x"), key.publicKey()));
}
