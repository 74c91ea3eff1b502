// zuno_devserver: the development server as a program, for local runs and for
// tests that start it as a process. Once it listens it prints exactly one line
// to stdout, so a parent process can read the port:
//   zuno_devserver listening on ws://127.0.0.1:PORT/ws
// Long polling and the HTTP routes share that port (http://127.0.0.1:PORT/lp).
// Everything else (the demo accounts, the log) goes to stderr.
//
// Exit codes: 0 after SIGTERM, SIGINT or a quit; 1 when it cannot start or keep
// its state; 2 for a bad command line.

#include "devserver/loopback_demo.h"
#include "devserver/loopback_qr.h"
#include "devserver/loopback_service.h"
#include "devserver/loopback_state_file.h"
#include "devserver/loopback_state_json.h"
#include "devserver/loopback_update.h"
#include "devserver/loopback_maps.h"
#include "devserver/loopback_media.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcDevserver, "zuno.devserver")

using testsupport::LoopbackService;
using testsupport::LoopbackStateFile;

// The --port option takes both its help text and its fallback value from here, so a change needs
// no second edit.
constexpr quint16 kDefaultPort = 8765;

// What parseOptions makes of the command line, already checked; run() only reads it. An empty
// string stands for an option that was not given.
struct Options {
    quint16 port = kDefaultPort;
    bool seedDemo = false;
    // Engaged only by --seed large. While the options are read it also decides whether --chats and
    // --messages are allowed.
    std::optional<testsupport::LargeSeed> seedLarge;
    QString statePath; // empty: the state lives as long as the process
    QString updateVersion; // empty: no update is published
    QString updateNotes;
    QString updatePackage; // empty: a stand-in package
};

// Thrown for a command line that cannot be accepted. main() prints the message with a hint at
// --help and returns 2.
struct UsageError {
    QString message;
};

// Thrown when the command line was fine but the server cannot start. main() prints the message and
// returns 1.
struct StartError {
    QString message;
};

// One stream shared by all plain text for stderr, made on first use. It buffers, so code that goes
// on running must flush it; what main() writes just before returning goes out when the static is
// destroyed at exit.
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Reads and checks everything before the server or any file is touched. The first problem found is
// thrown as a UsageError, and --help ends the process in here.
Options parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The Zuno development server: the real protocol with state, on 127.0.0.1 only."));
    parser.addHelpOption();
    // The default is given as text, so an absent --port passes through the same number check as a
    // typed one.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (default %1; 0: any free port).").arg(kDefaultPort),
                                  QStringLiteral("N"), QString::number(kDefaultPort));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Address to listen on; only 127.0.0.1 (or localhost) is taken."),
                                  QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed a world: \"demo\", or \"large\" (one account with many chats)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption chats(QStringLiteral("chats"),
                                   QStringLiteral("With --seed large: how many chats (default %1).")
                                       .arg(testsupport::LargeSeed{}.chats),
                                   QStringLiteral("N"));
    const QCommandLineOption messages(QStringLiteral("messages"),
                                      QStringLiteral("With --seed large: messages per chat (default %1).")
                                          .arg(testsupport::LargeSeed{}.messages),
                                      QStringLiteral("M"));
    const QCommandLineOption state(
        QStringLiteral("state"),
        QStringLiteral("Keep accounts, sign-ins, chats, messages and emoji sets in this JSON file."),
        QStringLiteral("FILE"));
    const QCommandLineOption updateVersion(
        QStringLiteral("update-version"),
        QStringLiteral("Publish this version in /version.json, with signed packages under /apk/."),
        QStringLiteral("VERSION"));
    const QCommandLineOption updateNotes(QStringLiteral("update-notes"),
                                         QStringLiteral("Release notes of the published version."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption updatePackage(
        QStringLiteral("update-package"),
        QStringLiteral("Serve this file as the package (default: a small stand-in)."), QStringLiteral("FILE"));
    parser.addOptions({port, host, seed, chats, messages, state, updateVersion, updateNotes, updatePackage});
    // parse() only reports a failure, where process() would print and exit by itself. That keeps
    // exit code 2 in our hands, but it also means help has to be handled below.
    if (!parser.parse(app.arguments()))
        throw UsageError{parser.errorText()};
    // showHelp() prints and exits with 0; it does not return.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    // A stray word is refused rather than ignored: "zuno_devserver 9000", with --port forgotten,
    // would otherwise start on the default port.
    if (!parser.positionalArguments().isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first())};

    Options options;
    bool ok = false;
    const uint number = parser.value(port).toUInt(&ok);
    // toUInt accepts numbers wider than a port. Without the range check 70000 would be cut by the
    // cast to 70000 - 65536 = 4464, and the server would listen there. Text and negative numbers
    // already fail in toUInt.
    if (!ok || number > 65535)
        throw UsageError{QStringLiteral("--port takes a number from 0 to 65535, not \"%1\"").arg(parser.value(port))};
    options.port = quint16(number);
    // No sign-in here is safe for a network: the server is for this machine only.
    const QString address = parser.value(host);
    // The address is only checked, not kept in Options, so nothing later can choose another one.
    // "LOCALHOST" passes, since the name is compared without regard to case.
    if (address != QLatin1String("127.0.0.1") && address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        throw UsageError{QStringLiteral("refusing to listen on %1: the development server listens on 127.0.0.1 only")
                             .arg(address)};
    if (parser.isSet(seed)) {
        if (parser.value(seed) == QLatin1String("demo"))
            options.seedDemo = true;
        else if (parser.value(seed) == QLatin1String("large"))
            options.seedLarge = testsupport::LargeSeed{};
        else
            throw UsageError{
                QStringLiteral("--seed knows \"demo\" and \"large\", not \"%1\"").arg(parser.value(seed))};
    }
    // Reads one whole number for the large seed. An absent option leaves the default in place; a
    // given one needs --seed large and a value of at least the stated least. It must run after
    // --seed has been read, because it looks at options.seedLarge.
    auto count = [&](const QCommandLineOption& option, int& into, int least) {
        if (!parser.isSet(option))
            return;
        const QString name = option.names().first();
        if (!options.seedLarge)
            throw UsageError{QStringLiteral("--%1 needs --seed large").arg(name)};
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < least)
            throw UsageError{QStringLiteral("--%1 takes a number from %2, not \"%3\"")
                                 .arg(name)
                                 .arg(least)
                                 .arg(parser.value(option))};
        into = value;
    };
    // Starts from the defaults, so giving only --chats 50 changes the chats and keeps the default
    // number of messages. Chats start at 1, but 0 messages per chat is accepted.
    testsupport::LargeSeed large;
    count(chats, large.chats, 1);
    count(messages, large.messages, 0);
    if (options.seedLarge)
        options.seedLarge = large;
    options.statePath = parser.value(state);
    // Trimmed first, so a version made only of spaces counts as empty and is refused by the next
    // check instead of silently publishing nothing.
    options.updateVersion = parser.value(updateVersion).trimmed();
    if (parser.isSet(updateVersion) && options.updateVersion.isEmpty())
        throw UsageError{QStringLiteral("--update-version needs a version")};
    options.updateNotes = parser.value(updateNotes);
    options.updatePackage = parser.value(updatePackage);
    if (!options.updatePackage.isEmpty() && options.updateVersion.isEmpty())
        throw UsageError{QStringLiteral("--update-package needs --update-version")};
    // isSet tells an empty file name from an absent option. Without this, --state "" would run
    // without keeping any state.
    if (parser.isSet(state) && options.statePath.isEmpty())
        throw UsageError{QStringLiteral("--state needs a file name")};
    return options;
}

// SIGTERM and SIGINT end the event loop through a socket pair, so the state is
// written by the loop's own code rather than inside a signal handler.
class QuitOnSignal {
public:
    // The order matters: the pair and its notifier exist before the handlers are installed, so a
    // signal never meets unset descriptors. The notifier needs the application object, which
    // main() creates first.
    QuitOnSignal() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, _fds) != 0)
            throw StartError{QStringLiteral("cannot set up signal handling")};
        _notifier = std::make_unique<QSocketNotifier>(_fds[1], QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, [] {
            char byte = 0;
            // Takes the byte out of the socket; left there, it would keep the descriptor readable
            // and the notifier firing.
            [[maybe_unused]] const auto n = ::read(_fds[1], &byte, 1);
            qCInfo(lcDevserver) << "stopping on a signal";
            QCoreApplication::quit();
        });
        struct sigaction action = {};
        action.sa_handler = &QuitOnSignal::_onSignal;
        sigemptyset(&action.sa_mask);
        // Lets system calls that a signal interrupts resume where possible, rather than fail with
        // EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        // A parent that stops reading our output must not end us before the state is written.
        std::signal(SIGPIPE, SIG_IGN);
    }

private:
    // Runs in signal context, where only async-signal-safe calls are allowed. write() is one;
    // logging or Qt calls are not. The rest happens in the notifier's slot.
    static void _onSignal(int) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(_fds[0], &byte, 1);
    }

    // Static because a signal handler is a plain function with no object to reach. Index 0 is
    // written by the handler, index 1 is read by the event loop. All instances would share the
    // pair, so make only one.
    static inline int _fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> _notifier;
};

// Pads with spaces on the right; text longer than the width is returned whole, not cut.
QString padded(const QString& text, qsizetype width) { return text.leftJustified(width); }

// Goes over the rows twice, first for the column widths and then to print. An account listed in
// otherPasswords gets a note in place of the demo password, which would not sign it in.
void printDemoAccounts(const testsupport::DemoSeedResult& seeded) {
    struct Row {
        QString user, name, email, password;
    };
    // The headings are an ordinary first row, so they count towards the widths: the e-mail column
    // is at least 6 wide.
    QList<Row> rows{{QStringLiteral("user"), QStringLiteral("name"), QStringLiteral("e-mail"), QStringLiteral("password")}};
    for (const auto& account : testsupport::demoAccounts())
        rows.push_back({account.username, account.displayName, account.email,
                        seeded.otherPasswords.contains(account.username) ? QStringLiteral("(its own, not the demo one)")
                                                                         : account.password});
    qsizetype user = 0, name = 0, email = 0;
    for (const Row& row : rows) {
        user = qMax(user, row.user.size());
        name = qMax(name, row.name.size());
        email = qMax(email, row.email.size());
    }
    err() << "Demo accounts (sign in with the e-mail or the user name):\n";
    for (const Row& row : rows)
        err() << "  " << padded(row.user, user) << "  " << padded(row.name, name) << "  " << padded(row.email, email)
              << "  " << row.password << '\n';
    err().flush();
}

// Brings the server up in a fixed order: service, update, stored state, seeds, first save, then
// the line on stdout. Failures on the way are thrown as StartError.
int run(QCoreApplication& app) {
    const Options options = parseOptions(app);
    // Set up before the slower steps. A signal during them leaves its byte in the socket, and the
    // loop quits as soon as it starts, after the state has been saved once.
    QuitOnSignal quitOnSignal;

    std::unique_ptr<LoopbackService> service;
    try {
        service = std::make_unique<LoopbackService>(QList<quint16>{options.port});
    } catch (const std::runtime_error& e) {
        throw StartError{QString::fromStdString(e.what())};
    }
    // These are locals of run(), so they last through the event loop, and being declared after the
    // service they are destroyed before it.
    testsupport::LoopbackQr qr(*service);
    testsupport::LoopbackUpdates updates(service->endpoint());
    testsupport::LoopbackMaps maps(service->endpoint());
    if (!options.updateVersion.isEmpty()) {
        QByteArray package = testsupport::LoopbackUpdates::placeholderPackage(options.updateVersion);
        if (!options.updatePackage.isEmpty()) {
            QFile file(options.updatePackage);
            if (!file.open(QIODevice::ReadOnly))
                throw StartError{QStringLiteral("cannot read the update package %1").arg(options.updatePackage)};
            package = file.readAll();
        }
        updates.publish(options.updateVersion, options.updateNotes, package, package);
        qCInfo(lcDevserver).noquote() << "publishing update" << options.updateVersion << "(" << package.size()
                                      << "bytes )";
    }

    std::unique_ptr<LoopbackStateFile> stateFile;
    // Stays false without --state and also when load() returns false. Either way the world counts
    // as new and gets a random epoch below, written as 16 hex digits: 255 would end in
    // 00000000000000ff.
    bool restored = false;
    if (!options.statePath.isEmpty()) {
        // Uploaded media bytes live beside the state file.
        service->mediaStore()->setFolder(options.statePath + QStringLiteral(".media"));
        // The media folder is set before the state is loaded; for world.json it is
        // world.json.media.
        stateFile = std::make_unique<LoopbackStateFile>(*service, options.statePath);
        try {
            restored = stateFile->load();
        } catch (const testsupport::StateFileError& e) {
            throw StartError{QStringLiteral("cannot use the state file %1").arg(QString::fromStdString(e.what()))};
        }
        if (restored)
            qCInfo(lcDevserver).noquote() << "state read from" << options.statePath;
    }
    // A world made afresh is a new server to the clients: they drop what they cached of the old one.
    if (!restored)
        service->setServerEpoch(QStringLiteral("devserver-%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                                    QLatin1Char('0')));

    // Seeding follows loading, so it adds to a restored world, and the logged counts are what this
    // start added.
    if (options.seedDemo) {
        testsupport::DemoSeedResult seeded;
        try {
            seeded = service->seedDemo();
        } catch (const testsupport::ServiceError& e) {
            throw StartError{QStringLiteral("cannot seed the demo world: %1").arg(e.message)};
        }
        qCInfo(lcDevserver) << "demo world:" << seeded.accounts << "accounts," << seeded.chats << "chats,"
                            << seeded.messages << "messages added";
        printDemoAccounts(seeded);
    }
    if (options.seedLarge) {
        const auto seeded = service->seedLarge(*options.seedLarge);
        qCInfo(lcDevserver) << "large world:" << seeded.accounts << "accounts," << seeded.chats << "chats,"
                            << seeded.messages << "messages added";
        err() << "Large world: sign in as " << testsupport::kLargeOwnerUsername << " ("
              << testsupport::kLargeOwnerEmail << "), password " << testsupport::kLargeOwnerPassword << '\n';
        err().flush();
    }
    // Saving before the ready line makes an unwritable file stop the start, not surface only at
    // shutdown, and puts seeded data on disk.
    if (stateFile && !stateFile->saveNow())
        throw StartError{QStringLiteral("cannot write the state file %1").arg(options.statePath)};

    // The address comes from the service, not from the options, because --port 0 does not say
    // which port was taken. Printed last, it tells a parent that seeding is done.
    std::printf("zuno_devserver listening on %s\n", qPrintable(service->wsUrl().toString()));
    // stdout is fully buffered when it is a pipe; without the flush a waiting parent would not see
    // the line.
    std::fflush(stdout);

    const int code = app.exec();
    // The last save, after the loop has ended. If it fails, 1 replaces the loop's own code, so the
    // caller learns that the state was not kept.
    if (stateFile && !stateFile->saveNow())
        return 1;
    return code;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zuno_devserver"));
    try {
        return run(app);
    } catch (const UsageError& e) {
        err() << "zuno_devserver: " << e.message << "\nTry 'zuno_devserver --help'.\n";
        return 2;
    } catch (const StartError& e) {
        err() << "zuno_devserver: " << e.message << '\n';
        return 1;
    }
}
