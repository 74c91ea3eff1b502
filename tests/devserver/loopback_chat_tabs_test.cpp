// The development server's chat folders: one versioned list per account, a write
// on an older version answered as a conflict, chats the account is not in
// refused, every device told, and the lists kept across a restart.
#include "session/session_loop_peer.h"

#include "loopback_fixture.h"

#include "devserver/loopback_state_json.h"
#include "protocol/api_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "state_refusal.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zuno::looptest {
namespace {

using devservertest::refusalOf;
using testsupport::LoopbackService;
using testsupport::StateFileError;

// Builds a folder that would be accepted as it stands, so a test spells out only the part it is
// about. Chats keep the order given.
v1::ChatTab folder(const char* id, std::vector<qint64> chats = {}, const char* name = "Folder") {
    v1::ChatTab t;
    t.set_id(id);
    t.set_name(name);
    t.set_icon_id("folder");
    for (qint64 c : chats)
        t.add_chat_ids(c);
    return t;
}

class LoopbackChatTabsTest : public devservertest::LoopbackFixture {
protected:
    // Anna and Bob share one chat. The other has Bob alone in it, which gives the tests a real
    // chat that Anna may not put in a folder.
    LoopbackChatTabsTest() {
        anna = add("anna");
        bob = add("bob");
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
        bobsOwn = service.addChat(v1::CHAT_TYPE_FAVORITES, {bob});
    }
    // Counts the folder updates in an account's log and skips other kinds, so a test can tell
    // whether a write was announced and to whom.
    int chatTabUpdates(qint64 accountId) {
        const auto& log = service.updates(accountId);
        return int(std::count_if(log.begin(), log.end(),
                                 [](const v1::Update& u) { return u.kind() == v1::UPDATE_KIND_CHAT_TABS; }));
    }

    qint64 anna = 0, bob = 0, chat = 0, bobsOwn = 0;
};

TEST_F(LoopbackChatTabsTest, WritesGoOnTheVersionTheyNameAndOthersAreConflicts) {
    auto phone = signedIn(anna);
    // An account that has never written a list reads as version 0 with no folders, and its first
    // write has to name that 0.
    auto first = runTask(phone->getChatTabs());
    EXPECT_EQ(first.version(), 0);
    EXPECT_EQ(first.tabs_size(), 0);

    auto stored = runTask(phone->setChatTabs(0, {folder("a", {chat})}));
    EXPECT_FALSE(stored.conflict());
    EXPECT_EQ(stored.version(), 1);
    ASSERT_EQ(stored.tabs_size(), 1);
    EXPECT_EQ(chatTabUpdates(anna), 1) << "every device of Anna's reads again";
    EXPECT_EQ(chatTabUpdates(bob), 0);

    // A second device still on version 0, even with a chat it may not hold: a conflict,
    // with the list as it stands.
    auto laptop = signedIn(anna);
    // The version is compared before the chats are checked: on the current version this same chat
    // would be refused as forbidden. A conflict is an ordinary reply with a flag, not an error,
    // and it brings the current version and list to continue from.
    auto refused = runTask(laptop->setChatTabs(0, {folder("b", {bobsOwn})}));
    EXPECT_TRUE(refused.conflict());
    EXPECT_EQ(refused.version(), 1);
    ASSERT_EQ(refused.tabs_size(), 1);
    EXPECT_EQ(refused.tabs(0).id(), "a");
    EXPECT_EQ(service.chatTabConflicts(), 1);
    EXPECT_EQ(chatTabUpdates(anna), 1) << "nothing changed";

    // The laptop now names version 1, which it learned from the conflict. A write replaces the
    // whole list, so folder a is sent again, and the order sent is the order stored.
    auto next = runTask(laptop->setChatTabs(1, {folder("b"), folder("a", {chat})}));
    EXPECT_FALSE(next.conflict());
    EXPECT_EQ(next.version(), 2);
    EXPECT_EQ(service.chatTabs(anna).tabs(0).id(), "b");
    EXPECT_EQ(runTask(signedIn(bob)->getChatTabs()).version(), 0) << "Bob's list is his own";
}

TEST_F(LoopbackChatTabsTest, AListThatCannotBeStoredIsRefusedAndChangesNothing) {
    auto phone = signedIn(anna);
    // Brings the list to version 1. The rows below all name 1, so they get past the version check
    // and fail on their content.
    runTask(phone->setChatTabs(0, {folder("a")}));
    struct Row {
        const char* what;
        QList<v1::ChatTab> tabs;
        v1::ErrorCode code;
    };
    // A chat that does not exist gets the same answer as one Anna is not in.
    const std::vector<Row> rows = {
        {"a chat Anna is not in", {folder("a", {bobsOwn})}, v1::ERROR_CODE_FORBIDDEN},
        {"a chat that does not exist", {folder("a", {987654})}, v1::ERROR_CODE_FORBIDDEN},
        {"one id twice", {folder("a"), folder("a")}, v1::ERROR_CODE_BAD_REQUEST},
        {"no id", {folder("")}, v1::ERROR_CODE_BAD_REQUEST},
        {"a name past any editor", {folder("a", {}, std::string(65, 'x').c_str())}, v1::ERROR_CODE_BAD_REQUEST},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(refusalOf(phone->setChatTabs(1, row.tabs)), row.code);
        // Checked after every row, since a write that slipped through would raise the version and
        // turn the later rows into conflicts.
        EXPECT_EQ(service.chatTabs(anna).version(), 1);
    }
}

TEST_F(LoopbackChatTabsTest, ListsAndVersionsOutliveARestartAndOlderFilesHaveNone) {
    auto phone = signedIn(anna);
    runTask(phone->setChatTabs(0, {folder("a", {chat}, "Работа")}));
    // A second write takes the version to 2, so the restored number cannot be mistaken for a fresh
    // start or a first write.
    runTask(phone->setChatTabs(1, {folder("a", {chat}, "Работа"), folder("b")}));
    const QByteArray saved = service.lastingState();

    LoopbackService after;
    after.restoreLastingState(saved);
    EXPECT_EQ(after.lastingState(), saved);
    const auto kept = after.chatTabs(anna);
    EXPECT_EQ(kept.version(), 2);
    ASSERT_EQ(kept.tabs_size(), 2);
    EXPECT_EQ(kept.tabs(0).name(), "Работа");
    EXPECT_EQ(kept.tabs(0).chat_ids(0), chat);

    QJsonObject root = QJsonDocument::fromJson(saved).object();
    // A file without this key loads, and the account looks like one that never wrote a list.
    root.remove(QStringLiteral("chatTabs"));
    LoopbackService older;
    older.restoreLastingState(QJsonDocument(root).toJson());
    EXPECT_EQ(older.chatTabs(anna).version(), 0);
    EXPECT_EQ(older.chatTabs(anna).tabs_size(), 0);
}

// Starts from a state the service saved itself and spoils only the folders part, so the refusal
// can have no other cause.
TEST_F(LoopbackChatTabsTest, ABrokenChatTabsEntryRefusesTheWholeFile) {
    runTask(signedIn(anna)->setChatTabs(0, {folder("a")}));
    const QJsonObject root = QJsonDocument::fromJson(service.lastingState()).object();
    const QString a = QString::number(anna);
    const QJsonObject mine = root["chatTabs"][a].toObject();
    // Returns a complete folders value in which one field of Anna's entry is replaced. It works on
    // a copy, so each row starts from the good entry.
    auto with = [&](const QString& field, const QJsonValue& value) {
        QJsonObject changed = mine;
        changed[field] = value;
        return QJsonObject{{a, changed}};
    };
    struct Row {
        const char* what;
        QJsonValue value;
        const char* told;
    };
    // The last column is the text expected in the refusal, which has to point at the spoiled
    // place. The second row holds a well-formed entry, wrong only because no account has that id.
    const Row rows[] = {
        {"no object", 5, "\"chatTabs\" is not an object"},
        {"nobody known", QJsonObject{{"4242", mine}}, "chatTabs.4242"},
        {"no version", with("version", QJsonValue()), "version"},
        {"tabs no list", with("tabs", 3), "\"tabs\" is not a list"},
        {"a tab that is none", with("tabs", QJsonArray{QJsonObject{{"chatIds", "many"}}}), "tabs[0]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::expectStateRefused(root, QStringLiteral("chatTabs"), row.value, row.told);
    }
}

} // namespace
} // namespace zuno::looptest
