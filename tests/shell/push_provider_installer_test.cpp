// The push provider download against a package server of the test's own:
// size limits, short bodies, cancellation, and nothing left behind on failure.
#include "shell/push_provider_installer.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackServer;

namespace {

// Runs real downloads over loopback HTTP. The target file is removed before and after each test,
// so a file found at the end of a test was written by that test.
class PushProviderInstallerTest : public ::testing::Test {
protected:
    PushProviderInstallerTest() { QFile::remove(target()); }
    // The body runs before the members are destroyed, so target() still points into this test's
    // own temporary folder.
    ~PushProviderInstallerTest() override { QFile::remove(target()); }

    void serve(QByteArray bytes, bool withLength = true, int status = 200) {
        // Everything is captured by value, because the route answers later, when serve() has
        // returned and its arguments are gone. The last field leaves out the length when
        // withLength is false.
        server.setHttpRoute("/apk", [bytes, withLength, status](const LoopbackServer::HttpRequest&) {
            return LoopbackServer::HttpAnswer{status, bytes, {}, std::chrono::milliseconds(0), !withLength};
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/apk").arg(server.port())); }
    static QString target() { return testsupport::runTask(PushProviderInstaller::destinationFile()); }

    // The message of the download's failure; empty when it succeeded.
    QString failure(ProviderDownloadOptions options) {
        try {
            testsupport::runTask(PushProviderInstaller::download(std::move(options)));
        } catch (const DownloadCancelledException&) {
            // Cancellation is kept apart from worded failures, so a test can tell the two. Any
            // other exception passes through and fails the test.
            return QStringLiteral("cancelled");
        } catch (const DownloadException& e) {
            return e.text();
        }
        return {};
    }

    // The package's folder lives in the temporary folder, which test runs in
    // parallel would share: each test gets one of its own.
    testsupport::ScopedTemporaryFolder temporaryFolder; // in place before the constructor asks for the target
    LoopbackServer server;
};

} // namespace

TEST_F(PushProviderInstallerTest, APackageLandsInTheTemporaryFolderWithProgressAndWithoutTheExecutableBit) {
    const QByteArray package(300'000, 'p');
    serve(package);
    std::vector<std::pair<qint64, std::optional<qint64>>> reports;
    const QString path = testsupport::runTask(PushProviderInstaller::download(
        {.onProgress = [&](qint64 r, std::optional<qint64> t) { reports.emplace_back(r, t); }, .url = url()}));
    EXPECT_EQ(path, target());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("ntfy-1.25.2-fdroid.apk"));
    EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("push-provider"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    // None of the three execute bits may be set, whether for owner, group or others.
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    ASSERT_FALSE(reports.empty());
    // The last report covers the whole package: 300000 bytes received of a total of 300000, which
    // is known because the length was sent.
    EXPECT_EQ(reports.back(), std::pair(qint64(package.size()), std::optional<qint64>(package.size())));
}

TEST_F(PushProviderInstallerTest, FailuresAreWordedForThePageAndLeaveNoFile) {
    QTcpServer shortServer;
    // No port is given, so the system picks a free one; the addresses in the table below read it
    // back with serverPort().
    ASSERT_TRUE(shortServer.listen(QHostAddress::LocalHost));
    QObject::connect(&shortServer, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = shortServer.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The header promises 100000 bytes, but the connection closes after 40000. The failure
            // text must carry both numbers.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
            socket->write(QByteArray(40'000, 'z'));
            socket->disconnectFromHost();
        });
    });
    QTcpServer hugeServer; // claims more than the limit and sends nothing
    ASSERT_TRUE(hugeServer.listen(QHostAddress::LocalHost));
    QObject::connect(&hugeServer, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = hugeServer.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // 200000000 is above 128 MiB, which is 134217728 bytes. No body follows and the
            // connection stays open, so the refusal has to come from the header alone.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\n");
        });
    });
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QUrl url;
        QString message;
    };
    const Case cases[] = {
        {"not found", [&] { serve("gone", true, 404); }, url(), QStringLiteral("источник ответил 404")},
        {"a length over 128 MiB", [] {}, QUrl(QStringLiteral("http://127.0.0.1:%1/apk").arg(hugeServer.serverPort())),
         QStringLiteral("файл больше границы размера")},
        {"a body that ends early", [] {},
         QUrl(QStringLiteral("http://127.0.0.1:%1/apk").arg(shortServer.serverPort())),
         QStringLiteral("файл недокачан: 40000 из 100000")},
        {"an address that is not HTTPS", [] {}, QUrl(QStringLiteral("http://example.org/ntfy.apk")),
         QStringLiteral("адрес загрузки не HTTPS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(failure({.url = c.url}), c.message);
        // Checked after each case, since the short body fails only after 40000 bytes have been
        // sent, when a partial file may already have been started.
        EXPECT_FALSE(QFile::exists(target()));
    }
}

TEST_F(PushProviderInstallerTest, CancellingBetweenChunksRemovesThePartialFile) {
    // Two chunks a moment apart, without a length.
    QTcpServer slow;
    ASSERT_TRUE(slow.listen(QHostAddress::LocalHost));
    QObject::connect(&slow, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = slow.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // Without a Content-Length the body ends when the connection closes, so the progress
            // callback gets no total.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            socket->write(QByteArray(1000, 'a'));
            // The timer is tied to the socket, so the second chunk is not written if the socket
            // has been destroyed by then.
            QTimer::singleShot(200, socket, [socket] {
                socket->write(QByteArray(1000, 'b'));
                socket->disconnectFromHost();
            });
        });
    });
    int reports = 0;
    bool cancel = false;
    // The first report sets the flag that `cancelled` returns, so the download learns of it after
    // the 1000 bytes of 'a' and before the 'b' chunk is reported.
    const QString message = failure({.onProgress = [&](qint64, std::optional<qint64> total) {
                                         EXPECT_FALSE(total) << "no length was given";
                                         ++reports;
                                         cancel = true;
                                     },
                                     .cancelled = [&] { return cancel; },
                                     .url = QUrl(QStringLiteral("http://127.0.0.1:%1/apk").arg(slow.serverPort()))});
    EXPECT_EQ(message, QStringLiteral("cancelled"));
    // A second report would mean that the download went on after the cancellation.
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(PushProviderInstallerTest, TheBuiltInAddressIsHttpsAndTheInstallerIsTheNativeSides) {
    EXPECT_EQ(PushProviderInstaller::releaseUrl().scheme(), QStringLiteral("https"));
    // The address ends in the same file name that the download test expects on disk, version
    // included, so a change of version has to touch both.
    EXPECT_TRUE(PushProviderInstaller::releaseUrl().path().endsWith(u"/ntfy-1.25.2-fdroid.apk"));
    // Nothing answers the bridge here: the file is never run, only refused.
    const auto answer = testsupport::runTask(PushProviderInstaller::install(QStringLiteral("/tmp/x.apk")));
    // A refusal arrives as a status in the returned map and not as an exception, so callers have
    // to read the status.
    EXPECT_EQ(answer.value(QStringLiteral("status")), QStringLiteral("unsupported"));
}
