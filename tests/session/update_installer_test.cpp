/*
 * Runs whole installs against local servers, with a recording host in place of the system and
 * temporary folders in place of the user's. A test sets the served bytes, the signature, the
 * places and the host's answers, runs performUpdate to its end, then compares the status with the
 * files on disk and the calls recorded. The recurring rule is that a downloaded package is put in
 * place only with a matching signature and a key to check it, and is otherwise just saved to
 * Downloads. The installer is built from the fixture's current fields, so these must be set before
 * the install.
 */
#include "session/self_update/update_installer.h"

#include "session/self_update/update_windows_script.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/update_signing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackServer;

namespace {

// Records what the installer asks of the system.
class RecordingHost final : public UpdateHost {
public:
    // The address is recorded before the answer is given, so a refused page still counts as an
    // attempt. startDetached keeps the same rule.
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        return openUrlWorks;
    }
    void openFolder(const QString& path) override { folders << path; }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        started.push_back({program, arguments});
        return startWorks;
    }
    void quitSoon(qint64 delayMs) override { quitDelays << delayMs; }
    QCoro::Task<PackageInstallAnswer> installPackage(QString path) override {
        installed << path;
        // Answers are used up in order, one for each install, so a list of two scripts a first try
        // and a retry. An empty list answers "unsupported".
        co_return PackageInstallAnswer{answers.isEmpty() ? QStringLiteral("unsupported") : answers.takeFirst(), {}};
    }
    QCoro::Task<bool> openInstallSourceSettings() override {
        ++permissionPages;
        co_return true;
    }

    struct Start {
        QString program;
        QStringList arguments;
    };
    bool openUrlWorks = true;
    bool startWorks = true;
    QStringList opened, folders, installed, answers;
    std::vector<Start> started;
    QList<qint64> quitDelays;
    int permissionPages = 0;
};

// A repeatable pattern in which blocks of 256 bytes differ: byte 0 is 0, while byte 256 is the low
// byte of 1792, which is 0, xor 1, giving 1. A block lost, repeated or moved in the download
// therefore shows in a comparison.
QByteArray packageBytes(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7) ^ (i >> 8));
    return bytes;
}

// A file that cannot be opened reads as empty, so comparing the result with the non-empty package
// also proves that the file exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isExecutable(const QString& path) { return QFileInfo(path).permissions() & QFileDevice::ExeOwner; }

// One package server, one temporary world, one key pair per test.
class UpdateInstallerTest : public ::testing::Test {
protected:
    // places.appImage is left unset, so a test runs as if not started from an AppImage unless it
    // sets that path itself.
    UpdateInstallerTest() {
        for (const char* folder : {"downloads", "install", "tmp", "apptmp"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        places.downloads = root.filePath(QStringLiteral("downloads"));
        places.installDir = root.filePath(QStringLiteral("install"));
        places.executable = root.filePath(QStringLiteral("install/zuno_client.exe"));
        places.tempDir = root.filePath(QStringLiteral("tmp"));
        places.appTempDir = root.filePath(QStringLiteral("apptmp"));
        places.processId = 4242;
        // The member initialisers have run by now, so the package is already filled although it is
        // declared last.
        serve(package);
    }

    // The route keeps its own copy of the bytes. Calling this again replaces the answer for the
    // same path, which tests use to change or restore it midway.
    void serve(QByteArray bytes, bool withLength = true) {
        server.setHttpRoute("/pkg", [bytes, withLength](const LoopbackServer::HttpRequest&) {
            return LoopbackServer::HttpAnswer{200, bytes, {{"Content-Type", "application/octet-stream"}},
                                              std::chrono::milliseconds(0), !withLength};
        });
    }

    UpdateTarget target(UpdateSource source, std::optional<QByteArray> signature) const {
        return {QStringLiteral("http://127.0.0.1:%1/pkg").arg(server.port()), source, std::move(signature)};
    }

    // `bytes` signed as `source`'s package of 1.0.92, as a release signs it.
    QByteArray signature(UpdateSource source, const QByteArray& bytes) const {
        // Platform, version and bytes all go into the signature, so it suits only an install
        // called with version 1.0.92, the default of install() below.
        return key.signUpdate(updatePackagePlatform(source), QStringLiteral("1.0.92"), bytes);
    }

    UpdateTarget signedTarget(UpdateSource source) const { return target(source, signature(source, package)); }

    UpdateInstallResult install(UpdateTarget t, QString version = QStringLiteral("1.0.92"),
                                UpdateProgress progress = {}) {
        // A new installer for each call picks up the current places and download options. It stays
        // alive until runTask has finished the coroutine that works on it.
        PackageInstaller installer(host, {key.publicKey(), places, download});
        return testsupport::runTask(installer.performUpdate(std::move(t), std::move(progress), std::move(version)));
    }

    // Hidden files are listed too, so a partial download under a dotted name would not go
    // unnoticed.
    QStringList downloads() const { return QDir(places.downloads).entryList(QDir::Files | QDir::Hidden); }

    // Declared first and so destroyed last: the folders outlast the server, the host and the other
    // members.
    QTemporaryDir root;
    UpdatePlaces places;
    UpdateDownloadOptions download;
    LoopbackServer server;
    RecordingHost host;
    testsupport::TestSigningKey key;
    QByteArray package = packageBytes(200'000);
};

} // namespace

TEST_F(UpdateInstallerTest, ASignedWindowsPackageStartsTheScriptAndQuits) {
    const UpdateInstallResult result = install(signedTarget(UpdateSource::windowsZip));
    EXPECT_EQ(result.status, UpdateInstallStatus::restarted);
    const QString zip = QDir(places.downloads).filePath(QStringLiteral("zuno-update-1.0.92-windows.zip"));
    EXPECT_EQ(readAll(zip), package);
    // No trial file of this name may remain in the installation folder after the install.
    EXPECT_FALSE(QFile::exists(QDir(places.installDir).filePath(QStringLiteral(".zuno-update-probe"))));

    ASSERT_EQ(host.started.size(), 1u);
    const RecordingHost::Start& start = host.started[0];
    EXPECT_EQ(start.program, QStringLiteral("powershell.exe"));
    // The script's name is not known beforehand, so it is taken from the call itself and the whole
    // argument list is then rebuilt around it. value() gives an empty string for a list that is
    // too short, so the comparison fails instead of reading past the end.
    const QString script = start.arguments.value(4);
    EXPECT_EQ(start.arguments, windowsUpdateArguments(script, 4242, QDir::toNativeSeparators(zip),
                                                      QDir::toNativeSeparators(places.installDir),
                                                      QDir::toNativeSeparators(places.executable)));
    // A name of its own in the temporary folder, the user's alone.
    const QFileInfo scriptFile(script);
    EXPECT_EQ(scriptFile.absolutePath(), QFileInfo(places.tempDir).absoluteFilePath());
    EXPECT_TRUE(scriptFile.fileName().startsWith(QStringLiteral("zuno-update-")));
    EXPECT_NE(scriptFile.fileName(), QStringLiteral("zuno-update-4242.ps1"));
    EXPECT_EQ(scriptFile.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_EQ(QString::fromUtf8(readAll(script)), windowsUpdateScript());
    EXPECT_EQ(host.quitDelays, QList<qint64>{PackageInstaller::kWindowsExitDelayMs});
}

TEST_F(UpdateInstallerTest, AWindowsPackageThatCannotBeInstalledIsOnlySaved) {
    struct Case {
        const char* name;
        std::optional<QByteArray> signature;
        bool readOnlyInstall;
        bool scriptStarts;
        size_t startAttempts;
    };
    QFile(root.filePath(QStringLiteral("tmp-file"))).open(QIODevice::WriteOnly);
    // The first three rows must give up before any program is started. Only the last one gets that
    // far, so it alone expects one attempt.
    const Case cases[] = {
        {"no signature", std::nullopt, false, true, 0},
        {"a signature of other bytes", signature(UpdateSource::windowsZip, "other"), false, true, 0},
        {"an installation folder that cannot be written", signature(UpdateSource::windowsZip, package), true, true, 0},
        {"the script does not start", signature(UpdateSource::windowsZip, package), false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A package left from the previous round would push the next one to the name ending in "
        // (1)", and the path expected below would be wrong.
        for (const QString& f : downloads())
            QFile::remove(QDir(places.downloads).filePath(f));
        // Below a plain file no folder can be written, whoever runs the test.
        places.installDir = c.readOnlyInstall ? root.filePath(QStringLiteral("tmp-file/install"))
                                              : root.filePath(QStringLiteral("install"));
        // Assigning a new host clears the recorded calls and puts both success flags back to true.
        host = RecordingHost();
        host.startWorks = c.scriptStarts;
        const UpdateInstallResult result = install(target(UpdateSource::windowsZip, c.signature));
        const QString zip = QDir(places.downloads).filePath(QStringLiteral("zuno-update-1.0.92-windows.zip"));
        EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
        EXPECT_EQ(result.detail, zip);
        EXPECT_EQ(readAll(zip), package);
        EXPECT_EQ(host.folders, QStringList{places.downloads});
        EXPECT_EQ(host.started.size(), c.startAttempts);
        EXPECT_TRUE(host.quitDelays.isEmpty());
        // No script is left behind.
        EXPECT_TRUE(QDir(places.tempDir).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(UpdateInstallerTest, AFailedDownloadLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    QTcpServer shortServer;
    ASSERT_TRUE(shortServer.listen(QHostAddress::LocalHost));
    QObject::connect(&shortServer, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = shortServer.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The head promises 100000 bytes, but 40000 follow before the connection closes. The
            // missing 60000 must make the download fail rather than pass as a complete file.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
            socket->write(QByteArray(40'000, 'z'));
            socket->disconnectFromHost();
        });
    });
    // The signature is valid for the full package, so the failures below come from the download
    // and not from an unsigned target.
    UpdateTarget shortTarget = signedTarget(UpdateSource::windowsZip);
    const Case cases[] = {
        {"not found", [&] { server.setHttpRoute("/pkg", [](const auto&) { return LoopbackServer::HttpAnswer{404}; }); }},
        {"larger than allowed", [&] { download.maxBytes = package.size() - 1; }},
        {"larger than allowed, no length given", [&] {
             // The limit is 199999 for a package of 200000 bytes. Without a length in the answer,
             // the excess can only be noticed by counting the bytes as they arrive.
             download.maxBytes = package.size() - 1;
             serve(package, false);
         }},
        {"the answer ends early", [&] {
             shortTarget.url = QStringLiteral("http://127.0.0.1:%1/pkg").arg(shortServer.serverPort());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change the route, the options and the address, so all three are restored
        // first. Otherwise the 404 of the first case would make the later ones fail for the wrong
        // reason.
        serve(package);
        download = {};
        shortTarget.url = target(UpdateSource::windowsZip, {}).url;
        c.arrange();
        const UpdateInstallResult result = install(shortTarget);
        EXPECT_EQ(result.status, UpdateInstallStatus::failed);
        EXPECT_TRUE(downloads().isEmpty()) << downloads().join(u' ').toStdString();
        EXPECT_TRUE(host.started.empty());
    }
}

TEST_F(UpdateInstallerTest, ProgressCountsUpToTheTotalOrReportsNoneWithoutALength) {
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with a length" : "without a length");
        serve(package, withLength);
        std::vector<std::pair<qint64, std::optional<qint64>>> reports;
        install(signedTarget(UpdateSource::windowsZip), QStringLiteral("1.0.92"),
                [&](qint64 received, std::optional<qint64> total) { reports.emplace_back(received, total); });
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(reports.empty());
        // The last report has to reach the full 200000 bytes even when no total was ever known.
        // The loops below also require the same total in every report and a count that strictly
        // grows, so no report may repeat.
        EXPECT_EQ(reports.back().first, package.size());
        for (const auto& [received, total] : reports)
            EXPECT_EQ(total, withLength ? std::optional<qint64>(package.size()) : std::nullopt);
        for (size_t i = 1; i < reports.size(); ++i)
            EXPECT_GT(reports[i].first, reports[i - 1].first);
    }
}

TEST_F(UpdateInstallerTest, SavedPackagesTakeTheNextFreeNameAndASafeVersion) {
    // Opening the temporary QFile creates an empty file, and its destructor closes it at the end
    // of the statement. With the plain name and " (1)" taken, the next free one is " (2)".
    QFile(QDir(places.downloads).filePath(QStringLiteral("zuno-update-1.0.92-windows.zip"))).open(QIODevice::WriteOnly);
    QFile(QDir(places.downloads).filePath(QStringLiteral("zuno-update-1.0.92-windows (1).zip"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(install(target(UpdateSource::windowsZip, std::nullopt)).detail,
              QDir(places.downloads).filePath(QStringLiteral("zuno-update-1.0.92-windows (2).zip")));
    // Slashes and the space become underscores while dots stay, so "2.0/../9 x" turns into
    // "2.0_.._9_x". With no separator left, the ".." cannot lead out of the Downloads folder.
    EXPECT_EQ(install(target(UpdateSource::windowsZip, std::nullopt), QStringLiteral("2.0/../9 x")).detail,
              QDir(places.downloads).filePath(QStringLiteral("zuno-update-2.0_.._9_x-windows.zip")));
}

TEST(UpdateInstallerNames, AfterNinetyNineTheLastNameIsReused) {
    QTemporaryDir dir;
    QFile(dir.filePath(QStringLiteral("a.zip"))).open(QIODevice::WriteOnly);
    for (int n = 1; n <= 99; ++n)
        QFile(dir.filePath(QStringLiteral("a (%1).zip").arg(n))).open(QIODevice::WriteOnly);
    // "a.zip" and "a (1).zip" to "a (99).zip" are all taken, so the search ends at 99 and returns
    // a name that exists. A caller must be ready to find a file at the returned path.
    EXPECT_EQ(PackageInstaller::uniqueFile(dir.path(), QStringLiteral("a.zip")), dir.filePath(QStringLiteral("a (99).zip")));
    EXPECT_EQ(PackageInstaller::uniqueFile(dir.path(), QStringLiteral("b.zip")), dir.filePath(QStringLiteral("b.zip")));
}

TEST_F(UpdateInstallerTest, ARunningAppImageIsSwappedInPlaceOnlyWhenSigned) {
    const QString running = root.filePath(QStringLiteral("apps/Zuno.AppImage"));
    QDir(root.path()).mkpath(QStringLiteral("apps"));
    QFile old(running);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old build");
    old.close();
    QFile::setPermissions(running, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    places.appImage = running;

    // Unsigned: the running one stays, the download waits in Downloads and is no program.
    UpdateInstallResult result =
        install(target(UpdateSource::appImage, signature(UpdateSource::appImage, "something else")));
    EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
    ASSERT_TRUE(result.detail);
    EXPECT_EQ(*result.detail, QDir(places.downloads).filePath(QStringLiteral("zuno-update-1.0.92-linux.AppImage")));
    EXPECT_FALSE(isExecutable(*result.detail));
    EXPECT_EQ(readAll(running), QByteArray("old build"));
    EXPECT_TRUE(host.started.empty());
    // Nothing may be left beside the running AppImage, not even a hidden file, when the package is
    // refused.
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("apps"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Zuno.AppImage")});

    result = install(signedTarget(UpdateSource::appImage));
    EXPECT_EQ(result.status, UpdateInstallStatus::restarted);
    // The host only records the start and runs no script, so new bytes at this path show that the
    // installer itself made the swap before asking for the restart.
    EXPECT_EQ(readAll(running), package);
    EXPECT_TRUE(isExecutable(running));
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].program, QStringLiteral("/bin/sh"));
    // The paths are arguments of a fixed script, never part of its text.
    const QStringList& arguments = host.started[0].arguments;
    // For sh -c, the argument after the script text becomes $0, so the process id arrives as $1
    // and the path as $2. That makes five with "-c" and the text.
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments[0], QStringLiteral("-c"));
    EXPECT_FALSE(arguments[1].contains(running));
    EXPECT_EQ(arguments.mid(3), (QStringList{QStringLiteral("4242"), running}));
    EXPECT_EQ(host.quitDelays, QList<qint64>{PackageInstaller::kLinuxExitDelayMs});
}

// What a build that names no update key does: every package waits in Downloads.
TEST_F(UpdateInstallerTest, WithoutATrustedKeyEvenASignedPackageIsOnlySaved) {
    for (const UpdateSource source : {UpdateSource::windowsZip, UpdateSource::appImage}) {
        // Built by hand because install() always passes the test key. The signatures themselves
        // are valid, so the empty key alone decides the outcome.
        PackageInstaller installer(host, {QByteArray(), places, download});
        const UpdateInstallResult result =
            testsupport::runTask(installer.performUpdate(signedTarget(source), {}, QStringLiteral("1.0.92")));
        EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
        ASSERT_TRUE(result.detail);
        EXPECT_EQ(readAll(*result.detail), package);
        EXPECT_FALSE(isExecutable(*result.detail));
    }
    EXPECT_TRUE(host.started.empty());
}

TEST_F(UpdateInstallerTest, WithoutARunningAppImageTheSignedPackageIsSavedAsAProgram) {
    const UpdateInstallResult result = install(signedTarget(UpdateSource::appImage));
    EXPECT_EQ(result.status, UpdateInstallStatus::savedToDownloads);
    ASSERT_TRUE(result.detail);
    // The signature matches, so the file is marked executable even though there is no running
    // AppImage to replace. An unsigned one is saved without that bit.
    EXPECT_TRUE(isExecutable(*result.detail));
    EXPECT_EQ(readAll(*result.detail), package);
    EXPECT_EQ(host.folders, QStringList{places.downloads});
    EXPECT_TRUE(host.started.empty());
}

TEST_F(UpdateInstallerTest, StoresOpenTheirPageAndWebHasNothingToInstall) {
    const UpdateTarget store{QStringLiteral("https://apps.apple.com/app/zuno"), UpdateSource::appStore};
    EXPECT_EQ(install(store).status, UpdateInstallStatus::openedStore);
    host.openUrlWorks = false;
    EXPECT_EQ(install(store).status, UpdateInstallStatus::failed);
    EXPECT_EQ(install(UpdateTarget{QString(), UpdateSource::web}).status, UpdateInstallStatus::failed);
    // Both store attempts are counted, the refused one included; the web target asked for no page
    // at all.
    EXPECT_EQ(host.opened.size(), 2);
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(UpdateInstallerTest, AndroidAnswersMapToResults) {
    struct Case {
        QStringList answers;
        UpdateInstallStatus status;
        std::optional<QString> detail;
        int installs;
    };
    // "badPackage" leads to one more install, whose answer then decides, hence two calls in that
    // row. "oldVersion" is passed on as the detail, while the host's "unsupported" for an empty
    // list becomes a failure without one.
    const Case cases[] = {
        {{QStringLiteral("started")}, UpdateInstallStatus::ok, std::nullopt, 1},
        {{QStringLiteral("needPermission")}, UpdateInstallStatus::needPermission, std::nullopt, 1},
        {{QStringLiteral("oldVersion")}, UpdateInstallStatus::failed, QStringLiteral("oldVersion"), 1},
        {{QStringLiteral("badPackage"), QStringLiteral("started")}, UpdateInstallStatus::ok, std::nullopt, 2},
        {{}, UpdateInstallStatus::failed, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.join(u',').toStdString());
        host = RecordingHost();
        host.answers = c.answers;
        const UpdateInstallResult result = install(signedTarget(UpdateSource::apk));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_EQ(host.installed.size(), c.installs);
        // The settings page is opened once when permission is missing, and not for any other
        // answer.
        EXPECT_EQ(host.permissionPages, c.status == UpdateInstallStatus::needPermission ? 1 : 0);
    }
    // An unsigned package never reaches the system installer.
    host = RecordingHost();
    EXPECT_EQ(install(target(UpdateSource::apk, std::nullopt), QStringLiteral("1.0.93")).status,
              UpdateInstallStatus::savedToDownloads);
    EXPECT_TRUE(host.installed.isEmpty());
}

TEST_F(UpdateInstallerTest, ASilentOrStalledServerIsGivenUpOnTheAppClock) {
    // Put in place before an install starts, so that its time limits follow this clock and the
    // test need not wait in real time.
    testsupport::ScopedManualClock clock;
    QTcpServer slow;
    ASSERT_TRUE(slow.listen(QHostAddress::LocalHost));
    bool sendHead = false;
    int asked = 0;
    QObject::connect(&slow, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = slow.nextPendingConnection();
        // The socket is never closed from this side, so only a time limit can end the download.
        // With sendHead set, 1000 of the promised 100000 bytes arrive and then nothing more.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &sendHead, &asked] {
            socket->readAll();
            ++asked;
            if (sendHead)
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(1000, 'z'));
        });
    });
    const UpdateTarget stuck{QStringLiteral("http://127.0.0.1:%1/pkg").arg(slow.serverPort()), UpdateSource::windowsZip,
                             signature(UpdateSource::windowsZip, package)};
    struct Case {
        const char* name;
        bool head;
        qint64 givenUpAfterMs;
    };
    // Waiting for an answer is given up after 20 seconds, a body that has stopped after 60.
    for (const Case& c : {Case{"no answer", false, 20'000}, Case{"the body stops", true, 60'000}}) {
        SCOPED_TRACE(c.name);
        sendHead = c.head;
        qint64 received = 0;
        PackageInstaller installer(host, {key.publicKey(), places, {}});
        auto task = installer.performUpdate(stuck, [&](qint64 count, std::optional<qint64>) { received = count; },
                                            QStringLiteral("1.0.92"));
        const int before = asked;
        // The clock may move only once the request has arrived and, in the second case, once body
        // bytes were counted. Moved earlier, it could pass before the wait under test had begun.
        ASSERT_TRUE(testsupport::waitUntil([&] { return asked > before && (!c.head || received > 0); }));
        // One second short of the limit, at 19 or 59 seconds, the task must still be running.
        // Queued events are processed first so that a timer firing too early would show.
        clock->advance(c.givenUpAfterMs - 1'000);
        testsupport::processQueuedEvents();
        EXPECT_FALSE(task.isReady());
        clock->advance(1'000);
        EXPECT_EQ(testsupport::runTask(std::move(task)).status, UpdateInstallStatus::failed);
        EXPECT_TRUE(downloads().isEmpty()) << downloads().join(u' ').toStdString();
    }
}

// The offer says beforehand what the install will do: only save the package,
// or put it in place.
TEST_F(UpdateInstallerTest, WhetherAPackageIsOnlySavedIsKnownBeforeTheDownload) {
    const QString running = root.filePath(QStringLiteral("apps/Zuno.AppImage"));
    QDir(root.path()).mkpath(QStringLiteral("apps"));
    struct Case {
        const char* name;
        UpdateSource source;
        bool trustedKey;
        bool signedPackage;
        bool runningAppImage;
    };
    const Case cases[] = {
        {"default build, AppImage", UpdateSource::appImage, false, true, true},
        {"unsigned AppImage", UpdateSource::appImage, true, false, true},
        {"not started from an AppImage", UpdateSource::appImage, true, true, false},
        {"signed, running AppImage", UpdateSource::appImage, true, true, true},
        {"default build, Windows", UpdateSource::windowsZip, false, true, false},
        {"unsigned Windows zip", UpdateSource::windowsZip, true, false, false},
        {"signed Windows zip", UpdateSource::windowsZip, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, because the signed row with a running AppImage replaces this
        // file with the package.
        QFile old(running);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old build");
        old.close();
        // Changing a copy leaves the fixture's own places without an AppImage for the next round.
        UpdatePlaces where = places;
        where.appImage = c.runningAppImage ? running : QString();
        PackageInstaller installer(host, {c.trustedKey ? key.publicKey() : QByteArray(), where, download});
        const UpdateTarget t = c.signedPackage ? signedTarget(c.source) : target(c.source, std::nullopt);
        // Asked before performUpdate, with the same installer and target, so the forecast cannot
        // draw on the outcome it is compared with.
        const bool onlySaves = installer.onlySaves(t);
        const UpdateInstallResult result =
            testsupport::runTask(installer.performUpdate(t, {}, QStringLiteral("1.0.92")));
        EXPECT_EQ(onlySaves, result.status == UpdateInstallStatus::savedToDownloads) << int(result.status);
        // Putting a package in place takes a key, a signature and, for an AppImage only, a running
        // one to replace. The third row has key and signature but no running AppImage, so it only
        // saves; the signed Windows zip passes without one.
        EXPECT_EQ(onlySaves, !(c.trustedKey && c.signedPackage && (c.runningAppImage || c.source != UpdateSource::appImage)));
    }
}
