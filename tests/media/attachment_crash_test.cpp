// A process killed in the middle of an upload: the next start on the same data
// folder resumes the same upload, and the attachment arrives exactly once.
#include "attachment_send_fixture.h"
#include "support/test_programs.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace attachtest {
namespace {

// Runs a separate child program that sends a 20 MiB attachment through a loopback server, kills it
// partway through the upload, then starts a second child on the same preferences, secrets file and
// home folder. The server object lives in the test process, so its record of uploaded parts
// survives both children and shows which part came from whom. The two runs share state only
// through those folders and the server. The restarted child gets no file path, so what it sends
// must come from what the first run left on disk.
class AttachmentCrashTest : public ::testing::Test {
protected:
    AttachmentCrashTest() {
        anna = service.addAccount({"anna", "anna@example.com", kPassword, "Anna"});
        bob = service.addAccount({"bob", "bob@example.com", kPassword, "Bob"});
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
    }
    void start(QProcess& child, const QString& mode, const QString& file = {}) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(zuno::testprograms::attachmentCrashChild(),
                    {QStringLiteral("--mode"), mode, QStringLiteral("--prefs"), prefs.prefs().path(),
                     QStringLiteral("--secrets"), home.path() + QStringLiteral("/secrets.json"),
                     QStringLiteral("--url"), service.wsUrl().toString(), QStringLiteral("--email"),
                     QStringLiteral("anna@example.com"), QStringLiteral("--password"), kPassword,
                     QStringLiteral("--chat"), QString::number(chat), QStringLiteral("--file"), file});
        ASSERT_TRUE(child.waitForStarted());
    }
    bool finished(QProcess& child, std::chrono::milliseconds bound = std::chrono::seconds(120)) {
        return testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, bound);
    }
    testsupport::LoopbackMediaStore& store() { return *service.mediaStore(); }

    testsupport::ScopedHome home; // the children's data folder (pending files, spool, cache)
    testsupport::ScopedPreferences prefs;
    QTemporaryDir dir;
    LoopbackService service;
    qint64 anna = 0, bob = 0, chat = 0;
};

TEST_F(AttachmentCrashTest, AProcessKilledMidUploadDeliversTheAttachmentOnceAfterRestart) {
    // Uploads of 1 MiB or more go in 1 MiB parts, which gives the kill many points to fall
    // between.
    store().multipartFrom = 1024 * 1024;
    store().partSize = 1024 * 1024;
    const QByteArray plain = randomBytes(20LL * 1024 * 1024 + 999);
    const QString path = writeFile(dir, QStringLiteral("clip.mp4"), plain);

    QProcess first;
    start(first, QStringLiteral("send"), path);
    QByteArray said;
    // Output is gathered across polls because one read may hold only part of the word. Both
    // conditions matter: the item is queued and at least four parts are stored, so there is
    // progress to resume.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            said += first.readAllStandardOutput();
            return said.contains("queued") && store().partPuts.size() >= 4;
        },
        std::chrono::seconds(60)));
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(finished(first));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(service.messages(chat).isEmpty());
    const size_t before = store().partPuts.size();
    // Rounds up to whole parts, counting 28 bytes beyond the plaintext: 20972519 + 28 = 20972547
    // bytes, which fills 20 parts and a little of another, so total is 21.
    const int total = int((plain.size() + 28 + store().partSize - 1) / store().partSize);
    ASSERT_LT(before, size_t(total)) << "the kill came after the upload";

    QProcess second;
    start(second, QStringLiteral("restart"));
    ASSERT_TRUE(finished(second));
    const QByteArray restarted = second.readAllStandardOutput();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << restarted.toStdString();
    EXPECT_TRUE(restarted.contains("restored 1")) << restarted.toStdString();

    const auto messages = service.messages(chat);
    ASSERT_EQ(messages.size(), 1) << "exactly one message arrived";
    ASSERT_TRUE(messages[0].has_attachment());
    // The same upload resumed: every part was taken once, none of the first run's again.
    std::vector<int> parts;
    // Parts are compared in order of arrival with 1 to 21, so a repeated, missing or reordered
    // part fails the test.
    for (const auto& [fileId, part] : store().partPuts)
        parts.push_back(part);
    std::vector<int> once(total);
    std::iota(once.begin(), once.end(), 1);
    EXPECT_EQ(parts, once);

    zuno::MediaCache cache{std::make_unique<zuno::IoMediaCache>(dir.filePath(QStringLiteral("reader_cache")))};
    zuno::MediaCache::setInstance(&cache);
    Reader bobSide(service, bob);
    EXPECT_EQ(bobSide.download(messages[0].attachment()), plain);
    // The instance points at a local variable, so it is cleared before that cache is destroyed.
    zuno::MediaCache::setInstance(nullptr);
}

} // namespace
} // namespace attachtest
