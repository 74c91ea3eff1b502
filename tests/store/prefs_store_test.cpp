#include "core/secure_store.h"
#include "core/errors.h"
#include "store/auth_draft.h"
#include "store/dev_server.h"
#include "store/secure_vault.h"
#include "store/prefs_store.h"

#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;
using Json = nlohmann::ordered_json;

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

class StoreTest : public ::testing::Test {
protected:
    StoreTest() : vault(&secrets), store(vault) {}

    core::Preferences& prefs() { return scoped.prefs(); }
    QString stored(const char* key) { return prefs().getString(QString::fromLatin1(key)).value_or(QStringLiteral("<none>")); }
    std::optional<QString> opened(const char* key) {
        auto sealed = prefs().getString(QString::fromLatin1(key));
        if (!sealed)
            return std::nullopt;
        return runTask(vault.openSecret(*sealed));
    }

    testsupport::ScopedPreferences scoped;
    core::MemorySecureStore secrets;
    SecureVault vault;
    PrefsZunoStore store;
};

TEST(SavedAuthJson, FullSignInInFixedOrder) {
    EXPECT_EQ(sampleAuth().toJson().dump(),
              R"({"url":"wss://a.example/ws","urls":["wss://a.example/ws","wss://b.example/ws"],)"
              R"("loginServer":"wss://a.example/ws","serverEpoch":"e7","access":"acc","refresh":"ref",)"
              R"("accountId":42,"username":"anna","displayName":"Анна","resumeToken":"res","sessionId":"s1"})");
}

TEST(SavedAuthJson, EmptyOptionalMembersAreLeftOut) {
    SavedAuth auth;
    auth.accountId = 7;
    EXPECT_EQ(auth.toJson().dump(),
              R"({"url":"","urls":[],"access":"","refresh":"","accountId":7,"username":"","displayName":""})");
}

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
    EXPECT_EQ(stored(PrefsZunoStore::kAuthKey),
              R"({"url":"wss://a.example/ws","urls":["wss://a.example/ws","wss://b.example/ws"],)"
              R"("loginServer":"wss://a.example/ws","serverEpoch":"e7","access":"","refresh":"",)"
              R"("accountId":42,"username":"anna","displayName":"Анна","sessionId":"s1"})");
    EXPECT_EQ(opened(PrefsZunoStore::kAccessKey), QStringLiteral("acc"));
    EXPECT_EQ(opened(PrefsZunoStore::kRefreshKey), QStringLiteral("ref"));
    EXPECT_EQ(opened(PrefsZunoStore::kResumeKey), QStringLiteral("res"));
    for (const auto& key : prefs().keys())
        EXPECT_FALSE(prefs().getString(key).value_or(QString()).contains(u"\"acc\"")) << key.toStdString();

    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sampleAuth());
}

TEST_F(StoreTest, SaveAuthWithoutVaultStoresNoTokenAndLeavesSealedKeys) {
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kRefreshKey), QStringLiteral("older-sealed"));
    secrets.setAvailable(false);
    runTask(store.saveAuth(sampleAuth()));
    const auto json = Json::parse(stored(PrefsZunoStore::kAuthKey).toStdString());
    EXPECT_EQ(json["access"], "");
    EXPECT_EQ(json["refresh"], "");
    EXPECT_FALSE(json.contains("resumeToken"));
    EXPECT_EQ(stored(PrefsZunoStore::kRefreshKey), QStringLiteral("older-sealed"));
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(PrefsZunoStore::kAccessKey)));
}

TEST_F(StoreTest, ClearTokensInStoredSignInAreSealedOnLoad) {
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QString::fromStdString(sampleAuth().toJson().dump()));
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
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kRefreshKey), QStringLiteral("bm90IHNlYWxlZA=="));
    const auto loaded = runTask(store.loadAuth());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->refresh, u"");
    EXPECT_EQ(loaded->access, u"acc");
}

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
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QStringLiteral(R"({"access":")") + secret + QStringLiteral(R"(" broken)"));
    prefs().setStringList(QStringLiteral("zuno.outbox.42"), {QStringLiteral(R"({"text":"private words" oops)")});
    EXPECT_FALSE(runTask(store.loadAuth()));
    EXPECT_TRUE(runTask(store.loadOutbox(42)).empty());
    EXPECT_FALSE(log.all().contains(secret)) << log.all().toStdString();
    EXPECT_FALSE(log.all().contains(QStringLiteral("private words"))) << log.all().toStdString();
    EXPECT_TRUE(log.all().contains(QStringLiteral("treated as absent")));
}

TEST_F(StoreTest, ClearAuthRemovesSignInAndSealedTokens) {
    runTask(store.saveAuth(sampleAuth()));
    store.clearAuth();
    for (const char* key : {PrefsZunoStore::kAuthKey, PrefsZunoStore::kAccessKey, PrefsZunoStore::kRefreshKey,
                            PrefsZunoStore::kResumeKey})
        EXPECT_FALSE(prefs().contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(runTask(store.loadAuth()));
}

TEST_F(StoreTest, PerAccountKeys) {
    EXPECT_EQ(PrefsZunoStore::_cursorKey(42), u"zuno.cursor.42");
    EXPECT_EQ(PrefsZunoStore::_outboxKey(42), u"zuno.outbox.42");
    EXPECT_EQ(PrefsZunoStore::_failedKey(-3), u"zuno.failed.-3");
    EXPECT_EQ(PrefsZunoStore::_dbKey(42), u"zuno.dbkey.42");
    EXPECT_FALSE(store.loadCursor(42));
    store.saveCursor(42, 9000000000);
    EXPECT_EQ(store.loadCursor(42), 9000000000);
    EXPECT_EQ(store.loadDbKey(42), u"");
    prefs().setString(QStringLiteral("zuno.dbkey.42"), QStringLiteral("k"));
    EXPECT_EQ(store.loadDbKey(42), u"k");
    store.wipeDbKey(42);
    EXPECT_FALSE(prefs().contains(QStringLiteral("zuno.dbkey.42")));
}

OutboxItem textItem(const QString& id) {
    OutboxItem item;
    item.clientMsgId = id;
    item.chatId = 5;
    item.text = QStringLiteral("hello");
    item.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::LocalTime);
    return item;
}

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
    runTask(store.saveOutbox(42, {textItem("a"), textItem("b")}));
    runTask(store.saveFailed(42, {textItem("c")}));
    const auto queued = runTask(store.loadOutbox(42));
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0], textItem("a"));
    EXPECT_EQ(queued[1], textItem("b"));
    EXPECT_EQ(runTask(store.loadFailed(42)).size(), 1u);
    EXPECT_TRUE(runTask(store.loadOutbox(7)).empty());

    runTask(store.saveOutbox(42, {}));
    EXPECT_TRUE(prefs().contains(QStringLiteral("zuno.outbox.42")));
    EXPECT_EQ(prefs().getStringList(QStringLiteral("zuno.outbox.42")), QStringList());
}

TEST_F(StoreTest, ContentKeysAreStoredSealed) {
    const auto item = photoItem("p");
    runTask(store.saveOutbox(42, {item}));
    const auto raw = prefs().getStringList(QStringLiteral("zuno.outbox.42")).value();
    ASSERT_EQ(raw.size(), 1);
    EXPECT_FALSE(raw[0].contains(QString::fromStdString(item.attachment->key())));
    EXPECT_TRUE(raw[0].contains(u"\"key\":\"sealed:"));
    const auto back = runTask(store.loadOutbox(42));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], item);
}

TEST_F(StoreTest, PlainStoredContentKeyIsUsedUnchanged) {
    const auto item = photoItem("p");
    prefs().setStringList(QStringLiteral("zuno.failed.42"), {QString::fromStdString(item.toJson().dump())});
    const auto back = runTask(store.loadFailed(42));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], item);
}

TEST_F(StoreTest, ContentKeyWithoutVaultFailsTheWriteLikeARefusedOne) {
    runTask(store.saveOutbox(42, {textItem("keep")}));
    secrets.setAvailable(false);
    try {
        runTask(store.saveOutbox(42, {textItem("a"), photoItem("p")}));
        FAIL() << "expected a refused write";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), u"Could not persist the outbox");
    }
    const auto still = runTask(store.loadOutbox(42));
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].clientMsgId, u"keep");
    // Items without a content key need no vault.
    runTask(store.saveOutbox(42, {textItem("b")}));
}

TEST_F(StoreTest, RefusedOutboxWriteFails) {
    core::Preferences broken(QStringLiteral("/dev/null/cannot/prefs.ini"));
    core::Preferences::setInstance(&broken);
    EXPECT_THROW(runTask(store.saveOutbox(42, {textItem("a")})), StateError);
    EXPECT_NO_THROW(runTask(store.saveFailed(42, {textItem("a")})));
    core::Preferences::setInstance(&prefs());
}

TEST_F(StoreTest, UnreadableOutboxEntriesAreSkipped) {
    prefs().setStringList(QStringLiteral("zuno.outbox.42"),
                          {QString::fromStdString(textItem("a").toJson().dump()), QStringLiteral("{broken"),
                           QStringLiteral(R"({"clientMsgId":"x"})"), QStringLiteral("17"),
                           QString::fromStdString(textItem("b").toJson().dump())});
    const auto items = runTask(store.loadOutbox(42));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].clientMsgId, u"a");
    EXPECT_EQ(items[1].clientMsgId, u"b");
}

TEST_F(StoreTest, DevServerOverride) {
    EXPECT_FALSE(DevServerOverride::load());
    DevServerOverride::save(QStringLiteral("  wss://dev.example/ws \n"));
    EXPECT_EQ(stored(DevServerOverride::kKey), u"wss://dev.example/ws");
    EXPECT_EQ(DevServerOverride::load(), QStringLiteral("wss://dev.example/ws"));
    DevServerOverride::save(QStringLiteral("   "));
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(DevServerOverride::kKey)));
    DevServerOverride::save(QStringLiteral("x"));
    DevServerOverride::save(std::nullopt);
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(DevServerOverride::kKey)));
    prefs().setString(QString::fromLatin1(DevServerOverride::kKey), QString());
    EXPECT_FALSE(DevServerOverride::load());
}

TEST_F(StoreTest, AuthDraftNeverStoresPasswords) {
    auto& draft = AuthDraft::I();
    draft.registerEmail = QStringLiteral("a@b.c");
    draft.registerNickname = QStringLiteral("nick");
    draft.registerPassword = QStringLiteral("secret-one");
    draft.loginIdentifier = QStringLiteral("anna");
    draft.loginPassword = QStringLiteral("secret-two");
    draft.persistNonSecrets();
    EXPECT_EQ(stored(AuthDraft::kRegisterEmailKey), u"a@b.c");
    EXPECT_EQ(stored(AuthDraft::kRegisterNicknameKey), u"nick");
    EXPECT_EQ(stored(AuthDraft::kLoginIdentifierKey), u"anna");
    for (const auto& key : prefs().keys()) {
        const QString value = prefs().getString(key).value_or(QString());
        EXPECT_FALSE(value.contains(u"secret")) << key.toStdString();
    }

    draft.registerEmail.clear();
    draft.load();
    EXPECT_EQ(draft.registerEmail, u"a@b.c");
    EXPECT_EQ(draft.loginPassword, u"secret-two"); // load leaves passwords alone

    draft.clear();
    EXPECT_TRUE(draft.loginPassword.isEmpty());
    EXPECT_TRUE(draft.registerPassword.isEmpty());
    EXPECT_TRUE(draft.loginIdentifier.isEmpty());
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(AuthDraft::kLoginIdentifierKey)));
}

} // namespace
} // namespace zuno
