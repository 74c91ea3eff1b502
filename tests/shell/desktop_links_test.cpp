// zuno:// links from outside the app: which incoming call each one becomes, how
// the desktop's native side holds one until the app asks and hands on one that
// comes while it listens, one holder per profile, and a second launch handing
// its link (or only itself) to the first over a private session bus.
#include "shell/desktop_links.h"

#include "shell/background_bridge.h"

#include "support/private_dbus.h"
#include "support/run_task.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace zuno;
using namespace Qt::StringLiterals;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// Follows a link from its text to the running app: parsing into an incoming call, holding or
// delivering it on the desktop's native side, and handing it from a second launch to the first.
// DesktopNativeSide is tried behind BackgroundBridge, whose hooks get a link at once and whose
// take functions fetch one that waited. SingleInstance owns a bus name derived from the profile's
// folder, ProfileLock guards the folder itself, and claimProfile() joins the two into run,
// handedOver or refused. Tests that need the bus are skipped where it cannot start.
TEST(IncomingLinkOf, EachLinkOfTheServiceBecomesItsCallAndAnythingElseNothing) {
    struct Row {
        const char* text;
        std::optional<IncomingLink> expected;
        int line;
    };
    // For these links the same value is both the call's argument and what the pending take
    // returns. A conference link differs, with no arguments and the whole link as its pending
    // value, so its row is written out.
    const auto text = [](const char* method, const char* key, const char* pending, const char* value) {
        return IncomingLink{QString::fromLatin1(method), QVariantMap{{QString::fromLatin1(key), QString::fromLatin1(value)}},
                            QString::fromLatin1(pending), QString::fromLatin1(value)};
    };
    // Scheme and path match in any case and surrounding space is dropped. A token keeps its case,
    // as in "Ab_c-1", while the username "Anna" becomes "anna". Too short a login token or
    // username gives nothing.
    const Row rows[] = {
        {"zuno://join/Ab_c-1", text("inviteLink", "token", "takePendingInvite", "Ab_c-1"), __LINE__},
        {"  ZUNO://JOIN/tok \n", text("inviteLink", "token", "takePendingInvite", "tok"), __LINE__},
        {"https://zuno.chat/join/tok", text("inviteLink", "token", "takePendingInvite", "tok"), __LINE__},
        {"zuno://u/anna", text("profileLink", "username", "takePendingProfileUsername", "anna"), __LINE__},
        {"https://web.zuno.chat/u/Anna", text("profileLink", "username", "takePendingProfileUsername", "anna"), __LINE__},
        {"zuno://set/party", text("emojiSetLink", "token", "takePendingEmojiSetToken", "party"), __LINE__},
        {"zuno://login/qr-token-0123456789", text("loginLink", "token", "takePendingLoginToken", "qr-token-0123456789"),
         __LINE__},
        {"zuno://login/short", std::nullopt, __LINE__},
        {"zuno://call/room1", IncomingLink{u"conferenceLink"_s, {}, u"takePendingConference"_s, u"zuno://call/room1"_s},
         __LINE__},
        {"zuno://u/x", std::nullopt, __LINE__},
        {"https://example.com/join/tok", std::nullopt, __LINE__},
        {"--server", std::nullopt, __LINE__},
        {"", std::nullopt, __LINE__},
    };
    for (const Row& r : rows)
        EXPECT_EQ(incomingLinkOf(QString::fromUtf8(r.text)), r.expected) << "line " << r.line;
    EXPECT_EQ(linkArgument({u"--server"_s, u"ws://127.0.0.1:8765/ws"_s, u"zuno://join/tok"_s}), u"zuno://join/tok"_s);
    EXPECT_EQ(linkArgument({u"--fcm-bg"_s}), std::nullopt);
}

// The native side is a member, so it exists before the constructor body gives its address to the
// static bridge, and the destructor body resets the bridge before that member is destroyed. Reset,
// channel and wiring go in this order so that nothing from an earlier test stays connected.
class DesktopNativeSideTest : public ::testing::Test {
protected:
    DesktopNativeSideTest() {
        BackgroundBridge::resetForTests();
        BackgroundBridge::setChannel(&native);
        BackgroundBridge::wire();
    }
    ~DesktopNativeSideTest() override { BackgroundBridge::resetForTests(); }
    DesktopNativeSide native;
};

TEST_F(DesktopNativeSideTest, ALinkBeforeAnyoneListensWaitsToBeTakenOnce) {
    native.deliver(u"zuno://join/early"_s);
    // Not a link of the service, so it leaves nothing pending and does not disturb the invite
    // delivered before it.
    native.deliver(u"https://example.com/"_s);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingInvite()), u"early"_s);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingInvite()), std::nullopt) << "taken once";
    EXPECT_EQ(runTask(BackgroundBridge::takePendingProfileUsername()), std::nullopt);
    // The rest of the native services are not there, as on a platform without them.
    EXPECT_FALSE(runTask(BackgroundBridge::openAppSettings()));
    // With no native answer each service falls back to its own default, false for opening the
    // settings and true here.
    EXPECT_TRUE(runTask(BackgroundBridge::canUseFullScreenIntent()));
}

TEST_F(DesktopNativeSideTest, ALinkWhileTheAppListensGoesStraightToIt) {
    QStringList heard;
    int conferences = 0;
    BackgroundBridge::hooks().onInviteLink = [&](const QString& token) { heard << u"invite "_s + token; };
    BackgroundBridge::hooks().onProfileLink = [&](const QString& name) { heard << u"profile "_s + name; };
    // This hook carries no link, only the news that one has come. The link itself therefore stays
    // pending, unlike the invite, which is used up on delivery.
    BackgroundBridge::hooks().onConferenceLink = [&] { ++conferences; };
    native.deliver(u"zuno://join/now"_s);
    native.deliver(u"zuno://u/anna"_s);
    native.deliver(u"zuno://call/room1"_s);
    // The conference is counted separately because its hook adds nothing to heard.
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2 && conferences == 1; }));
    EXPECT_EQ(heard, (QStringList{u"invite now"_s, u"profile anna"_s}));
    EXPECT_EQ(runTask(BackgroundBridge::takePendingInvite()), std::nullopt) << "nothing left behind";
    EXPECT_EQ(runTask(BackgroundBridge::takePendingConference()), u"zuno://call/room1"_s)
        << "the chat list takes the call's link when it hears of it";
}

TEST(SingleInstance, TheSecondLaunchHandsItsLinkToTheFirst) {
    testsupport::PrivateDbus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon: " << bus.error().toStdString();
    // The name is computed from the path text alone; the folder need not exist.
    const QString name = SingleInstance::serviceNameFor(u"/home/anna/.local/share/Zuno/Zuno"_s);
    QStringList received;
    SingleInstance first(bus.connect(u"first"_s), name, [&](const QString& link) { received << link; });
    EXPECT_FALSE(SingleInstance::forward(bus.connect(u"early"_s), name, u"zuno://join/tok"_s))
        << "nobody holds the name yet";
    ASSERT_TRUE(first.claim());

    // A connection of its own is needed, because D-Bus gives a name to a connection: a claim over
    // the first one's would find the name already its own.
    const QDBusConnection secondBus = bus.connect(u"second"_s);
    SingleInstance second(secondBus, name, [&](const QString& link) { received << u"second: "_s + link; });
    EXPECT_FALSE(second.claim()) << "the name is taken";
    EXPECT_TRUE(SingleInstance::forward(secondBus, name, u"zuno://join/tok"_s));
    EXPECT_TRUE(SingleInstance::forward(secondBus, name, QString())) << "a plain start only brings the window forward";
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    // A plain start arrives as an empty string. Neither entry has the "second: " mark, so both
    // went to the holder and not to the launch that sent them.
    EXPECT_EQ(received, (QStringList{u"zuno://join/tok"_s, QString()}));

    // Another profile has a name of its own on the same bus.
    const QString other = SingleInstance::serviceNameFor(u"/tmp/other-home/.local/share/Zuno/Zuno"_s);
    // Different folders give different names, which lets the second connection claim this one
    // while the first name stays taken.
    EXPECT_NE(other, name);
    SingleInstance elsewhere(secondBus, other, [](const QString&) {});
    EXPECT_TRUE(elsewhere.claim());
}

// A profile's data folder, held by one start at a time.
class ProfileClaim : public ::testing::Test {
protected:
    QString dir() const { return _dir.path(); }
    // Derived from the test's own temporary folder, so lock and bus name always speak of the same
    // profile.
    QString name() const { return SingleInstance::serviceNameFor(dir()); }

private:
    QTemporaryDir _dir;
};

TEST_F(ProfileClaim, OneHolderAtATimeAndACrashedHolderLeavesItFree) {
    {
        // The inner scope ends the first holder's life; its destructor is what frees the profile
        // for the attempt after it.
        ProfileLock first(dir());
        ASSERT_TRUE(first.acquire());
        ProfileLock second(dir());
        EXPECT_FALSE(second.acquire()) << "two holders of one profile";
        EXPECT_TRUE(ProfileLock(dir() + u"/elsewhere"_s).path() != first.path());
    }
    ProfileLock afterAQuit(dir());
    EXPECT_TRUE(afterAQuit.acquire()) << "a quit holder gives the profile back";
}

TEST_F(ProfileClaim, AHolderThatDiedWithoutLettingGoLeavesAStaleLock) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The lock is put on the heap and the child leaves through _exit(), so no destructor runs and
    // the lock file stays. The exit code tells the parent whether the profile was really taken; no
    // test assertion may run in the child.
    if (child == 0) {
        // Takes the profile and dies on the spot, as a crash would: nothing unlocks it.
        auto* lock = new ProfileLock(dir());
        ::_exit(lock->acquire() ? 0 : 1);
    }
    int status = 0;
    // Reaping the child comes before the new attempt: until then its pid still exists as a zombie
    // and could pass for a living holder.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Shows that a lock file really was left, so the success below comes from recognising it as
    // stale and not from an empty folder.
    ASSERT_TRUE(QFileInfo::exists(dir() + u"/profile.lock"_s)) << "the dead holder left its lock file";
    ProfileLock next(dir());
    EXPECT_TRUE(next.acquire());
}

TEST_F(ProfileClaim, ASecondStartHandsOverOrSaysItCannotAndNeverRunsBesideTheFirst) {
    testsupport::PrivateDbus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon: " << bus.error().toStdString();
    QStringList heard;
    // Lives to the end of the test, so each later start meets a held profile.
    ProfileLock firstLock(dir());
    SingleInstance first(bus.connect(u"first"_s), name(), [&](const QString& link) { heard << link; });
    ASSERT_EQ(claimProfile(firstLock, first, bus.connect(u"first-call"_s), name(), std::nullopt), StartClaim::run);

    // Plays one complete second launch with a lock and an instance of its own. Both are gone when
    // it returns, so the tries do not affect one another.
    const auto secondStart = [&](const QDBusConnection& connection, const std::optional<QString>& link) {
        ProfileLock lock(dir());
        SingleInstance instance(connection, name(), [](const QString&) {});
        return claimProfile(lock, instance, connection, name(), link);
    };
    // Without a link the first still hears of the start, as an empty string, which is the first
    // entry checked below.
    EXPECT_EQ(secondStart(bus.connect(u"plain"_s), std::nullopt), StartClaim::handedOver);
    EXPECT_EQ(secondStart(bus.connect(u"link"_s), u"zuno://u/anna"_s), StartClaim::handedOver);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QStringList{QString(), u"zuno://u/anna"_s}));

    // No bus to reach the first one over (a start outside its D-Bus session).
    EXPECT_EQ(secondStart(QDBusConnection(u"never-connected"_s), std::nullopt), StartClaim::refused);
}

TEST_F(ProfileClaim, AFirstClientTooBusyToAnswerKeepsTheSecondOutAllTheSame) {
    testsupport::PrivateDbus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon: " << bus.error().toStdString();
    ProfileLock firstLock(dir());
    ASSERT_TRUE(firstLock.acquire());
    // The first client's window lives on a thread that stays busy until the second start has ended.
    QSemaphore release;
    // The thread only waits on the semaphore and runs no event loop, so an object that lives on it
    // cannot answer calls while its bus name stays taken.
    std::unique_ptr<QThread> busy(QThread::create([&release] { release.acquire(); }));
    // A plain pointer, because the object changes threads and must be deleted by hand once that
    // thread has ended. It claims the name before the move, while this thread still owns it.
    auto* first = new SingleInstance(bus.connect(u"first"_s), name(), [](const QString&) {});
    ASSERT_TRUE(first->claim());
    first->moveToThread(busy.get());
    busy->start();

    ProfileLock lock(dir());
    SingleInstance second(bus.connect(u"second"_s), name(), [](const QString&) {});
    // The profile is locked and the handover gets no answer, so the second start is refused;
    // running would put two clients on one folder.
    EXPECT_EQ(claimProfile(lock, second, bus.connect(u"second-call"_s), name(), u"zuno://join/tok"_s),
              StartClaim::refused);
    EXPECT_FALSE(lock.held()) << "the second start never opened the profile";
    // Reached even if the checks above fail, since they are EXPECTs; an early return would leave
    // the thread still running when its owner is destroyed. The order is release, wait, delete:
    // the instance belongs to that thread and may be deleted from here only after it has finished.
    release.release();
    busy->wait();
    delete first;
}

} // namespace
