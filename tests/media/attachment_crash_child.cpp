// A client process for the attachment crash test: a real session with the
// real media pipeline over the test's preferences file, a secret store in a
// file both runs share, and the data folder under the test's HOME.
//
//   send:    signs in, and once online queues the file as a media message,
//            prints "queued" and waits (the test kills it mid-upload).
//   restart: restores the stored sign-in as an app start does; the connection
//            loop reconnects and flushes; exits 0 once the outbox is empty.
#include "core/preferences.h"
#include "media/attachment_upload.h"
#include "session/media/attachment_uploads.h"
#include "session/session.h"
#include "session/session_private.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/file_secure_store.h"
#include "support/run_task.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace zuno;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("zuno-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("zuno-attachment-child"));
    QCommandLineParser args;
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("send|restart"));
    const QCommandLineOption prefs(QStringLiteral("prefs"), {}, QStringLiteral("ini"));
    const QCommandLineOption secrets(QStringLiteral("secrets"), {}, QStringLiteral("json"));
    const QCommandLineOption url(QStringLiteral("url"), {}, QStringLiteral("ws url"));
    const QCommandLineOption email(QStringLiteral("email"), {}, QStringLiteral("address"));
    const QCommandLineOption password(QStringLiteral("password"), {}, QStringLiteral("text"));
    const QCommandLineOption chat(QStringLiteral("chat"), {}, QStringLiteral("id"));
    const QCommandLineOption file(QStringLiteral("file"), {}, QStringLiteral("path"));
    args.addOptions({mode, prefs, secrets, url, email, password, chat, file});
    args.process(app);

    core::Preferences store(args.value(prefs));
    core::Preferences::setInstance(&store);
    testsupport::FileSecureStore secretFile(args.value(secrets));
    SecureVault vault(&secretFile);
    SecureVault::setInstance(&vault);
    ZunoSession session(std::make_unique<PrefsZunoStore>(vault), vault);
    MediaAttachments media(session);
    media.attach();
    auto online = [&] { return session.state() == SessionState::online; };

    try {
        if (args.value(mode) == QStringLiteral("send")) {
            testsupport::runTask(session.authenticate(args.value(email), args.value(password), args.value(url)),
                                 std::chrono::seconds(30));
            if (!testsupport::waitUntil(online, std::chrono::seconds(30)))
                return 4;
            PendingMediaSend send;
            send.chatId = args.value(chat).toLongLong();
            send.file = PendingMediaFile::fromPath(args.value(file));
            send.kind = v1::MESSAGE_KIND_VIDEO;
            send.mime = QStringLiteral("video/mp4");
            send.name = QStringLiteral("clip.mp4");
            testsupport::runTask(session.enqueuePendingMedia(send));
            std::puts("queued");
            std::fflush(stdout);
            // Waits here while the upload runs, until the test kills us.
            testsupport::waitUntil([] { return false; }, std::chrono::seconds(120));
            return 2;
        }
        testsupport::runTask(session.restore(), std::chrono::seconds(30));
        std::printf("restored %d\n", int(session.outbox().size()));
        if (!testsupport::waitUntil(online, std::chrono::seconds(30)))
            return 4;
        testsupport::waitUntil([&] { return session.outbox().empty(); }, std::chrono::seconds(90));
        testsupport::runTask(session._private().outbox.save());
        std::printf("left %d\n", int(session.outbox().size()));
        std::fflush(stdout);
        return session.outbox().empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child failed: %s\n", e.what());
        return 3;
    }
}
