// The program zuno_devserver, started as a process the way scripts and tests
// start it: the listening line, the real protocol on the port it names, the
// state file across a restart, and its refusals.
#include "protocol/connection.h"
#include "support/run_task.h"
#include "support/test_programs.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

using testsupport::runTask;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// A bound, not a delay: a sanitized server on a machine running tests at twice
// its cores took over 10 s to say it listens, and at four times its cores over
// 30 s to write a large world's state on its way out.
constexpr int kWaitMs = 120'000;

// Owns one server process for a test: the constructor starts it, listening() reads where it can be
// reached, and finish() or kill() ends it and waits. The streams are read through errors() and
// output(), which differ in what they keep.
class Program {
public:
    explicit Program(const QStringList& arguments) {
        _process.start(zuno::testprograms::devserver(), arguments);
        EXPECT_TRUE(_process.waitForStarted(kWaitMs)) << _process.errorString().toStdString();
    }
    // A failed ASSERT leaves the test before finish() is reached; the process is then killed here
    // so that it does not outlive the test. After finish() or kill() there is nothing left to do.
    ~Program() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(kWaitMs);
        }
    }

    // The URL of the first stdout line, when that line is the listening line.
    std::optional<QUrl> listening() {
        // Waits for a whole line, since output may arrive in pieces. The loop also stops when the
        // process ends or the wait runs out; readLine then returns whatever there is, and an empty
        // result fails the match below and gives nullopt.
        while (!_process.canReadLine() && _process.state() == QProcess::Running)
            if (!_process.waitForReadyRead(kWaitMs))
                break;
        // readLine keeps the line break, which is why the pattern ends with one. The captured
        // group is the URL with the port actually bound.
        static const QRegularExpression form(QStringLiteral("^zuno_devserver listening on (ws://127\\.0\\.0\\.1:\\d+/ws)\n$"));
        const auto match = form.match(QString::fromUtf8(_process.readLine()));
        if (!match.hasMatch())
            return std::nullopt;
        return QUrl(match.captured(1));
    }
    // The exit code once it has ended by itself, or after `signal`.
    int finish(std::optional<int> signal = std::nullopt) {
        // Without a signal the process is expected to end by itself, as it does when it refuses
        // its arguments.
        if (signal)
            ::kill(pid_t(_process.processId()), *signal);
        EXPECT_TRUE(_process.waitForFinished(kWaitMs)) << "still running";
        // A process brought down by an unhandled signal reports CrashExit, so NormalExit after
        // SIGTERM or SIGINT shows that the server caught it and left in its own way.
        EXPECT_EQ(_process.exitStatus(), QProcess::NormalExit);
        return _process.exitCode();
    }
    // SIGKILL: no chance to finish anything.
    void kill() {
        _process.kill();
        // Waiting for the end matters here: a successor may open the same state file only once
        // this process can no longer write to it.
        EXPECT_TRUE(_process.waitForFinished(kWaitMs));
    }
    // Reading drains the pipe, so the text is gathered in _stderr and each call returns everything
    // since the start. Searches and counts can therefore be repeated.
    QString errors() { return _stderr += QString::fromUtf8(_process.readAllStandardError()); }
    // Nothing is gathered here: a call returns what neither listening() nor an earlier call has
    // taken.
    QByteArray output() { return _process.readAllStandardOutput(); }

private:
    QProcess _process;
    QString _stderr;
};

v1::DeviceInfo device() {
    v1::DeviceInfo info;
    info.set_device_type("linux");
    return info;
}

// What one sign-in saw, kept so that it can be compared after the connection is gone. groupId
// stays 0 when the account has no group, and groupTexts keeps the order of the history page,
// newest last.
struct Visit {
    QString epoch;
    v1::ChatList chats;
    qint64 groupId = 0;
    QList<QString> groupTexts;
};

// Signs in as Carol at `url` and reads what the client's first screens read.
Visit visitAsCarol(const QUrl& url) {
    ZunoConnection connection(url);
    Visit visit;
    // The epoch comes with the connect answer, before any sign-in.
    visit.epoch = QString::fromStdString(runTask(connection.connect()).server_epoch());
    runTask(connection.login(device(), std::nullopt, QStringLiteral("carol"), QStringLiteral("carol-demo-pass")));
    visit.chats = runTask(connection.listChats());
    for (const auto& item : visit.chats.items())
        if (item.chat().type() == v1::CHAT_TYPE_GROUP)
            visit.groupId = item.chat().id();
    const v1::MessagePage history = runTask(connection.history(visit.groupId));
    for (const auto& message : history.messages())
        visit.groupTexts.push_back(QString::fromStdString(message.text()));
    return visit;
}

TEST(DevserverProgram, ServesTheDemoWorldAndKeepsWhatHappenedAcrossARestart) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QTemporaryDir dir;
        // Port 0 lets the system choose a free port, so the tests do not collide with each other;
        // the real one is known from the listening line.
        const QStringList arguments{"--port", "0", "--seed", "demo", "--state", dir.filePath("state.json")};
        QString epoch;
        {
            Program program(arguments);
            const auto url = program.listening();
            ASSERT_TRUE(url) << program.errors().toStdString();
            const Visit first = visitAsCarol(*url);
            EXPECT_EQ(first.chats.items_size(), 5);
            // The group's newest page of its long history.
            ASSERT_EQ(first.groupTexts.size(), 50);
            // It ends with the demo's invite link to Carol's channel.
            EXPECT_TRUE(first.groupTexts.back().contains(u"zuno://join/")) << first.groupTexts.back().toStdString();
            epoch = first.epoch;

            // This session signs in by email, where visitAsCarol used the username, so both ways
            // are covered.
            ZunoConnection carol(*url);
            runTask(carol.connect());
            runTask(carol.login(device(), QStringLiteral("carol@example.com"), std::nullopt,
                                QStringLiteral("carol-demo-pass")));
            runTask(carol.sendMessage(first.groupId, "c-1", "Берём гитару?", std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
            // At once: what the signal's own write keeps, not a delayed one.
            EXPECT_EQ(program.finish(signal), 0);
            // The table of demo accounts goes to stderr, where a person starting the server can
            // read the passwords.
            const QString table = program.errors();
            for (const char* shown : {"alice", "alice@example.com", "alice-demo-pass", "carol-demo-pass", "Борис Ким"})
                EXPECT_TRUE(table.contains(QString::fromUtf8(shown))) << shown << " not in:\n" << table.toStdString();
            EXPECT_FALSE(program.output().contains("password")); // stdout is the listening line only
        }
        // Same arguments, --seed included: the seed must not be laid over the world that the state
        // file already holds.
        Program again(arguments);
        const auto url = again.listening();
        ASSERT_TRUE(url) << again.errors().toStdString();
        const Visit second = visitAsCarol(*url);
        EXPECT_EQ(second.epoch, epoch); // the same world: clients keep their caches
        EXPECT_EQ(second.chats.items_size(), 5); // seeded again, nothing doubled
        // Still 50 although a message was added: a page is full at 50, so the new text came in at
        // the end and the oldest one dropped off.
        ASSERT_EQ(second.groupTexts.size(), 50);
        EXPECT_EQ(second.groupTexts.back(), u"Берём гитару?");
        EXPECT_EQ(again.finish(SIGTERM), 0);
    }
}

// What a new device of the large world's owner reads: every chat's title or peer and every message, in order.
QStringList largeWorldAsItsOwnerSeesIt(const QUrl& url, int* updates) {
    // Signing in as a new device and syncing from 0 makes the server report everything it has for
    // catching up; the number of those updates goes out through the pointer.
    ZunoConnection connection(url);
    runTask(connection.connect());
    runTask(connection.login(device(), std::nullopt, QStringLiteral("large"), QStringLiteral("large-seed-pass")));
    QStringList seen;
    const v1::ChatList chats = runTask(connection.listChats());
    for (const auto& item : chats.items()) {
        // One line per chat, followed by an indented line per message. Sender ids are part of the
        // text, so two worlds that differ just in their ids do not compare equal.
        seen.push_back(QStringLiteral("%1 %2 last %3")
                           .arg(QString::fromStdString(item.chat().title()),
                                QString::fromStdString(item.counterparty().username()))
                           .arg(item.chat().last_seq()));
        const v1::MessagePage history = runTask(connection.history(item.chat().id()));
        for (const auto& message : history.messages())
            seen.push_back(QStringLiteral("  %1: %2").arg(message.sender_id()).arg(QString::fromStdString(message.text())));
    }
    *updates = runTask(connection.sync(0)).updates_size();
    return seen;
}

TEST(DevserverProgram, SeedsTheSameLargeWorldOfTheGivenSizeEachTime) {
    std::optional<QStringList> first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Program program({"--port", "0", "--seed", "large", "--chats", "25", "--messages", "4"});
        const auto url = program.listening();
        ASSERT_TRUE(url) << program.errors().toStdString();
        int updates = 0;
        const QStringList seen = largeWorldAsItsOwnerSeesIt(*url, &updates);
        // 25 chats give 25 lines of their own and 25 * 4 = 100 message lines, 125 in all.
        EXPECT_EQ(seen.size(), 25 * (1 + 4));
        EXPECT_EQ(seen.filter(QStringLiteral(" last 4")).size(), 25);
        EXPECT_GT(updates, 0); // a new device has the messages to catch up
        // The first run has nothing to compare with; the second must match it line by line,
        // although it is a new process without a state file.
        if (first)
            EXPECT_EQ(seen, *first);
        first = seen;
        EXPECT_TRUE(program.errors().contains(QLatin1String("password large-seed-pass"))) << program.errors().toStdString();
        EXPECT_EQ(program.finish(SIGTERM), 0);
    }
}

// A missing or unreadable file reads as empty, so a caller polling for some content simply sees
// that it is not there yet.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Killed with no chance to finish anything, the server reopens a whole state with every
// change it answered: the last file it wrote complete and the journal after it.
TEST(DevserverProgram, KilledAnyTimeAfterAnAnsweredChangeItReopensWithThatChange) {
    // 300 * 20 = 6000 messages make the state large, which gives a kill at the start of a write a
    // real chance to land inside it.
    constexpr int kChats = 300, kMessages = 20;
    const char* rows[] = {"right after the answer", "as a write starts", "once the change is written"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(rows[row]);
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("state.json"));
        qint64 chatId = 0;
        {
            Program program({"--port", "0", "--state", state, "--seed", "large", "--chats", QString::number(kChats),
                             "--messages", QString::number(kMessages)});
            const auto url = program.listening();
            ASSERT_TRUE(url) << program.errors().toStdString();
            ZunoConnection owner(*url);
            runTask(owner.connect());
            runTask(owner.login(device(), std::nullopt, QStringLiteral("large"), QStringLiteral("large-seed-pass")));
            chatId = runTask(owner.listChats()).items(0).chat().id();
            // Counted before the message is sent, so that copies made for the seed are not taken
            // for the one that follows the change.
            const qsizetype started = program.errors().count(QLatin1String("state copied for writing"));
            runTask(owner.sendMessage(chatId, "after-the-seed", "ещё одно", std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
            // The client's message id is unique to this change, so finding it in the raw bytes
            // shows that the state file itself, not just the journal, holds the message.
            const auto written = [&] { return fileBytes(state).contains("after-the-seed"); };
            // Row 0 skips both waits and kills as soon as the answer is in. Row 1 waits for a new
            // copy notice, or for the finished write if that is seen first. Row 2 waits until the
            // file holds the change.
            if (row == 1)
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] {
                        return program.errors().count(QLatin1String("state copied for writing")) > started || written();
                    },
                    std::chrono::milliseconds(kWaitMs)));
            if (row == 2)
                ASSERT_TRUE(testsupport::waitUntil(written, std::chrono::milliseconds(kWaitMs)));
            program.kill();
        }
        // No --seed this time: chats and accounts can come from nowhere but the files the killed
        // server left.
        Program again({"--port", "0", "--state", state});
        const auto url = again.listening();
        ASSERT_TRUE(url) << again.errors().toStdString();
        ZunoConnection owner(*url);
        runTask(owner.connect());
        runTask(owner.login(device(), std::nullopt, QStringLiteral("large"), QStringLiteral("large-seed-pass")));
        EXPECT_EQ(runTask(owner.listChats()).items_size(), kChats);
        const v1::MessagePage history = runTask(owner.history(chatId));
        // The 20 seeded messages plus the one sent give 21; a lost change would leave 20 and one
        // applied twice 22.
        EXPECT_EQ(history.last_seq(), kMessages + 1);
        ASSERT_GT(history.messages_size(), 0);
        EXPECT_EQ(history.messages(history.messages_size() - 1).client_msg_id(), "after-the-seed");
        EXPECT_EQ(again.finish(SIGTERM), 0);
    }
}

TEST(DevserverProgram, ASignInOutlivesARestartOnTheSamePort) {
    QTemporaryDir dir;
    const QString state = dir.filePath("state.json");
    QUrl url;
    v1::AuthResult signedIn;
    {
        Program program({"--port", "0", "--seed", "demo", "--state", state});
        const auto listening = program.listening();
        ASSERT_TRUE(listening) << program.errors().toStdString();
        // Kept outside the block, because the second server has to come up on this very port.
        url = *listening;
        ZunoConnection carol(url);
        runTask(carol.connect());
        signedIn = runTask(
            carol.login(device(), std::nullopt, QStringLiteral("carol"), QStringLiteral("carol-demo-pass")));
        EXPECT_EQ(program.finish(SIGTERM), 0);
    }
    // The port the client stored, as scripts/run starts it each time.
    Program again({"--port", QString::number(url.port()), "--seed", "demo", "--state", state});
    // One comparison covers both failures: no listening line gives nullopt, and another port gives
    // a different URL.
    ASSERT_EQ(again.listening(), url) << again.errors().toStdString();
    ZunoConnection carol(url);
    // The resume token takes the place of a login call. The chat list is the proof, as it is asked
    // for on this connection with no password sent.
    EXPECT_TRUE(runTask(carol.connect(QString::fromStdString(signedIn.resume_token()))).resume_granted());
    EXPECT_EQ(runTask(carol.listChats()).items_size(), 5); // signed in without the password
    EXPECT_EQ(again.finish(SIGTERM), 0);
}

TEST(DevserverProgram, WithoutAStateFileEachStartIsANewServer) {
    QStringList epochs;
    for (int run = 0; run < 2; ++run) {
        Program program({"--port", "0"});
        const auto url = program.listening();
        ASSERT_TRUE(url) << program.errors().toStdString();
        ZunoConnection connection(*url);
        epochs.push_back(QString::fromStdString(runTask(connection.connect()).server_epoch()));
        EXPECT_EQ(program.finish(SIGTERM), 0);
    }
    // The counterpart of the restart with a state file, where the epoch stays: a changed epoch
    // tells clients that this is another world.
    EXPECT_NE(epochs[0], epochs[1]);
}

TEST(DevserverProgram, RefusesWhatItCannotServeAndSaysWhy) {
    QTemporaryDir dir;
    const QString corrupt = dir.filePath("corrupt.json");
    // The head is well formed and the text breaks off inside the accounts list, as a file cut
    // short would.
    const QByteArray corruptBytes = R"({"format": "zuno-devserver-state", "version": 1, "accounts": [)";
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(corruptBytes);
    }
    // Holds its port for the whole table, so the last row meets a port that is really in use.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    struct Row {
        const char* what;
        QStringList arguments;
        int exitCode;
        const char* told;
    };
    // Exit code 2 stands for arguments that are refused, 1 for good arguments that fail on what
    // they meet, such as the state file or the port. The last column is a piece of the message
    // that must name the cause.
    const Row rows[] = {
        {"every interface", {"--port", "0", "--host", "0.0.0.0"}, 2, "127.0.0.1 only"},
        {"a network address", {"--port", "0", "--host", "192.168.1.5"}, 2, "refusing to listen on 192.168.1.5"},
        {"a port out of range", {"--port", "70000"}, 2, "--port"},
        {"an unknown world", {"--port", "0", "--seed", "everything"}, 2, "--seed"},
        {"a count for no large world", {"--port", "0", "--seed", "demo", "--chats", "10"}, 2, "--chats needs --seed large"},
        {"no chats", {"--port", "0", "--seed", "large", "--chats", "0"}, 2, "--chats takes a number from 1"},
        {"a count that is no number", {"--port", "0", "--seed", "large", "--messages", "many"}, 2, "--messages"},
        {"an unknown option", {"--verbose"}, 2, "verbose"},
        {"a corrupt state file", {"--port", "0", "--state", corrupt}, 1, "cannot use the state file"},
        {"a port in use", {"--port", QString::number(taken.serverPort())}, 1, "cannot listen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Program program(row.arguments);
        // No signal is sent: a server that wrongly accepted its arguments would keep running and
        // fail the wait.
        EXPECT_EQ(program.finish(), row.exitCode);
        EXPECT_TRUE(program.errors().contains(QLatin1String(row.told))) << program.errors().toStdString();
        // Whoever waits for the listening line on stdout must not find anything there that could
        // pass for it.
        EXPECT_TRUE(program.output().isEmpty());
    }
    // The refused file must be left byte for byte as it was, not replaced by a fresh state, so
    // that its content can still be rescued.
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), corruptBytes);
}

} // namespace
