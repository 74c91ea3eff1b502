// The outbox survives what really happens: a process killed between a send and
// its acknowledgement, and a server that goes away in the middle of sending.
#include "sync_test_peer.h"
#include "support/test_programs.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackService;
using testsupport::Reply;
using Peer = SyncTestPeer;

const QString kPassword = QStringLiteral("Str0ng!password");

QStringList textsOf(const QList<v1::Message>& messages) {
    QStringList texts;
    for (const auto& m : messages)
        texts << QString::fromStdString(m.text());
    return texts;
}

QStringList expectedTexts(int n) {
    QStringList texts;
    for (int i = 1; i <= n; ++i)
        texts << QStringLiteral("m%1").arg(i);
    return texts;
}

class OutboxDurabilityTest : public ::testing::Test {
protected:
    OutboxDurabilityTest() {
        me = service.addAccount({"anna", "anna@example.com", kPassword, "Anna"});
        bob = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
    }

    // Starts the child; the service keeps answering while we wait for it.
    void start(QProcess& child, const QString& mode, int count = 0) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(zuno::testprograms::outboxCrashChild(),
                    {QStringLiteral("--mode"), mode, QStringLiteral("--prefs"), prefs.prefs().path(),
                     QStringLiteral("--secrets"), home.path() + QStringLiteral("/secrets.json"),
                     QStringLiteral("--url"), service.wsUrl().toString(), QStringLiteral("--email"),
                     QStringLiteral("anna@example.com"), QStringLiteral("--password"), kPassword,
                     QStringLiteral("--chat"), QString::number(chat), QStringLiteral("--count"),
                     QString::number(count)});
        ASSERT_TRUE(child.waitForStarted());
    }
    bool finished(QProcess& child, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        return testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, bound);
    }

    testsupport::ScopedHome home; // the children's database lives under it
    testsupport::ScopedPreferences prefs;
    LoopbackService service;
    qint64 me = 0, bob = 0, chat = 0;
};

TEST_F(OutboxDurabilityTest, AProcessKilledBeforeTheAcknowledgementDeliversEachMessageOnceAfterRestart) {
    constexpr int kCount = 5;
    // The server stores the first message but its answer never leaves.
    service.setFault(v1::Envelope::kSendMessage, {Reply::silence(), -1, /*afterApplying=*/true});

    QProcess first;
    QByteArray said;
    bool killed = false;
    // Killed while the server takes the first message, before its echo can go
    // out (pushes leave on a later turn): a child that saw the echo would rightly
    // count that message delivered, and the restart would have nothing to resend.
    const auto killer = QObject::connect(&service, &LoopbackService::stateTouched, &service, [&] {
        if (killed || service.messages(chat).size() != 1)
            return;
        killed = true;
        // The send may come before the rest are stored: this loop is held (no
        // push leaves) until the child has said so.
        while (!said.contains("queued") && first.waitForReadyRead(30000))
            said += first.readAllStandardOutput();
        said += first.readAllStandardOutput();
        if (const qint64 pid = first.processId(); pid > 0 && first.state() != QProcess::NotRunning)
            ::kill(pid_t(pid), SIGKILL);
        first.waitForFinished(30000);
    });
    start(first, QStringLiteral("enqueue"), kCount);
    ASSERT_TRUE(finished(first));
    QObject::disconnect(killer);
    ASSERT_TRUE(killed) << "the child ended before its first send reached the server";
    EXPECT_TRUE(said.contains("queued")) << said.toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(prefs.reopen()->getStringList(PrefsZunoStore::_outboxKey(StoreScope::of(me, service.wsUrl().toString())))->size(), kCount);

    service.clearFaults();
    QProcess second;
    start(second, QStringLiteral("restart"));
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    const QByteArray restarted = second.readAllStandardOutput();
    EXPECT_EQ(second.exitCode(), 0) << restarted.toStdString();
    EXPECT_TRUE(restarted.contains("restored 5")) << restarted.toStdString(); // the stored outbox came back

    EXPECT_EQ(textsOf(service.messages(chat)), expectedTexts(kCount));
    EXPECT_EQ(prefs.reopen()->getStringList(PrefsZunoStore::_outboxKey(StoreScope::of(me, service.wsUrl().toString()))), QStringList());
}

TEST_F(OutboxDurabilityTest, AServerThatGoesAwayWhileSendingGetsEverythingOnceWhenItIsBack) {
    constexpr int kCount = 4;
    SessionRig rig{me, /*withDb=*/false};
    ZunoSession& s = *rig.session;
    rig.adoptSignedIn(service);
    runTask(s._private().sync.run(s.connection()));

    // The first message is stored, then the connection drops before the answer and
    // the server stops taking connections.
    service.setFault(v1::Envelope::kSendMessage, {Reply::drop(), 1, /*afterApplying=*/true});
    for (int i = 1; i <= kCount; ++i)
        s.enqueueMessage(chat, QStringLiteral("m%1").arg(i));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.connection()->isClosed(); }));
    service.endpoint().stopListening();
    EXPECT_EQ(service.messages(chat).size(), 1);
    EXPECT_EQ(s.outbox().size(), size_t(kCount));

    // Back again: a new connection catches up first, then flushes.
    ASSERT_TRUE(service.endpoint().resumeListening());
    rig.adoptSignedIn(service);
    s._private().outbox.clearRetry();
    runTask(s._private().sync.run(s.connection()));
    runTask(s._private().outbox.flush(s.connection()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.outbox().empty(); }));

    EXPECT_EQ(textsOf(service.messages(chat)), expectedTexts(kCount));
    for (const auto& entry : s.messagesOf(chat))
        EXPECT_EQ(entry.status, SendStatus::sent) << entry.text.toStdString();
    EXPECT_EQ(s.messagesOf(chat).size(), size_t(kCount)); // no row twice, none left pending
}

} // namespace
} // namespace zuno
