/*
 * Takes an update from publication on a loopback server through the client's manifest fetch,
 * target choice and installer, to a package saved in a temporary folder. The fixture redirects the
 * whole process to its server, and its offer() helper lets a test change the version, the
 * signature or the trusted key while the rest stays as published. A package whose signature fails
 * is still saved, so the tests tell trust from the file's execute permission and not from the
 * status. The last test needs no fixture: it starts the development server as a separate program
 * and checks how it refuses bad options.
 */
#include "devserver/loopback_update.h"

#include "core/update_signature.h"
#include "core/version.h"
#include "session/self_update/update_installer.h"
#include "session/self_update/update_service.h"
#include "store/dev_server.h"

#include "support/run_task.h"
#include "support/update_signing.h"
#include "support/test_programs.h"
#include "test_flags.h"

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

// Answers the installer without touching the desktop: nothing is opened or started, and a request
// to quit is ignored, so an update cannot launch the package or end the test process.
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
    LoopbackUpdateTest() {
        // The fetch takes no address, so this process-wide setting is what leads it to the
        // fixture's server. The members are built before this body runs, so the server's URL is
        // already known.
        DevServerOverride::setForProcess(server.wsUrl().toString());
        places.downloads = dir.filePath(QStringLiteral("Downloads"));
    }
    // Clears the setting for the tests that follow in this process; otherwise they would be sent
    // to a server that no longer exists.
    ~LoopbackUpdateTest() override { DevServerOverride::setForProcess(std::nullopt); }

    // The Linux package of the published manifest, offered as `version` with the
    // signature of `platform`'s entry, installed by a client that trusts `key`.
    UpdateInstallResult offer(const QString& version, const char* platform, const QByteArray& key) {
        // The checks here are EXPECT with an explicit return because gtest's ASSERT macros work
        // only in functions returning void. After a failure the caller gets a default result.
        const auto manifest = testsupport::runTask(UpdateService::fetch());
        EXPECT_TRUE(manifest);
        if (!manifest)
            return {};
        auto target = testsupport::runTask(UpdateService::resolveTarget(*manifest, {.platform = UpdatePlatform::linuxDesktop}));
        EXPECT_TRUE(target);
        if (!target)
            return {};
        // Only the signature is swapped; the address and the bytes stay those of the Linux
        // package. Any name other than "windows" selects the Linux signature.
        target->signature = qstrcmp(platform, "windows") == 0 ? manifest->windowsSignature : manifest->linuxSignature;
        PackageInstaller installer(host, {key, places});
        // The version is passed separately from the manifest, so a package published as 9.0.0 can
        // be offered as 9.0.1.
        return testsupport::runTask(installer.performUpdate(*target, {}, version));
    }
    // On a save, detail holds the file's path, but on a refusal it holds a reason such as
    // "oldVersion". Check the status first, because false alone does not say whether a file was
    // saved.
    static bool runnable(const UpdateInstallResult& result) {
        return result.detail && (QFileInfo(*result.detail).permissions() & QFileDevice::ExeOwner);
    }

    LoopbackServer server;
    // Built from the server, so it must stay declared after it.
    LoopbackUpdates updates{server};
    QTemporaryDir dir;
    NoSystem host;
    UpdatePlaces places;
};

} // namespace

// What scripts/run --update-version shows: the client finds the version, and
// the package the development server signed passes the development key, which
// that set-up's client is built to trust.
TEST_F(LoopbackUpdateTest, APublishedVersionReachesTheClientSignedWithTheDevelopmentKey) {
    const QByteArray package = LoopbackUpdates::placeholderPackage(QStringLiteral("1.0.92"));
    // The version is published with a leading "v", and the manifest below gives it without one.
    updates.publish(QStringLiteral("v1.0.92"), QStringLiteral("Faster sync"), package, package);

    const auto manifest = testsupport::runTask(UpdateService::fetch());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, QStringLiteral("1.0.92"));
    EXPECT_EQ(manifest->notes, QStringLiteral("Faster sync"));
    const auto target =
        testsupport::runTask(UpdateService::resolveTarget(*manifest, {.platform = UpdatePlatform::linuxDesktop}));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->url, QStringLiteral("http://127.0.0.1:%1/apk/zuno-linux.AppImage").arg(server.port()));

    const UpdateInstallResult result = offer(manifest->version, "linux", updates.publicKey());
    EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
    ASSERT_TRUE(result.detail);
    QFile saved(*result.detail);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), package);
    // Only a package that verifies becomes a program.
    EXPECT_TRUE(runnable(result));
}

// A build trusts the development server's key only when it asks for it.
TEST_F(LoopbackUpdateTest, TheDevelopmentKeyIsTrustedOnlyByABuildThatAsksForIt) {
    const QByteArray development = updates.publicKey();
    // Checked first because an empty key could pass the inequality below without proving anything.
    ASSERT_EQ(development.size(), 32);
#if ZUNO_DEV_UPDATE_KEY
    EXPECT_EQ(core::builtInUpdateKey(), development);
#else
    EXPECT_NE(core::builtInUpdateKey(), development);
    // So what the development server signs is only saved, never made a program.
    const QByteArray package = LoopbackUpdates::placeholderPackage(QStringLiteral("9.0.0"));
    updates.publish(QStringLiteral("9.0.0"), {}, package, package);
    // The manifest is signed with the development key while the installer is given the built-in
    // one, so the signature cannot verify.
    const UpdateInstallResult result = offer(QStringLiteral("9.0.0"), "linux", core::builtInUpdateKey());
    EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
    EXPECT_FALSE(runnable(result));
#endif
}

// The signature covers the version and the platform besides the bytes: a signed
// package is never taken as another version or as another platform's package.
TEST_F(LoopbackUpdateTest, ASignatureHoldsForItsOwnVersionAndPlatformOnly) {
    const QByteArray package = LoopbackUpdates::placeholderPackage(QStringLiteral("9.0.0"));
    updates.publish(QStringLiteral("9.0.0"), {}, package, package); // the same bytes for both platforms
    struct Row {
        const char* name;
        const char* version;
        const char* signatureOf;
        bool trusted;
    };
    // Each refused row differs from the first in one value only. As both platforms share the same
    // bytes, the last row can fail only because of the platform that was signed.
    const Row rows[] = {
        {"as published", "9.0.0", "linux", true},
        {"offered as a newer version", "9.0.1", "linux", false},
        {"with the other platform's signature", "9.0.0", "windows", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UpdateInstallResult result = offer(QString::fromLatin1(row.version), row.signatureOf, updates.publicKey());
        EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
        EXPECT_EQ(runnable(result), row.trusted);
    }
}

TEST_F(LoopbackUpdateTest, AVersionNotNewerThanTheRunningOneIsRefused) {
    const QString running = QString::fromLatin1(core::kClientVersion);
    // Covers an equal version, the same one with a "v" prefix and a "+7" suffix, neither of which
    // makes it newer, and an older one.
    for (const QString& version : {running, QStringLiteral("v") + running + QStringLiteral("+7"), QStringLiteral("0.9")}) {
        SCOPED_TRACE(version.toStdString());
        updates.publish(version, {}, "windows bytes", "linux bytes");
        const UpdateInstallResult result = offer(version, "linux", updates.publicKey());
        EXPECT_EQ(result.status, UpdateInstallStatus::failed);
        EXPECT_EQ(result.detail, QStringLiteral("oldVersion"));
        // The refusal comes before anything is saved. This also holds if the folder was never
        // created.
        EXPECT_TRUE(QDir(places.downloads).isEmpty());
    }
}

TEST_F(LoopbackUpdateTest, PackagesVerifyUnderTheSigningKeyAndNothingIsServedWhenWithdrawn) {
    const testsupport::TestSigningKey key;
    ASSERT_TRUE(updates.setSigningKey(key.privatePem()));
    // A key that cannot be read is turned down and leaves the earlier one in force, as the next
    // check shows.
    EXPECT_FALSE(updates.setSigningKey("not a key"));
    EXPECT_EQ(updates.publicKey(), key.publicKey());
    updates.publish(QStringLiteral("2.0.0"), {}, "windows bytes", "linux bytes");
    const auto manifest = testsupport::runTask(UpdateService::fetch());
    ASSERT_TRUE(manifest && manifest->windowsSignature && manifest->linuxSignature);
    QFile file(dir.filePath(QStringLiteral("w.zip")));
    file.open(QIODevice::WriteOnly);
    file.write("windows bytes");
    // Closing flushes the bytes to disk, where the verification reads them by file name.
    file.close();
    const QString windows = QStringLiteral("windows");
    const QString version = QStringLiteral("2.0.0");
    EXPECT_TRUE(core::verifyUpdatePackage(file.fileName(), windows, version, *manifest->windowsSignature, key.publicKey()));
    EXPECT_FALSE(core::verifyUpdatePackage(file.fileName(), windows, version, *manifest->linuxSignature, key.publicKey()));
    // Notes left out at publication arrive as absent, not as an empty text.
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
    // Exit code 2 marks options that are wrong in themselves, including a version of blanks only;
    // 1 marks well-formed options whose package file cannot be read.
    const Case cases[] = {
        {{QStringLiteral("--update-version"), QStringLiteral(" ")}, 2, "--update-version needs a version"},
        {{QStringLiteral("--update-package"), QStringLiteral("/tmp/x")}, 2, "--update-package needs --update-version"},
        {{QStringLiteral("--update-version"), QStringLiteral("1.0.92"), QStringLiteral("--update-package"),
          QStringLiteral("/nonexistent/zuno.AppImage")},
         1, "cannot read the update package"},
    };
    for (const Case& c : cases) {
        QProcess program;
        program.start(zuno::testprograms::devserver(), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + c.arguments);
        // A server that accepted the options would keep running, so the 20-second limit turns a
        // missing refusal into a failure. The wait also fails if the program could not be started.
        ASSERT_TRUE(program.waitForFinished(20'000)) << c.says;
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.says;
        EXPECT_TRUE(program.readAllStandardError().contains(c.says)) << c.says;
    }
}
