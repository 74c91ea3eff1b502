// A group's new picture goes into the media cache right after the change, so its
// avatar shows without a wait: three tries half a second apart, and nothing of a
// failure reaches the caller.
#include "session/avatar_source.h"

#include "support/signed_in_env.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// Fails the first `failures` downloads, then answers; counts every download.
class FlakyAvatarSource final : public zuno::AvatarSource {
public:
    // The current call is added to asked before the comparison, so with failures at 2 calls one
    // and two throw and the third answers.
    QCoro::Task<std::optional<QByteArray>> avatarBytes(QString fileId) override {
        asked << fileId;
        if (asked.size() <= failures)
            throw std::runtime_error("the download failed");
        co_return QByteArray("picture");
    }
    int failures = 0;
    QStringList asked;
};

class AvatarPrimingTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    AvatarPrimingTest() {
        ann = addPerson("ann", "Ann");
        group = service.addChat(zuno::v1::CHAT_TYPE_GROUP, {ann}, QStringLiteral("Walks"));
        signIn("ann");
        session->setAvatarSource(&source);
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. Tests update this group, so the session has to know it first.
        EXPECT_TRUE(waitUntil([&] { return session->chatOf(group) != nullptr; }));
    }
    // The source is a member and is destroyed before the SignedInEnv base that holds the session,
    // so the session must let go of it here.
    ~AvatarPrimingTest() override {
        if (session)
            session->setAvatarSource(nullptr);
    }
    // The update is awaited here, so an exception from the download that leaked into it would
    // surface in the test.
    void setPicture(const QString& fileId) { runTask(session->updateGroup(group, {.avatarFileId = fileId})); }
    // The clock moves past one pause between tries.
    void pause() {
        testsupport::processQueuedEvents();
        clock->advance(500);
        testsupport::processQueuedEvents();
    }

    FlakyAvatarSource source;
    qint64 ann = 0;
    qint64 group = 0;
};

TEST_F(AvatarPrimingTest, TheNewPictureIsFetchedAtOnceAndRetriedTwiceHalfASecondApart) {
    struct Row {
        const char* name;
        int failures;
        int tries;
    };
    const Row rows[] = {{"fetched at the first try", 0, 1},
                        {"the third try succeeds", 2, 3},
                        {"three failures, then it stops", 5, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        source.asked.clear();
        source.failures = r.failures;
        // Each row has its own failure count and so its own file id, which makes every update a
        // real change of picture.
        setPicture(QStringLiteral("pic-%1").arg(r.failures));
        ASSERT_TRUE(waitUntil([&] { return source.asked.size() == 1; })) << "fetched without a wait";
        EXPECT_EQ(source.asked.front(), QStringLiteral("pic-%1").arg(r.failures));
        // Each round checks that nothing happens at 499 ms and then moves the last millisecond.
        // With two failures the count goes 1, 2, 3 and then stays at 3: four pauses pass, two more
        // than the retries need, so an extra try would be caught.
        for (int i = 1; i < 5; ++i) {
            clock->advance(499);
            testsupport::processQueuedEvents();
            EXPECT_EQ(source.asked.size(), std::min(i, r.tries)) << "not before half a second";
            clock->advance(1);
            waitUntil([&] { return source.asked.size() >= std::min(i + 1, r.tries); });
        }
        EXPECT_EQ(source.asked.size(), r.tries);
    }
}

// Neither a change of title nor an update with an empty picture id starts a download. The pause
// gives a delayed try the time to show itself.
TEST_F(AvatarPrimingTest, AChangeWithoutANewPictureFetchesNothing) {
    runTask(session->updateGroup(group, {.title = QStringLiteral("Long walks")}));
    setPicture(QString());
    pause();
    EXPECT_TRUE(source.asked.isEmpty());
}

} // namespace
