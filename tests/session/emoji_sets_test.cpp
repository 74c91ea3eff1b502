/*
 * Checks the session's emoji set operations and the index that turns a file id into the path of a
 * bundled picture. The index is built from a default set found in a fetched list, kept in memory
 * and stored as JSON in the account's database, from where a lookup can read it back. Most tests
 * use a scripted server whose replies, failures and mid-request hooks are fixture fields, set
 * before the call they affect. The last two run whole user flows against a stateful service and
 * also look at the state it ends up with.
 */
#include "sync_test_peer.h"

#include "core/errors.h"
#include "protocol/api_error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::LoopbackService;
using testsupport::Reply;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
// The path expected for an emoji named "лайк"; kMoon is the same for "луна". Lookups start from a
// file id, go through the name in the index and end at one of these paths.
const QString kLike = QStringLiteral("assets/openmoji/1F44D.png");
const QString kMoon = QStringLiteral("assets/openmoji/1F319.png");

// Items are pairs of file id and name, and get no emoji id of their own. Only a set made with
// isDefault can feed the index.
v1::EmojiSet emojiSet(qint64 id, std::vector<std::pair<std::string, std::string>> items, bool isDefault = false) {
    v1::EmojiSet set;
    set.set_id(id);
    set.set_is_default(isDefault);
    for (const auto& [fileId, name] : items) {
        auto* item = set.add_items();
        item->set_file_id(fileId);
        item->set_name(name);
    }
    return set;
}

// Takes the sets by value so that they can be moved into the list; their order is kept, and the
// index and panel tests depend on it.
v1::EmojiSetList listOf(std::vector<v1::EmojiSet> sets) {
    v1::EmojiSetList list;
    for (auto& set : sets)
        *list.add_sets() = std::move(set);
    return list;
}

std::vector<qint64> idsOf(const v1::EmojiSetList& list) {
    std::vector<qint64> out;
    for (const auto& set : list.sets())
        out.push_back(set.id());
    return out;
}

// Reads the row straight from the database, past the session's in-memory index. No value means
// that the row is absent, which is different from a row holding an empty text.
std::optional<QString> storedIndex(LocalDb& db) {
    const auto rows = db.queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'default_emoji_index_v1'"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(QStringLiteral("value")).toString();
}

// ---- against a scripted server --------------------------------------------------------

class EmojiSetsTest : public ::testing::Test {
protected:
    // The handler is installed before the connection is adopted, because the handshake already
    // goes through it. A hello is answered first, so it is neither recorded nor touched by the
    // hook or the scripted failure.
    explicit EmojiSetsTest(bool withDb = true) : rig(kMe, withDb) {
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            if (r.envelope.has_hello())
                return Reply::helloAck();
            requests.push_back(r.envelope);
            // Runs after the request is recorded and before failure is looked at, so a hook can
            // count the current request and still decide how it is answered.
            if (duringRequest)
                duringRequest();
            if (failure)
                return *failure;
            // A scope with no scripted list gets an empty one, since operator[] creates it.
            // Requests that return a set get set 77, an id no test passes in, so seeing 77 proves
            // the result came from the reply.
            v1::Envelope reply;
            if (r.envelope.has_list_emoji_sets())
                *reply.mutable_emoji_set_list() = lists[r.envelope.list_emoji_sets().scope()];
            else if (r.envelope.has_uninstall_emoji_set() || r.envelope.has_rename_emoji_set()
                     || r.envelope.has_delete_emoji())
                reply.mutable_ok();
            else
                *reply.mutable_emoji_set_event() = emojiSet(77, {});
            return Reply::with(reply);
        });
        rig.adopt(server.wsUrl());
    }

    // A database file of another account, beside the rig's own.
    std::unique_ptr<LocalDb> otherDb() {
        // Same directory as the rig's database but another file and key, so nothing written for
        // the first account can be found in it.
        return runTask(LocalDb::open(rig.dbDir.filePath(QStringLiteral("zuno-other.db")), QStringLiteral("other-key")));
    }

    LoopbackServer server;
    SessionRig rig;
    // Bound to the rig's session, so it must stay declared after rig.
    ZunoSession& s = *rig.session;
    // Keyed by the scope text of the list request, such as "mine" or "installed".
    std::map<std::string, v1::EmojiSetList> lists;
    std::vector<v1::Envelope> requests;
    // While set, it answers each request after the handshake, until the test resets it.
    std::optional<Reply> failure;
    std::function<void()> duringRequest;
};

// The same scripted server, with a session that has no database to keep the index in.
class EmojiSetsWithoutDbTest : public EmojiSetsTest {
protected:
    EmojiSetsWithoutDbTest() : EmojiSetsTest(false) {}
};

TEST_F(EmojiSetsTest, ThePanelListsMySetsThenTheInstalledOnesEachOnce) {
    lists["mine"] = listOf({emojiSet(1, {}), emojiSet(2, {})});
    lists["installed"] = listOf({emojiSet(2, {}), emojiSet(3, {{"f-like", "лайк"}}, true), emojiSet(1, {})});
    const auto panel = runTask(s.listEmojiSetsForPanel());
    // Sets 1 and 2 come from "mine". Of the installed 2, 3 and 1, only 3 is new, so it is appended
    // and the result is 1, 2, 3.
    EXPECT_EQ(idsOf(panel), (std::vector<qint64>{1, 2, 3}));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].list_emoji_sets().scope(), "mine");
    EXPECT_EQ(requests[1].list_emoji_sets().scope(), "installed");
    // The default set among the installed ones builds the index.
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
}

TEST_F(EmojiSetsTest, OnlyAListWithTheDefaultSetReplacesTheIndexAndTheFirstSuchSetCounts) {
    lists["mine"] = listOf({emojiSet(1, {{"f-like", "лайк"}, {"f-mine", "my own"}}, true)});
    lists["published"] = listOf({emojiSet(5, {{"f-moon", "луна"}})});
    lists["installed"] = listOf({emojiSet(2, {{"f-moon", "луна"}}, true), emojiSet(3, {{"f-like", "лайк"}}, true)});

    // Set 1 is marked as default, so even a list of the "mine" scope builds the index.
    EXPECT_EQ(idsOf(runTask(s.listEmojiSets(QStringLiteral("mine")))), std::vector<qint64>{1});
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-mine")), std::nullopt); // a name without a picture
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-other")), std::nullopt);
    EXPECT_EQ(s.defaultEmojiAssetPath(QString()), std::nullopt);

    // This list has no default set, so the index stays as it was: f-like still resolves and f-moon
    // is not added.
    runTask(s.listEmojiSets(QStringLiteral("published")));
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-moon")), std::nullopt);

    // Sets 2 and 3 are both default, and only set 2, the first, is used. The index is replaced and
    // not merged, so f-like is gone although set 3 and the old index both had it.
    runTask(s.listEmojiSets(QStringLiteral("installed")));
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-moon")), kMoon);
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), std::nullopt);
}

TEST_F(EmojiSetsTest, TheIndexLastsInTheAccountsDatabaseAndIsTheAccountsAlone) {
    lists["installed"] = listOf({emojiSet(3, {{"f-like", "лайк"}, {"f-moon", "луна"}}, true)});
    runTask(s.listEmojiSets(QStringLiteral("installed")));
    const auto stored = storedIndex(rig.db());
    ASSERT_TRUE(stored);
    // The stored form is a JSON object from file id to emoji name; the picture path is worked out
    // at lookup and not stored.
    const QJsonObject object = QJsonDocument::fromJson(stored->toUtf8()).object();
    EXPECT_EQ(object.size(), 2);
    EXPECT_EQ(object.value(QStringLiteral("f-like")).toString(), QStringLiteral("лайк"));

    // Another account with its own database knows nothing of it.
    Peer::signIn(s, 2, "other");
    // The account and its database are switched together, so the lookup below can find neither the
    // old index in memory nor a stored one.
    Peer::setDb(s, otherDb());
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), std::nullopt);

    // Back to the first account: its database gives the index again, before any list.
    Peer::signIn(s, kMe);
    Peer::setDb(s, rig.openDb());
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-moon")), kMoon);
    // Still only the request from the start of the test, so the index came from the database and
    // not from the server.
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(EmojiSetsTest, AStoredIndexThatDoesNotReadLeavesNone) {
    // Each call reads again while there is no index.
    for (const char* value : {"", "not json", "[\"f-like\"]", "\"лайк\""}) {
        SCOPED_TRACE(value);
        // The last two values are valid JSON but not objects, so parsing alone is not enough to
        // accept a stored index.
        rig.db().executeMeta(QStringLiteral("default_emoji_index_v1"), QString::fromUtf8(value));
        EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), std::nullopt);
    }
    // The same session picks up the good value without a restart, so the failed reads before it
    // were not remembered as a final answer.
    rig.db().executeMeta(QStringLiteral("default_emoji_index_v1"), QStringLiteral("{\"f-like\": \"лайк\"}"));
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
}

TEST_F(EmojiSetsTest, AFailingDatabaseNeitherFailsTheListNorLosesTheIndexOfThisRun) {
    lists["installed"] = listOf({emojiSet(3, {{"f-like", "лайк"}}, true)});
    // SQLite then refuses writes on this connection but still reads, so the index cannot be saved
    // while storedIndex below can still look for it.
    execSql(rig.db().nativeHandle(), "PRAGMA query_only = ON");
    EXPECT_NO_THROW(runTask(s.listEmojiSets(QStringLiteral("installed"))));
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
    EXPECT_EQ(storedIndex(rig.db()), std::nullopt);

    // Goes further than refused writes: the database is now closed, and both the list and the
    // lookup must still work.
    rig.db().dispose();
    EXPECT_NO_THROW(runTask(s.listEmojiSets(QStringLiteral("installed"))));
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
}

TEST_F(EmojiSetsWithoutDbTest, WithoutADatabaseTheIndexWaitsForAList) {
    // With neither a list nor a database there is no source for the index, and the lookup gives no
    // value instead of failing.
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), std::nullopt);
    lists["installed"] = listOf({emojiSet(3, {{"f-like", "лайк"}}, true)});
    runTask(s.listEmojiSets(QStringLiteral("installed")));
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
}

TEST_F(EmojiSetsTest, AListThatArrivesAfterASignInChangedIsReturnedButNotIndexed) {
    lists["installed"] = listOf({emojiSet(3, {{"f-like", "лайк"}}, true)});
    // The hook runs while the server handles the request, so the generation has changed by the
    // time the reply reaches the session. That stands in for a sign-in change during the wait.
    duringRequest = [this] { ++Peer::d(s).currentGeneration; };
    EXPECT_EQ(idsOf(runTask(s.listEmojiSets(QStringLiteral("installed")))), std::vector<qint64>{3});
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), std::nullopt);
    // The late list must not reach the database either, or a later lookup would bring it back from
    // there.
    EXPECT_EQ(storedIndex(rig.db()), std::nullopt);

    // Without the hook the generation holds still during the request, and the same list is
    // indexed.
    duringRequest = nullptr;
    runTask(s.listEmojiSets(QStringLiteral("installed")));
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), kLike);
}

TEST_F(EmojiSetsTest, EachOperationSendsItsOneRequest) {
    runTask(s.getEmojiSet(QStringLiteral("tok_1")));
    InstallEmojiSetOptions byLink;
    // Only the token is filled in here and only the set id in the next options; the checks below
    // show what is sent for the field left out.
    byLink.installToken = QStringLiteral("tok_1");
    runTask(s.installEmojiSet(byLink));
    InstallEmojiSetOptions bySettings;
    bySettings.setId = 9;
    runTask(s.installEmojiSet(bySettings));
    runTask(s.uninstallEmojiSet(9));
    EXPECT_EQ(runTask(s.publishEmojiSet(9)).id(), 77);
    runTask(s.renameEmojiSet(9, QStringLiteral("Котики")));
    EXPECT_EQ(runTask(s.addEmoji(9, QStringLiteral("file-1"), QStringLiteral("кот"))).id(), 77);
    runTask(s.deleteEmoji(9, 4));
    EXPECT_EQ(runTask(s.createEmojiSet(QStringLiteral("Мои"))).id(), 77);

    // Nine calls gave nine requests, so requests[n] belongs to the call at position n. The assert
    // stops the test before the indexing below could run past the end.
    ASSERT_EQ(requests.size(), 9u);
    const auto& get = requests[0].get_emoji_set();
    // Presence is checked apart from the value, because an unset protobuf field also reads as 0.
    EXPECT_TRUE(get.has_set_id());
    EXPECT_EQ(get.set_id(), 0);
    EXPECT_EQ(get.install_token(), "tok_1");
    EXPECT_EQ(requests[1].install_emoji_set().set_id(), 0);
    EXPECT_EQ(requests[1].install_emoji_set().install_token(), "tok_1");
    EXPECT_EQ(requests[2].install_emoji_set().set_id(), 9);
    EXPECT_TRUE(requests[2].install_emoji_set().has_install_token());
    EXPECT_EQ(requests[2].install_emoji_set().install_token(), "");
    EXPECT_EQ(requests[3].uninstall_emoji_set().set_id(), 9);
    EXPECT_EQ(requests[4].publish_emoji_set().set_id(), 9);
    EXPECT_EQ(requests[5].rename_emoji_set().name(), "Котики");
    const auto& add = requests[6].add_emoji();
    EXPECT_EQ(add.set_id(), 9);
    EXPECT_EQ(add.file_id(), "file-1");
    EXPECT_EQ(add.name(), "кот");
    EXPECT_TRUE(add.has_tags());
    EXPECT_EQ(add.tags(), "");
    // An unset flag would read as false too, so this check is what shows that it was really sent.
    EXPECT_TRUE(add.has_animated());
    EXPECT_FALSE(add.animated());
    EXPECT_EQ(requests[7].delete_emoji().emoji_id(), 4);
    EXPECT_EQ(requests[8].create_emoji_set().name(), "Мои");
}

TEST_F(EmojiSetsTest, FailuresReachTheCallerUnchanged) {
    // The server's code and text must both arrive in the exception as they were sent, since the
    // caller may show or act on either.
    failure = Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("это не ваш набор"));
    try {
        runTask(s.publishEmojiSet(9));
        ADD_FAILURE() << "expected a refusal";
    } catch (const ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_FORBIDDEN);
        EXPECT_EQ(e.message(), QStringLiteral("это не ваш набор"));
    }
    // The panel's second list failing fails the panel, and the first list indexes nothing.
    failure.reset();
    lists["mine"] = listOf({emojiSet(3, {{"f-like", "лайк"}}, true)});
    duringRequest = [this] {
        if (requests.size() == 2)
            failure = Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("сбой"));
    };
    EXPECT_THROW(runTask(s.listEmojiSetsForPanel()), ZunoApiError);
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("f-like")), std::nullopt);
}

TEST_F(EmojiSetsTest, OfflineEveryOperationFailsAtOnceAndSendsNothing) {
    // Takes the connection out of the session and keeps it alive until the test ends, so the calls
    // below find none to use.
    auto gone = Peer::release(s);
    const QString noConnection = QStringLiteral("нет соединения");
    const struct {
        const char* what;
        // The lambda coroutines use their captures through the closure object, so the closure must
        // outlive the task. Keeping the closures in rows until runTask returns ensures that.
        std::function<QCoro::Task<>()> call;
    } rows[] = {
        {"list", [&]() -> QCoro::Task<> { co_await s.listEmojiSets(QStringLiteral("mine")); }},
        {"panel", [&]() -> QCoro::Task<> { co_await s.listEmojiSetsForPanel(); }},
        {"get", [&]() -> QCoro::Task<> { co_await s.getEmojiSet(QStringLiteral("t")); }},
        {"install",
         [&]() -> QCoro::Task<> {
             InstallEmojiSetOptions options;
             options.setId = 1;
             co_await s.installEmojiSet(options);
         }},
        {"uninstall", [&] { return s.uninstallEmojiSet(1); }},
        {"publish", [&]() -> QCoro::Task<> { co_await s.publishEmojiSet(1); }},
        {"rename", [&] { return s.renameEmojiSet(1, QStringLiteral("x")); }},
        {"add", [&]() -> QCoro::Task<> { co_await s.addEmoji(1, QStringLiteral("f"), QStringLiteral("x")); }},
        {"delete", [&] { return s.deleteEmoji(1, 2); }},
        {"create", [&]() -> QCoro::Task<> { co_await s.createEmojiSet(QStringLiteral("x")); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        try {
            runTask(row.call());
            ADD_FAILURE() << "expected a failure";
        } catch (const StateError& e) {
            // Each operation must fail with the same text, whatever kind of result it would have
            // given.
            EXPECT_EQ(e.text(), noConnection);
        }
    }
    EXPECT_TRUE(requests.empty());
}

// ---- against the stateful service ----------------------------------------------------

TEST(EmojiSetsServiceTest, ASetMadeByOneUserIsPreviewedAndInstalledByLinkByAnother) {
    LoopbackService service;
    const qint64 ann = service.addAccount({"ann", "ann@example.com", "Str0ng!password", "Ann"});
    const qint64 bob = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
    const qint64 cats = service.addEmojiSet(ann, QStringLiteral("Cats"), {{QStringLiteral("file-1"), QStringLiteral("cat")}},
                                            true);
    // Taken directly from the service, in place of Ann handing the link to Bob.
    const QString token = QString::fromStdString(service.emojiSet(cats)->install_token());

    // The session belongs to Bob, so his account has to exist in the service before the rig is
    // made with its id.
    SessionRig rig{bob};
    ZunoSession& s = *rig.session;
    rig.adoptSignedIn(service);

    const v1::EmojiSet preview = runTask(s.getEmojiSet(token));
    EXPECT_EQ(preview.name(), "Cats");
    EXPECT_EQ(preview.owner_name(), "Ann");
    // Previewing by token only reads: the set is not yet installed for Bob, and the install call
    // below is what changes that.
    EXPECT_FALSE(preview.installed());
    InstallEmojiSetOptions byLink;
    byLink.installToken = token;
    EXPECT_TRUE(runTask(s.installEmojiSet(byLink)).installed());

    // The panel: nothing of my own, then the default set and the one just installed.
    const auto panel = runTask(s.listEmojiSetsForPanel());
    EXPECT_EQ(idsOf(panel), (std::vector<qint64>{LoopbackService::kDefaultEmojiSetId, cats}));
    // The service names its default emoji as the app's pictures are named.
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("default-emoji-1F44D")), kLike);
    // Cats is installed but is not the default set, so its file never enters the index.
    EXPECT_EQ(s.defaultEmojiAssetPath(QStringLiteral("file-1")), std::nullopt);

    runTask(s.uninstallEmojiSet(cats));
    // Asks the service itself, so the removal is proved on its side and not just by the session's
    // call succeeding.
    EXPECT_EQ(service.installedEmojiSets(bob), QList<qint64>{LoopbackService::kDefaultEmojiSetId});
    // The default set cannot be uninstalled; the service refuses, and the refusal arrives as an
    // API error.
    try {
        runTask(s.uninstallEmojiSet(LoopbackService::kDefaultEmojiSetId));
        ADD_FAILURE() << "the default set went";
    } catch (const ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_FORBIDDEN);
    }
}

TEST(EmojiSetsServiceTest, MyOwnSetIsMadeFilledRenamedAndPublished) {
    LoopbackService service;
    const qint64 ann = service.addAccount({"ann", "ann@example.com", "Str0ng!password", "Ann"});
    SessionRig rig{ann};
    ZunoSession& s = *rig.session;
    rig.adoptSignedIn(service);

    const qint64 id = runTask(s.createEmojiSet(QStringLiteral("Котики"))).id();
    runTask(s.addEmoji(id, QStringLiteral("file-1"), QStringLiteral("кот")));
    // The reply carries the whole set after the addition, including the item ids that the service
    // gave out, and the deletion below needs one of them.
    const v1::EmojiSet filled = runTask(s.addEmoji(id, QStringLiteral("file-2"), QStringLiteral("котёнок")));
    ASSERT_EQ(filled.items_size(), 2);
    // Removes the first item, "кот", so that only "котёнок" is left for the checks at the end.
    runTask(s.deleteEmoji(id, filled.items(0).id()));
    runTask(s.renameEmojiSet(id, QStringLiteral("Коты")));
    const v1::EmojiSet published = runTask(s.publishEmojiSet(id));
    EXPECT_TRUE(published.published());

    // Fetches the set afresh, so the new name and the remaining item are checked as the service
    // keeps them and not as earlier replies showed them.
    const auto mine = runTask(s.listEmojiSets(QStringLiteral("mine")));
    ASSERT_EQ(mine.sets_size(), 1);
    EXPECT_EQ(mine.sets(0).name(), "Коты");
    ASSERT_EQ(mine.sets(0).items_size(), 1);
    EXPECT_EQ(mine.sets(0).items(0).name(), "котёнок");
    EXPECT_EQ(service.emojiSet(id)->name(), "Коты");
}

} // namespace
} // namespace zuno
