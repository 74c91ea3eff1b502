#include "core/secret_wipe.h"

#include <gtest/gtest.h>

namespace {

// Wiping must never reach into a buffer that another holder still reads.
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
