#include "devserver/loopback_update.h"

#include "core/update_signature.h"
#include "session/update_installer.h"
#include "session/update_service.h"
#include "store/dev_server.h"

#include "support/run_task.h"
#include "support/update_signing.h"
#include "test_programs.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackServer;
using testsupport::LoopbackUpdates;

namespace {

class NoSystem final : public UpdateHost {
public:
    bool openUrl(const QUrl&) override { return false; }
    void openFolder(const QString& path) override { folders << path; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    void quitSoon(qint64) override {}
    QCoro::Task<PackageInstallAnswer> installPackage(QString) override { co_return PackageInstallAnswer{}; }
    QCoro::Task<bool> openInstallSourceSettings() override { co_return false; }
    QStringList folders;
};

struct LoopbackUpdateTest : ::testing::Test {
    LoopbackUpdateTest() { DevServerOverride::setForProcess(server.wsUrl().toString()); }
    ~LoopbackUpdateTest() override { DevServerOverride::setForProcess(std::nullopt); }

    LoopbackServer server;
    LoopbackUpdates updates{server};
};

} // namespace

// What scripts/run --update-version shows: the client finds the version, and
// the package the development server signed passes the key the client is built with.
TEST_F(LoopbackUpdateTest, APublishedVersionReachesTheClientSignedWithTheBuiltInKey) {
    const QByteArray package = LoopbackUpdates::placeholderPackage(QStringLiteral("1.0.92"));
    updates.publish(QStringLiteral("1.0.92"), QStringLiteral("Faster sync"), package, package);

    const auto manifest = testsupport::runTask(UpdateService::fetch());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, QStringLiteral("1.0.92"));
    EXPECT_EQ(manifest->notes, QStringLiteral("Faster sync"));
    const auto target =
        testsupport::runTask(UpdateService::resolveTarget(*manifest, {.platform = UpdatePlatform::linuxDesktop}));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->url, QStringLiteral("http://127.0.0.1:%1/apk/zuno-linux.AppImage").arg(server.port()));

    QTemporaryDir dir;
    NoSystem host;
    UpdatePlaces places;
    places.downloads = dir.filePath(QStringLiteral("Downloads"));
    PackageInstaller installer(host, {core::builtInUpdateKey(), places});
    const UpdateInstallResult result =
        testsupport::runTask(installer.performUpdate(*target, {}, manifest->version));
    EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
    ASSERT_TRUE(result.detail);
    QFile saved(*result.detail);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), package);
    // Only a package that verifies becomes a program.
    EXPECT_TRUE(QFileInfo(*result.detail).permissions() & QFileDevice::ExeOwner);
}

TEST_F(LoopbackUpdateTest, PackagesVerifyUnderTheSigningKeyAndNothingIsServedWhenWithdrawn) {
    const testsupport::TestSigningKey key;
    ASSERT_TRUE(updates.setSigningKey(key.privatePem()));
    EXPECT_FALSE(updates.setSigningKey("not a key"));
    EXPECT_EQ(updates.publicKey(), key.publicKey());
    updates.publish(QStringLiteral("2.0.0"), {}, "windows bytes", "linux bytes");
    const auto manifest = testsupport::runTask(UpdateService::fetch());
    ASSERT_TRUE(manifest && manifest->windowsSignature && manifest->linuxSignature);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("w.zip")));
    file.open(QIODevice::WriteOnly);
    file.write("windows bytes");
    file.close();
    EXPECT_TRUE(core::verifyFileSignature(file.fileName(), *manifest->windowsSignature, key.publicKey()));
    EXPECT_FALSE(core::verifyFileSignature(file.fileName(), *manifest->linuxSignature, key.publicKey()));
    EXPECT_EQ(manifest->notes, std::nullopt);

    updates.withdraw();
    EXPECT_EQ(testsupport::runTask(UpdateService::fetch()), std::nullopt);
}

TEST(DevserverUpdateOptions, RefusesAnUnusableUpdateAndSaysWhy) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{QStringLiteral("--update-version"), QStringLiteral(" ")}, 2, "--update-version needs a version"},
        {{QStringLiteral("--update-package"), QStringLiteral("/tmp/x")}, 2, "--update-package needs --update-version"},
        {{QStringLiteral("--update-version"), QStringLiteral("1.0.92"), QStringLiteral("--update-package"),
          QStringLiteral("/nonexistent/zuno.AppImage")},
         1, "cannot read the update package"},
    };
    for (const Case& c : cases) {
        QProcess program;
        program.start(QStringLiteral(ZUNO_DEVSERVER_PROGRAM), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + c.arguments);
        ASSERT_TRUE(program.waitForFinished(20'000)) << c.says;
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.says;
        EXPECT_TRUE(program.readAllStandardError().contains(c.says)) << c.says;
    }
}
