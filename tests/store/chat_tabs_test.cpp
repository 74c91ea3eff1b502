// The chat folders: operations applied locally at once, kept across restarts,
// and drained to the development server with its versioning, over a real socket.
#include "store/chat_tabs.h"

#include "core/errors.h"
#include "core/preferences.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"

#include "devserver/loopback_service.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zuno {
namespace {

using testsupport::LoopbackService;
using testsupport::runTask;
using testsupport::waitUntil;
using namespace std::chrono_literals;

// Text that does not parse gives an empty array here, so a typo in a test's JSON shows up as
// operations that do nothing, not as a parse error.
QJsonArray ops(const char* json) { return QJsonDocument::fromJson(json).array(); }

// An empty icon turns into "folder"; the other values are passed on as given, including untrimmed
// names and repeated chat ids, which some tests rely on.
ChatTabItem tab(const QString& id, const QString& name, QList<qint64> chats = {}, const QString& icon = {}) {
    return ChatTabItem{id, name, icon.isEmpty() ? QStringLiteral("folder") : icon, std::move(chats)};
}

// Comparing ids checks which folders exist and in what order, but not their names, icons or chats;
// tests that care about those look at them separately.
QStringList idsOf(const QList<ChatTabItem>& tabs) {
    QStringList out;
    for (const auto& t : tabs)
        out << t.id;
    return out;
}

QStringList idsOf(const v1::ChatTabsResult& result) {
    QStringList out;
    for (const auto& t : result.tabs())
        out << QString::fromStdString(t.id());
    return out;
}

// ---- pure rules ----

TEST(ChatTabsApply, OperationsFoldIntoTheListInOrder) {
    const QList<ChatTabItem> base = {tab("a", "A", {1, 2}), tab("b", "B"), tab("c", "C")};
    struct Row {
        const char* name;
        const char* operations;
        QStringList ids;
    };
    // Each row starts again from a, b, c. A move takes the folder out and puts it before the named
    // one, so c before a gives c, a, b; a null or unknown target puts it last. Operations on
    // absent folders and unknown operations are skipped without an error, which lets a queue be
    // replayed on a list that has changed since it was made.
    const std::vector<Row> rows = {
        {"delete", R"([{"op":"delete","id":"b"}])", {"a", "c"}},
        {"delete of an absent folder", R"([{"op":"delete","id":"x"}])", {"a", "b", "c"}},
        {"move before another", R"([{"op":"move","id":"c","before":"a"}])", {"c", "a", "b"}},
        {"move before null goes last", R"([{"op":"move","id":"a","before":null}])", {"b", "c", "a"}},
        {"move before an unknown id goes last", R"([{"op":"move","id":"a","before":"zz"}])", {"b", "c", "a"}},
        {"move of an absent folder", R"([{"op":"move","id":"x","before":"a"}])", {"a", "b", "c"}},
        {"create appends", R"([{"op":"create","id":"d","name":"D","icon":"star","add":[],"remove":[]}])",
         {"a", "b", "c", "d"}},
        {"create of an existing id", R"([{"op":"create","id":"a","name":"Other","add":[9]}])", {"a", "b", "c"}},
        {"edit of a deleted folder", R"([{"op":"delete","id":"a"},{"op":"edit","id":"a","name":"Z"}])", {"b", "c"}},
        {"an unknown operation", R"([{"op":"rename","id":"a"}])", {"a", "b", "c"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(idsOf(ChatTabs::apply(base, ops(row.operations))), row.ids);
    }
    // A create of an existing id leaves that folder untouched.
    const auto kept = ChatTabs::apply(base, ops(R"([{"op":"create","id":"a","name":"Other","add":[9]}])"));
    // The whole item is compared, so neither the name "Other" nor chat 9 may leak into the
    // existing folder.
    EXPECT_EQ(kept[0], base[0]);
}

TEST(ChatTabsApply, AnEditRemovesThenAddsAndKeepsWhatItDoesNotName) {
    const QList<ChatTabItem> base = {tab("a", "Work", {1, 2, 3}, "work")};
    // From 1, 2, 3 the removal leaves 1, 3; then 3 is already there and 4 goes in once although it
    // is given twice, which makes 1, 3, 4. Name and icon are not in the operation, so they stay.
    const auto edited = ChatTabs::apply(base, ops(R"([{"op":"edit","id":"a","remove":[2],"add":[3,4,4]}])"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0].chatIds, (QList<qint64>{1, 3, 4}));
    EXPECT_EQ(edited[0].name, "Work");
    EXPECT_EQ(edited[0].icon, "work");
    const auto renamed = ChatTabs::apply(base, ops(R"([{"op":"edit","id":"a","name":"Job","icon":"home"}])"));
    EXPECT_EQ(renamed[0].name, "Job");
    EXPECT_EQ(renamed[0].icon, "home");
    EXPECT_EQ(renamed[0].chatIds, (QList<qint64>{1, 2, 3}));
}

TEST(ChatTabsNames, TheRulesOfAFolderName) {
    const QString family = QStringLiteral("👨‍👩‍👧"); // five code points, one character
    struct Row {
        const char* name;
        QString text;
        std::optional<QString> old;
        bool valid;
    };
    // Length is counted in visible characters after trimming: eight family emoji pass although
    // they take 64 UTF-16 units, and "  Families  " counts as 8. A name equal to the old one is
    // excused from the length limit, so that an existing long name can be kept, but not from the
    // ban on control characters, as the tab row shows.
    const std::vector<Row> rows = {
        {"8 letters", QStringLiteral("Families"), std::nullopt, true},
        {"9 letters", QStringLiteral("Familiess"), std::nullopt, false},
        {"8 emoji of several code points", family.repeated(8), std::nullopt, true},
        {"9 such emoji", family.repeated(9), std::nullopt, false},
        {"8 letters inside spaces", QStringLiteral("  Families  "), std::nullopt, true},
        {"an unchanged long name", QStringLiteral("A very long old name"), QStringLiteral("A very long old name"), true},
        {"a changed long name", QStringLiteral("A very long new name"), QStringLiteral("A very long old name"), false},
        {"only spaces", QStringLiteral("   "), std::nullopt, false},
        {"empty", QString(), std::nullopt, false},
        {"a line feed", QStringLiteral("Wo\nrk"), std::nullopt, false},
        {"a line separator", QStringLiteral("Wo\u2028rk"), std::nullopt, false},
        {"an unchanged name with a control", QStringLiteral("Wo\trk"), QStringLiteral("Wo\trk"), false},
        {"markup is just characters", QStringLiteral("<b>x</b>"), std::nullopt, true},
        {"a symbol alone", QStringLiteral("★"), std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(validChatTabName(row.text, row.old), row.valid);
    }
}

TEST(ChatTabsNames, PlacementNamesRoundTripAndNothingElseReads) {
    for (auto p : {ChatTabPlacement::top, ChatTabPlacement::bottom, ChatTabPlacement::left, ChatTabPlacement::right})
        EXPECT_EQ(chatTabPlacementFromName(chatTabPlacementName(p)), p);
    // Names are case-sensitive, and an unknown one gives no value instead of a default; falling
    // back to top is the store's own choice, tested further down.
    EXPECT_EQ(chatTabPlacementFromName(QStringLiteral("Left")), std::nullopt);
    EXPECT_EQ(chatTabPlacementFromName(QString()), std::nullopt);
}

// ---- the store over preferences, offline ----

class ChatTabsLocalTest : public ::testing::Test {
protected:
    // The callback hands the store its connection. Returning null keeps these tests offline, so
    // queued operations stay pending and can be inspected.
    std::unique_ptr<ChatTabs> make(const QString& scope = QStringLiteral("[\"s\",\"e\",\"1\"]")) {
        return std::make_unique<ChatTabs>(scope, [] { return nullptr; });
    }
    QJsonObject pendingAt(const ChatTabs& t, qsizetype i) { return t.pendingOperations().at(i).toObject(); }

    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
};

TEST_F(ChatTabsLocalTest, SaveTabQueuesOneOperationWithOnlyWhatChanged) {
    auto t = make();
    QSignalSpy changed(t.get(), &ChatTabs::changed);
    // The input is cleaned before it is queued: the name loses its outer spaces and the second 5
    // is dropped, so both the list and the operation hold "Work" and 5, 6.
    runTask(t->saveTab(tab("a", "  Work ", {5, 6, 5}, "work"), std::nullopt));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(t->tabs().size(), 1);
    EXPECT_EQ(t->tabs()[0].name, "Work");
    EXPECT_EQ(t->tabs()[0].chatIds, (QList<qint64>{5, 6}));
    // QJsonObject sorts its keys, which is why the expected text is alphabetical. A create carries
    // all the fields, even an empty remove list.
    EXPECT_EQ(QJsonDocument(pendingAt(*t, 0)).toJson(QJsonDocument::Compact),
              R"({"add":[5,6],"icon":"work","id":"a","name":"Work","op":"create","remove":[]})");

    const ChatTabItem old = t->tabs()[0];
    // Going from chats 5, 6 to 6, 7 is stored as a difference: add 7, remove 5. Name and icon are
    // equal to the old ones and are left out, so replaying the edit cannot overwrite a rename made
    // elsewhere.
    runTask(t->saveTab(tab("a", "Work", {6, 7}, "work"), old));
    EXPECT_EQ(QJsonDocument(pendingAt(*t, 1)).toJson(QJsonDocument::Compact),
              R"({"add":[7],"id":"a","op":"edit","remove":[5]})");
    // The opposite case: the chats are equal, so both lists are written but empty, while the new
    // name and icon appear.
    runTask(t->saveTab(tab("a", "Job", {6, 7}, "home"), t->tabs()[0]));
    EXPECT_EQ(QJsonDocument(pendingAt(*t, 2)).toJson(QJsonDocument::Compact),
              R"({"add":[],"icon":"home","id":"a","name":"Job","op":"edit","remove":[]})");
    EXPECT_TRUE(t->pending());
    EXPECT_EQ(t->find("a")->name, "Job");
    EXPECT_EQ(t->find("zz"), std::nullopt);
}

TEST_F(ChatTabsLocalTest, AnInvalidNameFailsAndQueuesNothing) {
    auto t = make();
    QSignalSpy changed(t.get(), &ChatTabs::changed);
    // Nine characters, spaces alone and a line feed each break one name rule. The check comes
    // before any effect, so there is no folder, no queued operation, no signal and no cache entry.
    for (const QString& name : {QStringLiteral("Ninechars"), QStringLiteral("   "), QStringLiteral("a\nb")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(runTask(t->saveTab(tab("a", name), std::nullopt)), ArgumentError);
    }
    EXPECT_TRUE(t->tabs().isEmpty());
    EXPECT_FALSE(t->pending());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(prefs.prefs().contains(t->cacheKey()));
}

TEST_F(ChatTabsLocalTest, MembershipMoveAndRemoveApplyAtOnceAndComeBackAfterARestart) {
    {
        // The inner block destroys this store before the next one is built, so whatever the
        // restarted store shows must have come from the preferences.
        auto t = make();
        runTask(t->saveTab(tab("a", "A"), std::nullopt));
        runTask(t->saveTab(tab("b", "B", {1}), std::nullopt));
        runTask(t->saveTab(tab("c", "C"), std::nullopt));
        // Chat 1 leaves b and enters a and c, with one edit per folder. Together with three
        // creates, a move and a delete this makes the eight operations counted after the restart.
        runTask(t->setMembership(1, {QStringLiteral("b")}, {QStringLiteral("a"), QStringLiteral("c")}));
        runTask(t->move(QStringLiteral("c"), QStringLiteral("a")));
        runTask(t->remove(QStringLiteral("b")));
        runTask(t->setPlacement(ChatTabPlacement::left));
        EXPECT_EQ(idsOf(t->tabs()), (QStringList{"c", "a"}));
    }
    // Another scope has its own cache; the placement is shared.
    EXPECT_TRUE(make(QStringLiteral("[\"other\"]"))->tabs().isEmpty());
    EXPECT_EQ(make(QStringLiteral("[\"other\"]"))->placement(), ChatTabPlacement::left);

    auto restarted = make();
    EXPECT_EQ(idsOf(restarted->tabs()), (QStringList{"c", "a"}));
    EXPECT_EQ(restarted->find("a")->chatIds, (QList<qint64>{1}));
    EXPECT_EQ(restarted->find("c")->chatIds, (QList<qint64>{1}));
    EXPECT_EQ(restarted->pendingOperations().size(), 8); // three creates, two membership edits, move, delete
    EXPECT_EQ(restarted->placement(), ChatTabPlacement::left);
    EXPECT_EQ(restarted->version(), 0);
    EXPECT_FALSE(restarted->error());
}

TEST_F(ChatTabsLocalTest, TheCacheIsReadAsStoredWithLongQueuedNamesCut) {
    // The snapshot is the last list taken from the server, and the pending operations are folded
    // on top of it when read. So "s" comes first, from the snapshot, and the created "n" is
    // appended after it.
    v1::ChatTabsResult snapshot;
    snapshot.set_version(7);
    *snapshot.add_tabs() = tab("s", "Server", {3, 3, 4}).toWire();
    const QJsonObject cache{
        {"snapshot", QString::fromLatin1(QByteArray::fromStdString(snapshot.SerializeAsString()).toBase64())},
        {"pending", ops(R"([{"op":"create","id":"n","name":"Tenletters","icon":"star","add":[],"remove":[]},
                            {"op":"edit","id":"s","name":"👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧"}])")},
        {"membershipNotice", true},
    };
    // The key is spelled out, not taken from cacheKey(), so a changed key format fails here;
    // existing users would otherwise lose their cached folders and unsent edits. It is the prefix
    // followed by the default scope of make().
    prefs.prefs().setString(QStringLiteral("chatTabs.v1.[\"s\",\"e\",\"1\"]"),
                            QString::fromUtf8(QJsonDocument(cache).toJson()));
    // None of these is a known placement name, so the store falls back to top. The placement has
    // its own key, and a bad value there must not disturb the folders read from the cache.
    for (const char* placement : {"sideways", "TOP", ""}) {
        SCOPED_TRACE(placement);
        prefs.prefs().setString(QStringLiteral("chatTabs.position"), QString::fromLatin1(placement));
        auto t = make();
        EXPECT_EQ(t->placement(), ChatTabPlacement::top);
        EXPECT_EQ(t->version(), 7);
        EXPECT_TRUE(t->membershipNotice());
        ASSERT_EQ(idsOf(t->tabs()), (QStringList{"s", "n"}));
        EXPECT_EQ(t->find("s")->chatIds, (QList<qint64>{3, 4}));
        // "Tenletters" has ten characters and is cut to the first eight.
        EXPECT_EQ(t->find("n")->name, "Tenlette");
        EXPECT_EQ(graphemeCount(t->find("s")->name), 8);
        // The cut falls between visible characters: nine family emoji become eight whole ones.
        // Cutting by code units would keep just the first emoji, since one alone takes eight
        // units.
        EXPECT_EQ(t->find("s")->name.size(), 8 * QStringLiteral("👨‍👩‍👧").size());
    }
}

TEST_F(ChatTabsLocalTest, AnUnreadableCacheGivesAnEmptyListAndAnError) {
    // These fail at different depths: text that is not JSON, a snapshot that is not Base64, and an
    // object where the queue's array belongs.
    for (const char* text : {"not json", R"({"snapshot":"!!!","pending":[]})", R"({"snapshot":"","pending":{}})"}) {
        SCOPED_TRACE(text);
        prefs.prefs().setString(QStringLiteral("chatTabs.v1.x"), QString::fromLatin1(text));
        auto t = make(QStringLiteral("x"));
        EXPECT_TRUE(t->tabs().isEmpty());
        EXPECT_FALSE(t->pending());
        EXPECT_TRUE(t->error());
        // ready() must still complete without throwing; the failure is reported through error()
        // alone, so a bad cache does not block code that waits for the store.
        runTask(t->ready());
    }
}

TEST_F(ChatTabsLocalTest, ARefusedCacheWriteFailsTheChangeButKeepsItInMemory) {
    // This instance stands in for storage that takes no writes. It is installed before the store
    // is made, so that the store works with it from the start.
    core::Preferences refusing{QString()};
    core::Preferences::setInstance(&refusing);
    auto t = make();
    try {
        runTask(t->saveTab(tab("a", "A"), std::nullopt));
        // Reached only if saveTab did not throw. An exception of another type is not caught here
        // and fails the test too.
        ADD_FAILURE() << "the write was taken";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), "Chat tab cache write failed");
    }
    // The change is applied in memory before it is written, so the user still sees the folder and
    // the operation stays queued despite the exception.
    EXPECT_EQ(idsOf(t->tabs()), QStringList{"a"});
    EXPECT_TRUE(t->pending());
    try {
        runTask(t->setPlacement(ChatTabPlacement::right));
        ADD_FAILURE() << "the write was taken";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), "Chat tab placement write failed");
    }
    EXPECT_EQ(t->placement(), ChatTabPlacement::right);
    // The global instance must not keep pointing at a local object that ends with this test, so
    // the fixture's preferences are put back.
    core::Preferences::setInstance(&prefs.prefs());
}

TEST_F(ChatTabsLocalTest, AfterDisposalNothingChangesOrNotifies) {
    auto t = make();
    QSignalSpy changed(t.get(), &ChatTabs::changed);
    t->dispose();
    // After dispose() calls still complete normally, without an exception, but have no effect:
    // nothing is changed, stored or signalled. Tasks that finish late therefore need no check of
    // their own.
    runTask(t->saveTab(tab("a", "A"), std::nullopt));
    runTask(t->setPlacement(ChatTabPlacement::left));
    runTask(t->sync(true));
    EXPECT_TRUE(t->tabs().isEmpty());
    EXPECT_EQ(t->placement(), ChatTabPlacement::top);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(prefs.prefs().contains(t->cacheKey()));
}

// ---- syncing with the development server ----

class ChatTabsSyncTest : public ::testing::Test {
protected:
    // Accounts come first because the chats refer to their ids. Anna belongs to withBob and
    // favourites but not to bobsOwn, which serves as a chat the server will not accept in her
    // folders.
    ChatTabsSyncTest() {
        anna = service.addAccount({QStringLiteral("anna"), QStringLiteral("anna@example.com"),
                                   QStringLiteral("Str0ng!password"), QStringLiteral("Anna")});
        bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"),
                                  QStringLiteral("Str0ng!password"), QStringLiteral("Bob")});
        withBob = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
        favourites = service.addChat(v1::CHAT_TYPE_FAVORITES, {anna});
        bobsOwn = service.addChat(v1::CHAT_TYPE_FAVORITES, {bob});
    }
    // Connecting has to finish before the token is sent. Each call signs in again, so two calls
    // give independent connections for the same account.
    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) {
        auto c = std::make_unique<ZunoConnection>(service.wsUrl());
        runTask(c->connect());
        runTask(c->tokenAuth(service.signIn(accountId).accessToken));
        return c;
    }
    // One device of Anna's: its own scope (so its own cache) and a connection it may lose.
    struct Device {
        std::unique_ptr<ZunoConnection> connection;
        // Null means offline. The store's callback reads this field whenever it asks for a
        // connection, so a test can cut or replace the connection without building a new store.
        ZunoConnection* online = nullptr;
        // Declared last and therefore destroyed first, while the connection the store may be using
        // still exists.
        std::unique_ptr<ChatTabs> tabs;
    };
    std::unique_ptr<Device> device(const QString& scope, bool online = true) {
        auto d = std::make_unique<Device>();
        d->connection = signedIn(anna);
        d->online = online ? d->connection.get() : nullptr;
        // The callback keeps a plain pointer because the local d is given away on return. The
        // Device itself stays at the same heap address, so the pointer holds as long as the Device
        // lives.
        auto* raw = d.get();
        d->tabs = std::make_unique<ChatTabs>(scope, [raw] { return raw->online; });
        return d;
    }
    // Syncing can go on in the background, so this also waits for it to end. A failed ASSERT in a
    // helper leaves only the helper; the calling test continues and its own checks still run.
    void settle(ChatTabs& tabs) {
        runTask(tabs.sync());
        ASSERT_TRUE(waitUntil([&] { return !tabs.syncing(); }));
    }
    QStringList serverIds() { return idsOf(service.chatTabs(anna)); }
    // Counts what the server has actually received, which lets a test wait for a request to arrive
    // before it changes something.
    int received(v1::Envelope::BodyCase kind) {
        const auto& all = service.endpoint().received();
        return int(std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.envelope.body_case() == kind; }));
    }

    // Members are destroyed in reverse order, and after the test's local devices, so stores and
    // connections are gone before the service, and the service before the clock and preferences.
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    qint64 anna = 0, bob = 0, withBob = 0, favourites = 0, bobsOwn = 0;
};

TEST_F(ChatTabsSyncTest, AFolderMadeOfflineIsKeptAndSentOnceOnline) {
    auto phone = device(QStringLiteral("phone"), false);
    runTask(phone->tabs->saveTab(tab("w", "Work", {withBob}), std::nullopt));
    // Syncing without a connection ends quietly: being offline is not an error, and the queue is
    // kept for later.
    settle(*phone->tabs);
    EXPECT_TRUE(phone->tabs->pending());
    EXPECT_FALSE(phone->tabs->error());
    EXPECT_TRUE(serverIds().isEmpty());

    // The app restarts, still offline, and the folder is there.
    phone->tabs = std::make_unique<ChatTabs>(QStringLiteral("phone"), [raw = phone.get()] { return raw->online; });
    EXPECT_EQ(idsOf(phone->tabs->tabs()), QStringList{"w"});

    phone->online = phone->connection.get();
    QSignalSpy changed(phone->tabs.get(), &ChatTabs::changed);
    settle(*phone->tabs);
    EXPECT_FALSE(phone->tabs->pending());
    EXPECT_FALSE(phone->tabs->error());
    // The write was based on version 0, the state before any list was stored, and the server
    // counted it as version 1.
    EXPECT_EQ(phone->tabs->version(), 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(serverIds(), QStringList{"w"});
    ASSERT_EQ(service.chatTabs(anna).tabs(0).chat_ids_size(), 1);
    EXPECT_EQ(service.chatTabs(anna).tabs(0).chat_ids(0), withBob);

    // What was adopted is what a restart finds, with nothing left to send.
    ChatTabs again(QStringLiteral("phone"), [] { return nullptr; });
    EXPECT_EQ(again.version(), 1);
    EXPECT_FALSE(again.pending());
    EXPECT_EQ(idsOf(again.tabs()), QStringList{"w"});
}

TEST_F(ChatTabsSyncTest, AConflictAdoptsTheServersListAndWritesTheQueueAgainOnTop) {
    auto laptop = device(QStringLiteral("laptop"));
    // The store is online, so saving starts the sync by itself; settle() then waits until the
    // server has the folder.
    runTask(laptop->tabs->saveTab(tab("l", "Laptop", {withBob}), std::nullopt));
    settle(*laptop->tabs);
    ASSERT_EQ(service.chatTabs(anna).version(), 1);

    // The phone never read the list: its write is based on version 0.
    auto phone = device(QStringLiteral("phone"), false);
    runTask(phone->tabs->saveTab(tab("p", "Phone", {favourites}), std::nullopt));
    runTask(phone->tabs->move(QStringLiteral("p"), QStringLiteral("l"))); // "l" is not known here yet
    phone->online = phone->connection.get();
    settle(*phone->tabs);

    // The phone writes on version 0 while the server is at 1, so it gets a conflict and the list
    // with "l". Replaying its queue appends "p" and then moves it before "l". The second write is
    // based on version 1 and makes version 2, which keeps the laptop's folder.
    EXPECT_EQ(service.chatTabConflicts(), 1);
    EXPECT_EQ(service.chatTabs(anna).version(), 2);
    // Re-applied on the server's list, the move now finds "l".
    EXPECT_EQ(serverIds(), (QStringList{"p", "l"}));
    EXPECT_EQ(idsOf(phone->tabs->tabs()), (QStringList{"p", "l"}));
    EXPECT_EQ(phone->tabs->version(), 2);
    EXPECT_FALSE(phone->tabs->pending());

    // The laptop reads the merged list when told to refresh.
    runTask(laptop->tabs->sync(true));
    EXPECT_EQ(idsOf(laptop->tabs->tabs()), (QStringList{"p", "l"}));
    EXPECT_EQ(laptop->tabs->version(), 2);
}

TEST_F(ChatTabsSyncTest, EditsMadeWhileAWriteIsOnItsWayGoInTheNextWrite) {
    auto phone = device(QStringLiteral("phone"));
    // The delay holds one reply for 500 ms of the manual clock, so the write stays unanswered
    // until the test advances the time.
    service.setReplyDelay(v1::Envelope::kSetChatTabs, 500ms, 1);
    runTask(phone->tabs->saveTab(tab("a", "A"), std::nullopt)); // its write is held by the server
    ASSERT_TRUE(phone->tabs->syncing());
    // The edits below must come after the first write has left. Otherwise they could travel in it,
    // and the test would not cover edits made during a write.
    ASSERT_TRUE(waitUntil([&] { return received(v1::Envelope::kSetChatTabs) == 1; }));
    runTask(phone->tabs->saveTab(tab("b", "B"), std::nullopt));
    runTask(phone->tabs->remove(QStringLiteral("a")));
    // The create of "a" is on its way but still counts as pending; an operation leaves the queue
    // once its reply is adopted, not when it is sent.
    EXPECT_EQ(phone->tabs->pendingOperations().size(), 3);

    clock->advance(500);
    ASSERT_TRUE(waitUntil([&] { return !phone->tabs->syncing(); }));
    EXPECT_FALSE(phone->tabs->pending());
    // The first write stores "a" as version 1. The two operations left, create "b" and delete "a",
    // go together in one write, which makes version 2.
    EXPECT_EQ(service.chatTabs(anna).version(), 2); // one write per pass
    EXPECT_EQ(serverIds(), QStringList{"b"});
    EXPECT_EQ(idsOf(phone->tabs->tabs()), QStringList{"b"});
}

TEST_F(ChatTabsSyncTest, AWriteWithAChatTheUserLeftIsRepairedAndSentAgain) {
    auto phone = device(QStringLiteral("phone"), false);
    // Anna is not a member of bobsOwn, so the server refuses the whole write, not just this
    // folder.
    runTask(phone->tabs->saveTab(tab("a", "A", {withBob, bobsOwn}), std::nullopt));
    runTask(phone->tabs->saveTab(tab("b", "B", {favourites}), std::nullopt));
    phone->online = phone->connection.get();
    QSignalSpy changed(phone->tabs.get(), &ChatTabs::changed);
    settle(*phone->tabs);

    EXPECT_FALSE(phone->tabs->error());
    EXPECT_TRUE(phone->tabs->membershipNotice());
    // The repair drops the one chat that is not allowed and keeps the rest of the folder and the
    // other folder as they were; the notice tells the user that something was taken out.
    EXPECT_EQ(phone->tabs->find("a")->chatIds, QList<qint64>{withBob});
    EXPECT_EQ(phone->tabs->find("b")->chatIds, QList<qint64>{favourites});
    const auto stored = service.chatTabs(anna);
    ASSERT_EQ(stored.tabs_size(), 2);
    EXPECT_EQ(stored.tabs(0).chat_ids_size(), 1);
    EXPECT_EQ(stored.tabs(0).chat_ids(0), withBob);
    EXPECT_FALSE(phone->tabs->pending());

    runTask(phone->tabs->dismissMembershipNotice());
    EXPECT_FALSE(phone->tabs->membershipNotice());
    // A new store without a connection reads just the cache, so this shows that the dismissal was
    // stored and the notice does not return after a restart.
    EXPECT_FALSE(ChatTabs(QStringLiteral("phone"), [] { return nullptr; }).membershipNotice());
}

TEST_F(ChatTabsSyncTest, AFailedWriteIsKeptAsTheErrorAndTheQueueStays) {
    auto phone = device(QStringLiteral("phone"));
    // The count of 1 makes a single write fail, so the retry further down reaches the normal
    // server code.
    service.setFault(v1::Envelope::kSetChatTabs,
                     {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom")), 1});
    QSignalSpy changed(phone->tabs.get(), &ChatTabs::changed);
    runTask(phone->tabs->saveTab(tab("a", "A"), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return !phone->tabs->syncing(); }));
    ASSERT_TRUE(phone->tabs->error());
    try {
        // error() holds an exception pointer, and rethrowing it is the way to look at its type and
        // code.
        std::rethrow_exception(phone->tabs->error());
    } catch (const ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_INTERNAL);
    }
    EXPECT_EQ(changed.count(), 2); // the edit, then the failure
    EXPECT_TRUE(phone->tabs->pending());

    // A retry sends it; the error goes with the adopted reply.
    settle(*phone->tabs);
    EXPECT_FALSE(phone->tabs->error());
    EXPECT_FALSE(phone->tabs->pending());
    EXPECT_EQ(serverIds(), QStringList{"a"});
}

TEST_F(ChatTabsSyncTest, AReplyOnAConnectionThatWasReplacedIsDiscardedAndTheNextOneReads) {
    auto phone = device(QStringLiteral("phone"));
    auto second = signedIn(anna);
    service.setReplyDelay(v1::Envelope::kSetChatTabs, 500ms, 1);
    runTask(phone->tabs->saveTab(tab("a", "A"), std::nullopt));
    ASSERT_TRUE(phone->tabs->syncing());
    ASSERT_TRUE(waitUntil([&] { return received(v1::Envelope::kSetChatTabs) == 1; }));
    // The switch is made after the server has the write but before its reply is released, so the
    // reply arrives on a connection the store no longer uses.
    phone->online = second.get(); // the session moved to a new connection meanwhile
    clock->advance(500);
    ASSERT_TRUE(waitUntil([&] { return !phone->tabs->syncing(); }));

    // The first write took effect on the server, but its reply was not believed: the
    // list was read again on the new connection and the queue written on top of it.
    EXPECT_FALSE(phone->tabs->pending());
    // The first write stored "a" as version 1. Reading on the new connection returns that list,
    // and replaying the create finds the id present and leaves it alone, so the second write makes
    // version 2 with still one folder. Without that rule for existing ids the folder would appear
    // twice.
    EXPECT_EQ(service.chatTabs(anna).version(), 2);
    EXPECT_EQ(phone->tabs->version(), 2);
    EXPECT_EQ(serverIds(), QStringList{"a"});
}

TEST_F(ChatTabsSyncTest, AServerThatKeepsMovingItsVersionIsAskedLessOften) {
    auto phone = device(QStringLiteral("phone"));
    v1::Envelope conflict;
    conflict.mutable_chat_tabs_result()->set_version(0);
    *conflict.mutable_chat_tabs_result()->add_tabs() = tab("s", "Server").toWire();
    conflict.mutable_chat_tabs_result()->set_conflict(true);
    // No count is given, so every write gets this conflict until the fault is cleared.
    service.setFault(v1::Envelope::kSetChatTabs, {testsupport::Reply::with(conflict)});
    QSignalSpy changed(phone->tabs.get(), &ChatTabs::changed);
    runTask(phone->tabs->saveTab(tab("a", "A"), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return received(v1::Envelope::kSetChatTabs) == 3; }));
    // The server has the third write; the store sleeps once it has taken the reply,
    // whose list it tells like the edit and the two lists before it.
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 4; }));
    // Gives a fourth write the chance to show itself before the count is checked; without this, a
    // write sent too early could go unnoticed.
    testsupport::processQueuedEvents();
    EXPECT_EQ(received(v1::Envelope::kSetChatTabs), 3) << "the third conflict in a row waits a second";
    EXPECT_EQ(idsOf(phone->tabs->tabs()), (QStringList{"s", "a"})) << "each conflict's list is adopted";
    EXPECT_TRUE(phone->tabs->pending());
    // Two repeats were sent at once, and the wait starts after the third conflict. One second on
    // the manual clock releases the fourth write, which meets the same conflict.
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return received(v1::Envelope::kSetChatTabs) == 4; }));

    // Once the server takes the list, the drain ends as usual.
    service.clearFault(v1::Envelope::kSetChatTabs);
    // The fourth conflict is followed by a wait too, and two seconds are enough to release the
    // fifth write. The made-up conflicts carried version 0, which is still the server's real
    // version, so this write is accepted.
    clock->advance(2000);
    ASSERT_TRUE(waitUntil([&] { return !phone->tabs->syncing(); }));
    EXPECT_EQ(received(v1::Envelope::kSetChatTabs), 5);
    EXPECT_FALSE(phone->tabs->pending());
    // The server never had "s" itself; it came from the made-up conflict reply. Its presence shows
    // that a write sends the full resulting list, not the queued operations.
    EXPECT_EQ(serverIds(), (QStringList{"s", "a"}));
}

TEST_F(ChatTabsSyncTest, ARefreshReadsTheServersListUnderTheQueue) {
    auto laptop = device(QStringLiteral("laptop"));
    runTask(laptop->tabs->saveTab(tab("l", "Laptop"), std::nullopt));
    settle(*laptop->tabs);

    auto phone = device(QStringLiteral("phone"));
    QSignalSpy changed(phone->tabs.get(), &ChatTabs::changed);
    runTask(phone->tabs->sync(true));
    // With an empty queue a refresh signals once, for the list it has adopted.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(idsOf(phone->tabs->tabs()), QStringList{"l"});
    EXPECT_EQ(phone->tabs->version(), 1);
    EXPECT_FALSE(phone->tabs->pending());
    EXPECT_EQ(service.chatTabs(anna).version(), 1); // a read writes nothing

    // Two syncs asked for at once share one drain.
    auto first = phone->tabs->sync(true);
    auto secondSync = phone->tabs->sync(true);
    runTask(std::move(first));
    runTask(std::move(secondSync));
    EXPECT_FALSE(phone->tabs->syncing());
}

} // namespace
} // namespace zuno
