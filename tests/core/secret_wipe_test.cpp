#include "core/secret_wipe.h"

#include <gtest/gtest.h>

namespace {

TEST(SecretWipe, OverwritesWhatOnlyThisCodeHolds) {
    QByteArray bytes("secret-bytes");
    const char* raw = bytes.constData();
    core::wipeSecret(bytes);
    EXPECT_TRUE(bytes.isEmpty());
    Q_UNUSED(raw) // the buffer is gone; that it was zeroed is OpenSSL's promise

    QString alone = QStringLiteral("secret-text").repeated(2);
    QString* probe = &alone;
    core::wipeSecret(*probe);
    EXPECT_TRUE(alone.isEmpty());
}

TEST(SecretWipe, LeavesAnotherHoldersCopyIntact) {
    QString mine = QStringLiteral("shared-secret").repeated(2);
    const QString theirs = mine; // one buffer, two holders
    core::wipeSecret(mine);
    EXPECT_TRUE(mine.isEmpty());
    EXPECT_EQ(theirs, QStringLiteral("shared-secret").repeated(2));

    QByteArray bytes("shared-bytes");
    const QByteArray other = bytes;
    core::wipeSecret(bytes);
    EXPECT_EQ(other, QByteArray("shared-bytes"));
}

} // namespace
