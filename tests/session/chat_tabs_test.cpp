// The session's chat tabs: one store per account scope, read afresh when the
// session comes online and when the server says the folders changed, and
// replaced at logout, against the stateful development server.
#include "session_loop_peer.h"

#include "store/chat_tabs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zuno::looptest {
namespace {

v1::ChatTab folder(const char* id, const char* name) {
    v1::ChatTab t;
    t.set_id(id);
    t.set_name(name);
    t.set_icon_id("work");
    return t;
}

class SessionChatTabsTest : public LoopFixture {
protected:
    SessionChatTabsTest() { anna = addAnna(); }

    // Anna's other device writes the whole list, as the server's next version.
    void otherDeviceWrites(QList<v1::ChatTab> tabs) {
        ZunoConnection other(service.wsUrl());
        runTask(other.connect());
        runTask(other.tokenAuth(service.signIn(anna).accessToken));
        const qint64 version = service.chatTabs(anna).version();
        ASSERT_FALSE(runTask(other.setChatTabs(version, std::move(tabs))).conflict());
    }
    ZunoSession& signInAnna() {
        auto& s = newSession();
        runTask(s.authenticate(QStringLiteral("anna@example.com"), QString::fromLatin1(kPassword), url()));
        EXPECT_TRUE(waitForOnline());
        return s;
    }

    qint64 anna = 0;
};

TEST_F(SessionChatTabsTest, ComingOnlineReadsTheListAndAnAnnouncedChangeReadsItAgain) {
    otherDeviceWrites({folder("w", "Work")});
    auto& s = signInAnna();
    ChatTabs& tabs = s.chatTabs();
    ASSERT_TRUE(waitUntil([&] { return tabs.version() == 1 && !tabs.syncing(); }));
    ASSERT_EQ(tabs.tabs().size(), 1);
    EXPECT_EQ(tabs.tabs()[0].name, "Work");
    const QJsonArray scope = QJsonDocument::fromJson(tabs.scope().toUtf8()).array();
    EXPECT_EQ(scope, (QJsonArray{url(), service.serverEpoch(), QString::number(anna)}));
    EXPECT_EQ(&s.chatTabs(), &tabs) << "the same scope keeps its store";

    // The other device's change is pushed as an update; the store reads the list again.
    otherDeviceWrites({folder("w", "Work"), folder("h", "Home")});
    ASSERT_TRUE(waitUntil([&] { return tabs.version() == 2 && !tabs.syncing(); }));
    EXPECT_EQ(tabs.tabs().size(), 2);

    // A folder made here reaches the server through the session's connection.
    runTask(tabs.saveTab(ChatTabItem{QStringLiteral("p"), QStringLiteral("Phone"), QStringLiteral("star"), {}},
                         std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return !tabs.pending() && !tabs.syncing(); }));
    EXPECT_EQ(service.chatTabs(anna).tabs_size(), 3);
}

TEST_F(SessionChatTabsTest, LogoutDisposesTheStoreAndTheNextOneHasAnotherScope) {
    auto& s = signInAnna();
    QPointer<ChatTabs> before = &s.chatTabs();
    ASSERT_TRUE(waitUntil([&] { return !before->syncing(); }));
    QSignalSpy changed(before.data(), &ChatTabs::changed);
    runTask(s.logout());
    ASSERT_TRUE(waitUntil([&] { return !before; })) << "the old store goes once the event loop runs";
    EXPECT_EQ(changed.count(), 0) << "a disposed store tells nobody anything";
    ChatTabs& after = s.chatTabs();
    const QJsonArray scope = QJsonDocument::fromJson(after.scope().toUtf8()).array();
    ASSERT_EQ(scope.size(), 2);
    EXPECT_TRUE(scope[1].isNull()) << "nobody is signed in";

    // Signed out, the store stays offline: its edits wait in the queue.
    runTask(after.saveTab(ChatTabItem{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("folder"), {}},
                          std::nullopt));
    runTask(after.sync(true));
    EXPECT_TRUE(after.pending());
    EXPECT_FALSE(after.error());
    EXPECT_EQ(service.chatTabs(anna).tabs_size(), 0);
}

} // namespace
} // namespace zuno::looptest
