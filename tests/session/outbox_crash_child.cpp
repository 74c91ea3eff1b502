// A client process for the outbox durability test: a real session over the
// test's preferences file, a secret store in a file both runs share, and the
// test's loopback service.
//
//   enqueue: signs in, and once online stores N messages (each persisted before
//            it is sent), prints "queued" and waits (the test kills it while the
//            first send is unanswered).
//   restart: restores the stored sign-in as an app start does; the connection
//            loop reconnects, catches up and flushes; exits 0 once the outbox is
//            empty and stored empty.
#include "core/preferences.h"
#include "store/secure_vault.h"
#include "session/session.h"
#include "session/session_private.h"
#include "store/prefs_store.h"

#include "support/file_secure_store.h"
#include "support/run_task.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace zuno;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("zuno-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("zuno-outbox-child"));
    QCommandLineParser args;
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("enqueue|restart"));
    const QCommandLineOption prefs(QStringLiteral("prefs"), {}, QStringLiteral("ini"));
    const QCommandLineOption secrets(QStringLiteral("secrets"), {}, QStringLiteral("json"));
    const QCommandLineOption url(QStringLiteral("url"), {}, QStringLiteral("ws url"));
    const QCommandLineOption email(QStringLiteral("email"), {}, QStringLiteral("address"));
    const QCommandLineOption password(QStringLiteral("password"), {}, QStringLiteral("text"));
    const QCommandLineOption chat(QStringLiteral("chat"), {}, QStringLiteral("id"));
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("n"), QStringLiteral("0"));
    args.addOptions({mode, prefs, secrets, url, email, password, chat, count});
    args.process(app);

    core::Preferences store(args.value(prefs));
    core::Preferences::setInstance(&store);
    testsupport::FileSecureStore secretFile(args.value(secrets));
    SecureVault vault(&secretFile);
    ZunoSession session(std::make_unique<PrefsZunoStore>(vault), vault);
    const qint64 chatId = args.value(chat).toLongLong();
    auto online = [&] { return session.state() == SessionState::online; };

    try {
        if (args.value(mode) == QStringLiteral("enqueue")) {
            testsupport::runTask(session.authenticate(args.value(email), args.value(password), args.value(url)),
                                 std::chrono::seconds(30));
            if (!testsupport::waitUntil(online, std::chrono::seconds(30)))
                return 4;
            const int n = args.value(count).toInt();
            for (int i = 1; i <= n; ++i)
                testsupport::runTask(session.enqueueMessageDurable(chatId, QStringLiteral("m%1").arg(i)));
            std::puts("queued");
            std::fflush(stdout);
            // Waits here for a reply that never comes, until the test kills us.
            testsupport::runTask(session.waitOutboxDrained(), std::chrono::seconds(120));
            return 2;
        }
        testsupport::runTask(session.restore(), std::chrono::seconds(30));
        std::printf("restored %d\n", int(session.outbox().size()));
        if (!testsupport::waitUntil(online, std::chrono::seconds(30)))
            return 4;
        testsupport::runTask(session.waitOutboxDrained(), std::chrono::seconds(70));
        testsupport::runTask(session._private().outbox.save());
        std::printf("left %d\n", int(session.outbox().size()));
        return session.outbox().empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child failed: %s\n", e.what());
        return 3;
    }
}
