// The update as a user meets it: the development server publishes a newer
// version, the client offers it right after starting, and asking for it saves
// the signed package for a manual install (this client is no AppImage).
#include "e2e_processes.h"

#include "test_flags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace e2etest;

class UpdateOffer : public DevClientFixture {
protected:
    UpdateOffer() {
        serverArguments = {QStringLiteral("--update-version"), QStringLiteral("1.0.92"), QStringLiteral("--update-notes"),
                           QStringLiteral("Faster sync")};
    }
};

TEST_F(UpdateOffer, TheClientOffersThePublishedVersionAndSavesItsSignedPackage) {
    startClient(QStringLiteral("update"));
    LineReader lines(client);
    const QString offered = lines.waitFor(QStringLiteral("E2E update-offered"));
    ASSERT_FALSE(offered.isEmpty()) << lines.seen().join(u'\n').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("1.0.92"))) << offered.toStdString();

    const QString outcome = lines.waitFor(QStringLiteral("E2E update-outcome"));
    ASSERT_FALSE(outcome.isEmpty()) << lines.seen().join(u'\n').toStdString();
    const QString saved = QDir(home.path()).filePath(QStringLiteral("Downloads/zuno-update-1.0.92-linux.AppImage"));
    EXPECT_TRUE(outcome.contains(saved)) << outcome.toStdString();
    QFile package(saved);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_TRUE(package.readAll().contains("development update package"));
    // It may run only when it passed a key the client trusts: the development key
    // is trusted by a client built for that (scripts/test), by no other.
    EXPECT_EQ(bool(QFileInfo(saved).permissions() & QFileDevice::ExeOwner), bool(ZUNO_DEV_UPDATE_KEY));
}

} // namespace
