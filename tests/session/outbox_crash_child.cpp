// A client process for the outbox durability test. It shares the test's
// preferences file and talks to the test's loopback service.
//
//   enqueue: stores N messages while offline, prints "queued", then goes online
//            and sends them (the test kills it while the first send is unanswered).
//   restart: finds the stored outbox, goes online, catches up, sends what is
//            left and exits 0 once the outbox is empty.
#include "sync_test_peer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace zuno;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("enqueue|restart"));
    const QCommandLineOption prefs(QStringLiteral("prefs"), {}, QStringLiteral("ini"));
    const QCommandLineOption url(QStringLiteral("url"), {}, QStringLiteral("ws url"));
    const QCommandLineOption access(QStringLiteral("access"), {}, QStringLiteral("token"));
    const QCommandLineOption account(QStringLiteral("account"), {}, QStringLiteral("id"));
    const QCommandLineOption chat(QStringLiteral("chat"), {}, QStringLiteral("id"));
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("n"), QStringLiteral("0"));
    args.addOptions({mode, prefs, url, access, account, chat, count});
    args.process(app);

    kit::Preferences store(args.value(prefs));
    kit::Preferences::setInstance(&store);
    kit::MemorySecureStore secrets; // text items carry no content keys to seal
    SecureVault vault(&secrets);
    ZunoSession session(std::make_unique<PrefsZunoStore>(vault), vault);
    SyncTestPeer::signIn(session, args.value(account).toLongLong());
    const qint64 chatId = args.value(chat).toLongLong();

    auto goOnline = [&] {
        auto connection = std::make_unique<ZunoConnection>(QUrl(args.value(url)));
        testsupport::runTask(connection->connect());
        testsupport::runTask(connection->tokenAuth(args.value(access)));
        SyncTestPeer::adopt(session, std::move(connection));
    };

    try {
        if (args.value(mode) == QStringLiteral("enqueue")) {
            const int n = args.value(count).toInt();
            for (int i = 1; i <= n; ++i)
                testsupport::runTask(session.enqueueMessageDurable(chatId, QStringLiteral("m%1").arg(i)));
            std::puts("queued");
            std::fflush(stdout);
            goOnline();
            testsupport::runTask(session._flushOutbox(session.connection()));
            // Waits here for a reply that never comes, until the test kills us.
            testsupport::runTask(session.waitOutboxDrained(), std::chrono::seconds(120));
            return 2;
        }
        SyncTestPeer::loadStoredLists(session);
        std::printf("restored %d\n", int(session.outbox().size()));
        goOnline();
        testsupport::runTask(session._catchUp(session.connection()));
        testsupport::runTask(session._flushOutbox(session.connection()));
        testsupport::runTask(session.waitOutboxDrained(), std::chrono::seconds(70));
        testsupport::runTask(session._saveOutbox());
        std::printf("left %d\n", int(session.outbox().size()));
        return session.outbox().empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child failed: %s\n", e.what());
        return 3;
    }
}
