/*
 * Exercises how sign-in tokens, outbox lists, cursors and database keys are kept in the
 * preferences, along with the JSON form of a sign-in, a server override and a sign-in draft. Most
 * tests write through a PrefsZunoStore, inspect or alter the raw preference values, and load
 * again, because the text on disk matters as much as the value that comes back. The fixture puts
 * two stores over the same preferences, one with a vault that can seal and one without, so a test
 * can write through one and read through the other. Raw sealed values are checked by opening them
 * with the vault directly, using the same associated data as the store.
 */
#include "core/secure_store.h"
#include "core/errors.h"
#include "store/auth_draft.h"
#include "store/dev_server.h"
#include "store/secure_vault.h"
#include "store/prefs_store.h"

#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;
using Json = nlohmann::ordered_json;

// Fills the optional members too, so one that gets lost between save and load breaks an equality
// check. The Cyrillic display name shows that non-ASCII text is written as plain UTF-8 rather than
// as escapes.
SavedAuth sampleAuth() {
    SavedAuth auth;
    auth.urls = {QStringLiteral("wss://a.example/ws"), QStringLiteral("wss://b.example/ws")};
    auth.loginServer = QStringLiteral("wss://a.example/ws");
    auth.serverEpoch = QStringLiteral("e7");
    auth.access = QStringLiteral("acc");
    auth.refresh = QStringLiteral("ref");
    auth.accountId = 42;
    auth.username = QStringLiteral("anna");
    auth.displayName = QStringLiteral("Анна");
    auth.resumeToken = QStringLiteral("res");
    auth.sessionId = QStringLiteral("s1");
    return auth;
}

// Anna's data at the server of sampleAuth().
const StoreScope kAnna = StoreScope::of(42, QStringLiteral("wss://a.example/ws"));
// Differs from kAnna in the account id alone, so data kept apart between the two is kept apart by
// account and not by server.
const StoreScope kBoris = StoreScope::of(43, QStringLiteral("wss://a.example/ws"));

// Members are built in the order of declaration, and the vaults and stores refer to the ones above
// them. Keep each secret store before its vault and each vault before its store.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() : vault(&secrets), store(vault), lockedVault(&lockedSecrets), locked(lockedVault) {
        // Must come before the first use of lockedVault: a vault that had already fetched its
        // master key would go on sealing.
        lockedSecrets.setAvailable(false);
    }

    core::Preferences& prefs() { return scoped.prefs(); }
    QString stored(const char* key) { return prefs().getString(QString::fromLatin1(key)).value_or(QStringLiteral("<none>")); }
    // A token slot as a load reads it: sealed bound to the slot, account and server.
    std::optional<QString> opened(const char* key, const SavedAuth& auth = sampleAuth()) {
        // Gives null for an empty slot, for a value without the "v2:" mark and for one that does
        // not open. A match with a token therefore proves that the slot is filled, marked and
        // bound correctly.
        auto sealed = prefs().getString(QString::fromLatin1(key));
        if (!sealed || !sealed->startsWith(u"v2:"))
            return std::nullopt;
        const QByteArray bound = QByteArray(key) + '\x1f' + QByteArray::number(auth.accountId) + '\x1f' +
                                 auth.loginServer.toUtf8();
        // mid(3) cuts off the three characters of "v2:", which belong to the store's format and
        // not to the vault's.
        return runTask(vault.openSecret(sealed->mid(3), bound));
    }
    QStringList rawList(const QString& key) { return prefs().getStringList(key).value_or(QStringList{"<none>"}); }

    // The stores are not handed these preferences; they work on the current core::Preferences
    // instance, as RefusedOutboxWriteFails shows by swapping it.
    testsupport::ScopedPreferences scoped;
    core::MemorySecureStore secrets;
    SecureVault vault;
    PrefsZunoStore store;
    // The same preferences through a vault that cannot seal or open (the other
    // one keeps its master key once it has it).
    core::MemorySecureStore lockedSecrets;
    SecureVault lockedVault;
    PrefsZunoStore locked;
};

TEST(SavedAuthJson, FullSignInInFixedOrder) {
    // Compares the dumped text, so the order of members counts as well. A "url" is written next to
    // "urls" although the sample sets only the list and the login server.
    EXPECT_EQ(sampleAuth().toJson().dump(),
              R"({"url":"wss://a.example/ws","urls":["wss://a.example/ws","wss://b.example/ws"],)"
              R"("loginServer":"wss://a.example/ws","serverEpoch":"e7","access":"acc","refresh":"ref",)"
              R"("accountId":42,"username":"anna","displayName":"Анна","resumeToken":"res","sessionId":"s1"})");
}

// Only loginServer, serverEpoch, resumeToken and sessionId vanish when empty. The others are
// written even then; fromJson throws, for one, when "access" or "accountId" is missing.
TEST(SavedAuthJson, EmptyOptionalMembersAreLeftOut) {
    SavedAuth auth;
    auth.accountId = 7;
    EXPECT_EQ(auth.toJson().dump(),
              R"({"url":"","urls":[],"access":"","refresh":"","accountId":7,"username":"","displayName":""})");
}

// "url" and "urls" merge without duplicates, and a "url" the list lacks goes to the end: ["a"]
// with "c" gives a, c. The login server is the explicit member if present, else "url", else the
// first of "urls". So the second row yields "b" although its list starts with "a", and the third,
// having no "url", yields "a".
TEST(SavedAuthJson, ReadsUrlsAndLoginServer) {
    struct Row {
        const char* json;
        QStringList urls;
        QString loginServer;
    } rows[] = {
        {R"({"url":"u1","access":"","refresh":"","accountId":1,"username":"","displayName":""})", {"u1"}, "u1"},
        {R"({"url":"b","urls":["a","b"],"access":"","refresh":"","accountId":1,"username":"","displayName":""})",
         {"a", "b"}, "b"},
        {R"({"urls":["a","b","a"],"access":"","refresh":"","accountId":1,"username":"","displayName":""})",
         {"a", "b"}, "a"},
        {R"({"url":"c","urls":["a"],"loginServer":"x","access":"","refresh":"","accountId":1,"username":"","displayName":""})",
         {"a", "c"}, "x"},
        {R"({"access":"","refresh":"","accountId":1,"username":"","displayName":""})", {}, ""},
    };
    for (const auto& row : rows) {
        const auto auth = SavedAuth::fromJson(Json::parse(row.json));
        EXPECT_EQ(auth.urls, row.urls) << row.json;
        EXPECT_EQ(auth.loginServer, row.loginServer) << row.json;
    }
}

// A number given as text, such as "1" for accountId, is not converted. A missing member, a wrong
// type and an array in place of the object all surface as DecodeError, so callers have one type to
// catch and not the JSON library's own.
TEST(SavedAuthJson, MissingOrMistypedRequiredMembersFail) {
    const char* rows[] = {
        R"({"refresh":"","accountId":1,"username":"","displayName":""})",
        R"({"access":"","refresh":"","accountId":"1","username":"","displayName":""})",
        R"({"access":"","refresh":"","username":"","displayName":""})",
        R"({"access":"","refresh":"","accountId":1,"username":5,"displayName":""})",
        R"([])",
    };
    for (const char* row : rows)
        EXPECT_THROW(SavedAuth::fromJson(Json::parse(row)), DecodeError) << row;
}

TEST_F(StoreTest, SaveAuthSealsTokensAndLoadOpensThem) {
    runTask(store.saveAuth(sampleAuth()));
    // The record keeps "access" and "refresh" as empty strings, which fromJson accepts, while the
    // optional resumeToken is left out altogether.
    EXPECT_EQ(stored(PrefsZunoStore::kAuthKey),
              R"({"url":"wss://a.example/ws","urls":["wss://a.example/ws","wss://b.example/ws"],)"
              R"("loginServer":"wss://a.example/ws","serverEpoch":"e7","access":"","refresh":"",)"
              R"("accountId":42,"username":"anna","displayName":"Анна","sessionId":"s1"})");
    EXPECT_EQ(opened(PrefsZunoStore::kAccessKey), QStringLiteral("acc"));
    EXPECT_EQ(opened(PrefsZunoStore::kRefreshKey), QStringLiteral("ref"));
    EXPECT_EQ(opened(PrefsZunoStore::kResumeKey), QStringLiteral("res"));
    // Looks for the token with its quotes, because the bare letters acc also occur in the member
    // names "access" and "accountId".
    for (const auto& key : prefs().keys())
        EXPECT_FALSE(prefs().getString(key).value_or(QString()).contains(u"\"acc\"")) << key.toStdString();

    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sampleAuth());
}

TEST_F(StoreTest, SaveAuthWithoutVaultStoresNoTokenAndDropsEarlierOnes) {
    // Stands for a token left from an earlier sign-in. If the save merely skipped slots it cannot
    // fill, this value would end up beside the new account's record.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kRefreshKey), QStringLiteral("older-sealed"));
    // Has to happen before the vault is used for the first time, since it keeps the master key
    // once it has it.
    secrets.setAvailable(false);
    runTask(store.saveAuth(sampleAuth()));
    const auto json = Json::parse(stored(PrefsZunoStore::kAuthKey).toStdString());
    EXPECT_EQ(json["access"], "");
    EXPECT_EQ(json["refresh"], "");
    EXPECT_FALSE(json.contains("resumeToken"));
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(PrefsZunoStore::kRefreshKey)));
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(PrefsZunoStore::kAccessKey)));
}

// Differs from sampleAuth() in both account and server, and its tokens end in -77, so a token from
// the wrong sign-in shows by its value.
SavedAuth otherAccountElsewhere() {
    SavedAuth auth = sampleAuth();
    auth.urls = {QStringLiteral("wss://other.example/ws")};
    auth.loginServer = QStringLiteral("wss://other.example/ws");
    auth.accountId = 77;
    auth.username = QStringLiteral("boris");
    auth.access = QStringLiteral("acc-77");
    auth.refresh = QStringLiteral("ref-77");
    auth.resumeToken = QStringLiteral("res-77");
    return auth;
}

// The snapshots below are lists in this order, and the loops that compare or restore them run to
// 3. A new slot needs those bounds changed too.
constexpr const char* kSlots[] = {PrefsZunoStore::kAccessKey, PrefsZunoStore::kRefreshKey, PrefsZunoStore::kResumeKey};

TEST_F(StoreTest, AnEarlierSignInsTokensNeverReachAnotherAccountsServer) {
    // The second sign-in's tokens do not seal: the first one's must not stay in their place.
    runTask(store.saveAuth(sampleAuth()));
    // This store has loaded nothing so far, and its save replaces the record and empties the
    // slots. After a load that could not open the tokens the same call changes nothing, as the
    // next test shows.
    runTask(locked.saveAuth(otherAccountElsewhere()));
    auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accountId, 77);
    EXPECT_EQ(loaded->access, u"");
    EXPECT_EQ(loaded->refresh, u"");
    EXPECT_EQ(loaded->resumeToken, u"");

    // Sealed tokens carried over from the first sign-in are refused: never read into the other's sign-in.
    runTask(store.saveAuth(sampleAuth()));
    QStringList first;
    for (const char* slot : kSlots)
        first.append(stored(slot));
    // Leaves the second account's record in place while the slots are refilled with the first
    // one's sealed texts. The vault key is the same for both, so only the bound account and server
    // (42 at a.example against 77 at other.example) can make the opening fail.
    runTask(store.saveAuth(otherAccountElsewhere()));
    for (int i = 0; i < 3; ++i)
        prefs().setString(QString::fromLatin1(kSlots[i]), first[i]);
    loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accountId, 77);
    EXPECT_EQ(loaded->access, u"");
    EXPECT_EQ(loaded->refresh, u"");
    EXPECT_EQ(loaded->resumeToken, u"");
    // Reported although the vault itself works: tokens that are present but do not open are
    // enough.
    EXPECT_TRUE(store.outOfReach());
}

TEST_F(StoreTest, ASecureStoreOutOfReachNeverCostsTheStoredSignIn) {
    runTask(store.saveAuth(sampleAuth()));
    const QString authText = stored(PrefsZunoStore::kAuthKey);
    QStringList sealed;
    for (const char* slot : kSlots)
        sealed.append(stored(slot));
    // Compares the record and the three slots with the snapshot taken above; the text passed in
    // names the step that changed something.
    const auto untouched = [&](const char* when) {
        EXPECT_EQ(stored(PrefsZunoStore::kAuthKey), authText) << when;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(stored(kSlots[i]), sealed[i]) << when << ": " << kSlots[i];
    };

    // Missing or locked (nothing answers), and another store (its own master key).
    core::MemorySecureStore otherSecrets;
    // Answers normally but creates a master key of its own, so the tokens fail to open for a
    // different reason than with the locked store, where there is no key at all.
    SecureVault otherVault(&otherSecrets);
    PrefsZunoStore other(otherVault);
    for (PrefsZunoStore* unreachable : {&locked, &other}) {
        // Both cases have to look alike to the caller: the account is known, the tokens are empty
        // and outOfReach() is set. The load must come before the save and the clear below, because
        // it is what makes them spare the stored sign-in.
        const auto loaded = runTask(unreachable->loadAuth());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->accountId, 42);
        EXPECT_EQ(loaded->access, u"");
        EXPECT_EQ(loaded->refresh, u"");
        EXPECT_TRUE(unreachable->outOfReach());
        untouched("after a load that could not open it");
    }

    // A sign-in of that start which cannot be sealed does not take its place, and
    // signing out of it leaves the kept one alone.
    runTask(locked.saveAuth(otherAccountElsewhere()));
    untouched("after a save that could not seal");
    // On a store that can open the stored sign-in, clearAuth() removes the record and the slots;
    // here they belong to a sign-in that this run could not read.
    locked.clearAuth();
    untouched("after signing out of the run's own session");

    // The next start that reaches the store opens it whole.
    PrefsZunoStore next(vault);
    EXPECT_EQ(runTask(next.loadAuth()), sampleAuth());
    EXPECT_FALSE(next.outOfReach());

    // A store that can seal does take a new sign-in's place.
    runTask(other.saveAuth(otherAccountElsewhere()));
    EXPECT_FALSE(other.outOfReach());
    const auto replaced = runTask(other.loadAuth());
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->accountId, 77);
    EXPECT_EQ(replaced->refresh, u"ref-77");
}

TEST_F(StoreTest, TokensOpenOnlyInTheirOwnSlot) {
    runTask(store.saveAuth(sampleAuth()));
    const QString access = stored(PrefsZunoStore::kAccessKey);
    // Swaps two sealed texts of the same account, server and vault key, leaving the slot name as
    // the only bound part that is wrong. The resume token was not moved and still opens, so a slot
    // that fails does not take the others with it.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAccessKey), stored(PrefsZunoStore::kRefreshKey));
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kRefreshKey), access);
    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->access, u"");
    EXPECT_EQ(loaded->refresh, u"");
    EXPECT_EQ(loaded->resumeToken, u"res");
}

TEST_F(StoreTest, TokensSealedTheOlderWayAreReadOnceThenBound) {
    // Builds by hand what the store would leave in the record: empty access and refresh, no
    // resumeToken.
    auto stripped = sampleAuth().toJson();
    stripped["access"] = "";
    stripped["refresh"] = "";
    stripped.erase("resumeToken");
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey), QString::fromStdString(stripped.dump()));
    // No "v2:" mark and no associated data: that is how a load tells these tokens from bound ones.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAccessKey), *runTask(vault.sealSecret(QStringLiteral("acc"))));
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kRefreshKey), *runTask(vault.sealSecret(QStringLiteral("ref"))));
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kResumeKey), *runTask(vault.sealSecret(QStringLiteral("res"))));

    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sampleAuth());
    // opened() insists on the mark and the binding, so it matches only if the load has sealed the
    // tokens again. The second load then takes the bound path and must give the same sign-in.
    EXPECT_EQ(opened(PrefsZunoStore::kAccessKey), QStringLiteral("acc"));
    EXPECT_EQ(opened(PrefsZunoStore::kRefreshKey), QStringLiteral("ref"));
    EXPECT_EQ(opened(PrefsZunoStore::kResumeKey), QStringLiteral("res"));
    EXPECT_EQ(runTask(store.loadAuth()), sampleAuth());
}

TEST_F(StoreTest, ClearTokensInStoredSignInAreSealedOnLoad) {
    // toJson() on its own writes the tokens in the clear; it is the store that strips them when it
    // saves.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QString::fromStdString(sampleAuth().toJson().dump()));
    // This load also writes: it seals the tokens into their slots and blanks them in the record.
    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->access, u"acc");
    EXPECT_EQ(loaded->refresh, u"ref");
    EXPECT_EQ(loaded->resumeToken, u"res");
    EXPECT_EQ(opened(PrefsZunoStore::kAccessKey), QStringLiteral("acc"));
    EXPECT_EQ(opened(PrefsZunoStore::kRefreshKey), QStringLiteral("ref"));
    EXPECT_EQ(opened(PrefsZunoStore::kResumeKey), QStringLiteral("res"));
    const auto json = Json::parse(stored(PrefsZunoStore::kAuthKey).toStdString());
    EXPECT_EQ(json["access"], "");
    EXPECT_EQ(json["refresh"], "");
    EXPECT_FALSE(json.contains("resumeToken"));
}

TEST_F(StoreTest, ClearTokensWithoutVaultLiveInMemoryOnly) {
    secrets.setAvailable(false);
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QString::fromStdString(sampleAuth().toJson().dump()));
    // With nothing to seal with, the load still hands the tokens to the caller but strips them
    // from the record. The returned value is then where they live, and a later load finds none.
    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->access, u"acc");
    EXPECT_EQ(loaded->resumeToken, u"res");
    const auto json = Json::parse(stored(PrefsZunoStore::kAuthKey).toStdString());
    EXPECT_EQ(json["access"], "");
    EXPECT_EQ(json["refresh"], "");
    EXPECT_FALSE(json.contains("resumeToken"));
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(PrefsZunoStore::kAccessKey)));
}

TEST_F(StoreTest, SealedTokenThatDoesNotOpenReadsAsNone) {
    runTask(store.saveAuth(sampleAuth()));
    // Valid text for a preference, but without the mark and not sealed by this vault. Only the
    // refresh token is lost; the access token in its own slot still loads.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kRefreshKey), QStringLiteral("bm90IHNlYWxlZA=="));
    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->refresh, u"");
    EXPECT_EQ(loaded->access, u"acc");
}

// Covers broken JSON, a member of the wrong type and a top-level array. The load answers null
// instead of throwing and leaves the text as it was, so a failed read destroys nothing.
TEST_F(StoreTest, UnreadableStoredSignInIsTreatedAsAbsentAndKept) {
    const QString rows[] = {
        QStringLiteral("{not json"),
        QStringLiteral(R"({"url":"u","access":"","refresh":"","accountId":"42","username":"","displayName":""})"),
        QStringLiteral("[1]"),
    };
    for (const auto& row : rows) {
        prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey), row);
        EXPECT_FALSE(runTask(store.loadAuth())) << row.toStdString();
        EXPECT_EQ(stored(PrefsZunoStore::kAuthKey), row);
    }
}

TEST_F(StoreTest, AnUnreadableStoredSignInIsNeverQuotedInTheLog) {
    testsupport::LogCapture log;
    const QString secret = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXRva2Vu.sig");
    // The text breaks off right after the token. Parse errors of nlohmann::json quote the last
    // piece of input they read, so logging the exception's message would put stored content into
    // the log.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QStringLiteral(R"({"access":")") + secret + QStringLiteral(R"(" broken)"));
    prefs().setStringList(PrefsZunoStore::_outboxKey(kAnna), {QStringLiteral(R"({"text":"private words" oops)")});
    EXPECT_FALSE(runTask(store.loadAuth()));
    EXPECT_TRUE(runTask(store.loadOutbox(kAnna)).empty());
    EXPECT_FALSE(log.all().contains(secret)) << log.all().toStdString();
    EXPECT_FALSE(log.all().contains(QStringLiteral("private words"))) << log.all().toStdString();
    // Proves that something was logged at all; with an empty log the two checks above would pass
    // without showing anything.
    EXPECT_TRUE(log.all().contains(QStringLiteral("treated as absent")));
}

TEST_F(StoreTest, ClearAuthRemovesSignInAndSealedTokens) {
    runTask(store.saveAuth(sampleAuth()));
    // Nothing here was out of reach, so the clear removes the record together with the three
    // slots.
    store.clearAuth();
    for (const char* key : {PrefsZunoStore::kAuthKey, PrefsZunoStore::kAccessKey, PrefsZunoStore::kRefreshKey,
                            PrefsZunoStore::kResumeKey})
        EXPECT_FALSE(prefs().contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(runTask(store.loadAuth()));
}

TEST_F(StoreTest, PerAccountKeys) {
    // Keys in use end in the scope's tag, made for an account at a server; the old ones end in the
    // bare account id and cannot tell two servers apart. A negative id keeps its sign.
    EXPECT_EQ(PrefsZunoStore::_cursorKey(kAnna), QStringLiteral("zuno.cursor.") + kAnna.tag());
    EXPECT_EQ(PrefsZunoStore::_outboxKey(kAnna), QStringLiteral("zuno.outbox.") + kAnna.tag());
    EXPECT_EQ(PrefsZunoStore::_failedKey(kBoris), QStringLiteral("zuno.failed.") + kBoris.tag());
    EXPECT_EQ(PrefsZunoStore::_dbKey(kAnna), QStringLiteral("zuno.dbkey.") + kAnna.tag());
    EXPECT_EQ(PrefsZunoStore::_oldCursorKey(42), u"zuno.cursor.42");
    EXPECT_EQ(PrefsZunoStore::_oldOutboxKey(42), u"zuno.outbox.42");
    EXPECT_EQ(PrefsZunoStore::_oldFailedKey(-3), u"zuno.failed.-3");
    EXPECT_EQ(PrefsZunoStore::_oldDbKey(42), u"zuno.dbkey.42");
    EXPECT_FALSE(store.loadCursor(kAnna));
    // Larger than 32 bits can hold (4294967295), so a cursor narrowed on its way in or out would
    // come back changed.
    store.saveCursor(kAnna, 9000000000);
    EXPECT_EQ(store.loadCursor(kAnna), 9000000000);
    // A missing database key reads as empty text, whereas a missing cursor reads as no value.
    EXPECT_EQ(store.loadDbKey(kAnna), u"");
    prefs().setString(PrefsZunoStore::_dbKey(kAnna), QStringLiteral("k"));
    EXPECT_EQ(store.loadDbKey(kAnna), u"k");
    store.wipeDbKey(kAnna);
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_dbKey(kAnna)));
}

// The creation time is fixed, so two calls with the same id give equal items and the expected
// values can be built afresh.
OutboxItem textItem(const QString& id) {
    OutboxItem item;
    item.clientMsgId = id;
    item.chatId = 5;
    item.text = QStringLiteral("hello");
    item.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::LocalTime);
    return item;
}

// Adds an attachment with its own content key, which the stored form must not reveal.
OutboxItem photoItem(const QString& id) {
    auto item = textItem(id);
    item.kind = v1::MESSAGE_KIND_PHOTO;
    v1::Attachment att;
    att.set_file_id("f1");
    att.set_key("S2V5S2V5S2V5S2V5S2V5S2V5S2V5S2V5S2V5S2V5S2U=");
    item.attachment = att;
    return item;
}

TEST_F(StoreTest, OutboxListsRoundTripInOrder) {
    runTask(store.saveOutbox(kAnna, {textItem("a"), textItem("b")}));
    runTask(store.saveFailed(kAnna, {textItem("c")}));
    const auto queued = runTask(store.loadOutbox(kAnna));
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0], textItem("a"));
    EXPECT_EQ(queued[1], textItem("b"));
    EXPECT_EQ(runTask(store.loadFailed(kAnna)).size(), 1u);
    // Same server, another account: the list must come back empty, not Anna's.
    EXPECT_TRUE(runTask(store.loadOutbox(StoreScope::of(7, kAnna.server))).empty());

    // An empty list is stored as an empty list; the key is not removed.
    runTask(store.saveOutbox(kAnna, {}));
    EXPECT_TRUE(prefs().contains(PrefsZunoStore::_outboxKey(kAnna)));
    EXPECT_EQ(prefs().getStringList(PrefsZunoStore::_outboxKey(kAnna)), QStringList());
}

TEST_F(StoreTest, EntriesAreStoredSealedAndOpenOnlyInTheirListAndAccount) {
    const auto item = photoItem("p");
    runTask(store.saveOutbox(kAnna, {item, textItem("t")}));
    const auto raw = rawList(PrefsZunoStore::_outboxKey(kAnna));
    ASSERT_EQ(raw.size(), 2);
    for (const auto& entry : raw) {
        EXPECT_TRUE(entry.startsWith(u"v2:")) << entry.toStdString();
        EXPECT_FALSE(entry.contains(QString::fromStdString(item.attachment->key())));
        EXPECT_FALSE(entry.contains(u"hello"));
        EXPECT_FALSE(entry.contains(u"clientMsgId"));
    }
    const auto back = runTask(store.loadOutbox(kAnna));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], item);
    EXPECT_EQ(back[1], textItem("t"));

    // Copies the sealed entries unchanged into Anna's failed list and into Boris's outbox. The
    // vault key fits in both places, so what keeps them shut is the list and the account they are
    // bound to. The loads give empty lists rather than an error.
    prefs().setStringList(PrefsZunoStore::_failedKey(kAnna), raw);
    prefs().setStringList(PrefsZunoStore::_outboxKey(kBoris), raw);
    EXPECT_TRUE(runTask(store.loadFailed(kAnna)).empty());
    EXPECT_TRUE(runTask(store.loadOutbox(kBoris)).empty());
}

TEST_F(StoreTest, ClearEntriesOfAnOlderVersionAreReadOnceThenSealed) {
    auto oldSealedKey = photoItem("p");
    // The entry itself is clear JSON, but its content key was sealed on its own and carries the
    // prefix "sealed:". The load has to open that key, since the expected item holds the plain
    // one.
    oldSealedKey.attachment->set_key(
        ("sealed:" + *runTask(vault.sealSecret(QString::fromStdString(photoItem("p").attachment->key())))).toStdString());
    const QStringList clear = {QString::fromStdString(textItem("a").toJson().dump()),
                               QString::fromStdString(oldSealedKey.toJson().dump()), QStringLiteral("{broken")};
    prefs().setStringList(PrefsZunoStore::_failedKey(kAnna), clear);

    const std::vector<OutboxItem> expected = {textItem("a"), photoItem("p")};
    EXPECT_EQ(runTask(store.loadFailed(kAnna)), expected);
    const auto raw = rawList(PrefsZunoStore::_failedKey(kAnna));
    ASSERT_EQ(raw.size(), 3); // the unreadable one is kept too, sealed
    for (const auto& entry : raw)
        EXPECT_TRUE(entry.startsWith(u"v2:")) << entry.toStdString();
    // This time the entries are read from their sealed form, and the content key must still be the
    // plain one. The broken entry is skipped again.
    EXPECT_EQ(runTask(store.loadFailed(kAnna)), expected);

    // Without the vault they are read and left as they are.
    prefs().setStringList(PrefsZunoStore::_outboxKey(kAnna), clear);
    EXPECT_EQ(runTask(locked.loadOutbox(kAnna)).size(), 1u); // the old sealed key does not open
    // Nothing can be sealed here, so the clear entries stay untouched and can still be converted
    // by a later load that has the vault.
    EXPECT_EQ(rawList(PrefsZunoStore::_outboxKey(kAnna)), clear);
}

TEST_F(StoreTest, BothListsAreWrittenInOneStep) {
    runTask(store.saveLists(kAnna, {textItem("q")}, {textItem("f")}));
    EXPECT_EQ(runTask(store.loadOutbox(kAnna)), std::vector<OutboxItem>{textItem("q")});
    EXPECT_EQ(runTask(store.loadFailed(kAnna)), std::vector<OutboxItem>{textItem("f")});

    // The empty outbox needs no sealing and could have been written by itself, which would drop
    // "q" while the failed list that should now hold it is refused. Everything must be sealed
    // before either list is written, so an item moving between lists is not lost.
    EXPECT_THROW(runTask(locked.saveLists(kAnna, {}, {textItem("q"), textItem("f")})), StateError);
    EXPECT_EQ(runTask(store.loadOutbox(kAnna)), std::vector<OutboxItem>{textItem("q")});
    EXPECT_EQ(runTask(store.loadFailed(kAnna)), std::vector<OutboxItem>{textItem("f")});
}

TEST_F(StoreTest, TheCursorIsWrittenAgainOnceTheDiskHasRoom) {
    ASSERT_TRUE(store.saveCursor(kAnna, 1));
    {
        // Lives only inside this block; the writes after it need the limit lifted. While it holds,
        // saveCursor reports the failure by returning false and saveOutbox by throwing.
        testsupport::FileSizeLimit full(8);
        EXPECT_FALSE(store.saveCursor(kAnna, 2));
        EXPECT_THROW(runTask(store.saveOutbox(kAnna, {textItem("a")})), StateError);
    }
    // A write that failed must not spoil later ones: neither the cursor nor the list may stay
    // stuck on the refused value.
    EXPECT_TRUE(store.saveCursor(kAnna, 3));
    EXPECT_EQ(store.loadCursor(kAnna), 3);
    runTask(store.saveOutbox(kAnna, {textItem("b")}));
    EXPECT_EQ(runTask(store.loadOutbox(kAnna)), std::vector<OutboxItem>{textItem("b")});
}

TEST_F(StoreTest, PlainStoredContentKeyIsUsedUnchanged) {
    const auto item = photoItem("p");
    // The content key has no "sealed:" prefix, so it is taken as it stands and not passed to the
    // vault for opening.
    prefs().setStringList(PrefsZunoStore::_failedKey(kAnna), {QString::fromStdString(item.toJson().dump())});
    const auto back = runTask(store.loadFailed(kAnna));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], item);
}

TEST_F(StoreTest, WithoutVaultTheWriteFailsLikeARefusedOne) {
    runTask(store.saveOutbox(kAnna, {textItem("keep")}));
    // Caught by hand because the message is checked as well: to the caller, a list that cannot be
    // sealed is one that could not be persisted.
    try {
        runTask(locked.saveOutbox(kAnna, {textItem("a"), photoItem("p")}));
        FAIL() << "expected a refused write";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), u"Could not persist the outbox");
    }
    // Text alone is never written in the clear either.
    EXPECT_THROW(runTask(locked.saveOutbox(kAnna, {textItem("b")})), StateError);
    // The refused writes leave the earlier list whole, not emptied or cut short.
    const auto still = runTask(store.loadOutbox(kAnna));
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].clientMsgId, u"keep");
}

TEST_F(StoreTest, ListsReadWithoutTheVaultSayWhetherAnythingWasMissed) {
    // readWhole speaks of entries that were missed, not of the vault: with nothing stored it is
    // true even though the vault cannot open anything.
    EXPECT_TRUE(runTask(locked.loadLists(kAnna)).readWhole) << "nothing stored, nothing missed";
    runTask(store.saveFailed(kAnna, {textItem("f")}));
    const StoredOutbox without = runTask(locked.loadLists(kAnna));
    EXPECT_TRUE(without.queued.empty());
    EXPECT_TRUE(without.failed.empty());
    // Both lists are empty here as well, so this flag is what tells entries that could not be
    // opened from entries that do not exist.
    EXPECT_FALSE(without.readWhole);
    const StoredOutbox with = runTask(store.loadLists(kAnna));
    ASSERT_EQ(with.failed.size(), 1u);
    EXPECT_EQ(with.failed[0].clientMsgId, u"f");
    EXPECT_TRUE(with.readWhole);
}

TEST_F(StoreTest, RefusedOutboxWriteFails) {
    // /dev/null is no directory, so no file can be created below it and each attempt to write
    // fails.
    core::Preferences broken(QStringLiteral("/dev/null/cannot/prefs.ini"));
    core::Preferences::setInstance(&broken);
    EXPECT_THROW(runTask(store.saveOutbox(kAnna, {textItem("a")})), StateError);
    // The same failure is fatal for the outbox and tolerated for the failed list.
    EXPECT_NO_THROW(runTask(store.saveFailed(kAnna, {textItem("a")})));
    // Has to run before the test returns: broken is a local, and the current instance would
    // otherwise point to a destroyed object.
    core::Preferences::setInstance(&prefs());
}

TEST_F(StoreTest, UnreadableOutboxEntriesAreSkipped) {
    // The bad entries fail in three ways: broken JSON, an object that lacks members, and valid
    // JSON that is not an object. The good ones around them keep their order.
    prefs().setStringList(PrefsZunoStore::_outboxKey(kAnna),
                          {QString::fromStdString(textItem("a").toJson().dump()), QStringLiteral("{broken"),
                           QStringLiteral(R"({"clientMsgId":"x"})"), QStringLiteral("17"),
                           QString::fromStdString(textItem("b").toJson().dump())});
    const auto items = runTask(store.loadOutbox(kAnna));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].clientMsgId, u"a");
    EXPECT_EQ(items[1].clientMsgId, u"b");
}

TEST_F(StoreTest, DevServerOverride) {
    EXPECT_FALSE(DevServerOverride::load());
    // Saving trims the text first, so a value of blanks alone counts as empty and removes the key,
    // just as a null value does.
    DevServerOverride::save(QStringLiteral("  wss://dev.example/ws \n"));
    EXPECT_EQ(stored(DevServerOverride::kKey), u"wss://dev.example/ws");
    EXPECT_EQ(DevServerOverride::load(), QStringLiteral("wss://dev.example/ws"));
    DevServerOverride::save(QStringLiteral("   "));
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(DevServerOverride::kKey)));
    // Puts a value back first, so that the null save has something to remove.
    DevServerOverride::save(QStringLiteral("x"));
    DevServerOverride::save(std::nullopt);
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(DevServerOverride::kKey)));
    // An empty value written past save() must read as no override too, not as an empty address.
    prefs().setString(QString::fromLatin1(DevServerOverride::kKey), QString());
    EXPECT_FALSE(DevServerOverride::load());
}

TEST_F(StoreTest, AuthDraftNeverStoresPasswords) {
    auto& draft = AuthDraft::I();
    draft.registerEmail = QStringLiteral("a@b.c");
    draft.registerNickname = QStringLiteral("nick");
    // Both passwords contain "secret" and none of the other fields do, so the scan below can look
    // for that one word.
    draft.registerPassword = QStringLiteral("secret-one");
    draft.loginIdentifier = QStringLiteral("anna");
    draft.loginPassword = QStringLiteral("secret-two");
    draft.persistNonSecrets();
    EXPECT_EQ(stored(AuthDraft::kRegisterEmailKey), u"a@b.c");
    EXPECT_EQ(stored(AuthDraft::kRegisterNicknameKey), u"nick");
    EXPECT_EQ(stored(AuthDraft::kLoginIdentifierKey), u"anna");
    // Goes through all keys instead of the known ones, so a password stored under an unexpected
    // name is found as well.
    for (const auto& key : prefs().keys()) {
        const QString value = prefs().getString(key).value_or(QString());
        EXPECT_FALSE(value.contains(u"secret")) << key.toStdString();
    }

    // Empties the field in memory only; the load has to bring it back from the preferences.
    draft.registerEmail.clear();
    draft.load();
    EXPECT_EQ(draft.registerEmail, u"a@b.c");
    EXPECT_EQ(draft.loginPassword, u"secret-two"); // load leaves passwords alone

    // Clears the fields in memory, passwords included, as well as the stored login identifier.
    draft.clear();
    EXPECT_TRUE(draft.loginPassword.isEmpty());
    EXPECT_TRUE(draft.registerPassword.isEmpty());
    EXPECT_TRUE(draft.loginIdentifier.isEmpty());
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(AuthDraft::kLoginIdentifierKey)));
}

} // namespace
} // namespace zuno
