/*
 * Checks that queued and failed messages, cursor, database key and media-abort records are stored
 * per account and server, and how data keyed by account id alone moves into that form. The fixture
 * writes the old keys by hand, stores a sign-in, asks the store to adopt the old data and reads
 * the result back through the store. Adoption depends on the stored sign-in, so that has to be
 * written first. A second store shares the same preferences but has a vault whose secrets are
 * unavailable, for moves that can't be completed.
 */
#include "core/preferences.h"
#include "core/secure_store.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;

const QString kServerA = QStringLiteral("wss://a.example/ws");
const QString kServerB = QStringLiteral("wss://b.example/ws");
// The same id is used at both servers: only the server part can keep their data apart.
constexpr qint64 kId = 1001;

// The creation time is fixed, so two calls with the same arguments describe the same message, as
// the half-finished move needs.
OutboxItem item(const char* id, const char* text) {
    OutboxItem item;
    item.clientMsgId = QString::fromLatin1(id);
    item.chatId = 1;
    item.text = QString::fromUtf8(text);
    item.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::LocalTime);
    return item;
}

// Keeps order and repeats, so a comparison also catches an entry that was stored twice.
QStringList ids(const std::vector<OutboxItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out.append(i.clientMsgId);
    return out;
}

class OldLayoutTest : public ::testing::Test {
protected:
    // Each vault keeps a pointer to its secrets and each store builds on its vault, so the members
    // below have to stay declared in that order.
    OldLayoutTest() : vault(&secrets), store(vault), lockedVault(&lockedSecrets), locked(lockedVault) {
        lockedSecrets.setAvailable(false);
    }

    // The preferences in use: a row's own fresh ones, else the fixture's.
    core::Preferences& prefs() { return core::Preferences::I(); }

    // What an older version left for account `id`: everything keyed by the id alone,
    // the queued entry sealed bound to its list's key, the failed one still clear.
    void seedOldLayout(qint64 id) {
        const QString queuedKey = PrefsZunoStore::_oldOutboxKey(id);
        // The key's name is sealed in with the text, so the entry opens only under the old key.
        // Moving it means opening and sealing it again; copying the string would not do.
        const QString sealed =
            *runTask(vault.sealSecret(QString::fromStdString(item("q1", "meant for A").toJson().dump()), queuedKey.toUtf8()));
        prefs().setStringList(queuedKey, {QStringLiteral("v2:") + sealed});
        prefs().setStringList(PrefsZunoStore::_oldFailedKey(id),
                              {QString::fromStdString(item("f1", "failed at A").toJson().dump())});
        prefs().setInt(PrefsZunoStore::_oldCursorKey(id), 77);
        prefs().setString(PrefsZunoStore::_oldDbKey(id), QStringLiteral("old-db-key"));
        // Abort records have no list: each has a key of its own, the prefix followed by the
        // message id.
        prefs().setString(PrefsZunoStore::_oldMediaAbortPrefix(id) + QStringLiteral("cm1"), QStringLiteral("record"));
    }
    // The old keys and their values, to tell whether anything touched them.
    std::map<QString, QString> oldKeys() {
        std::map<QString, QString> out;
        for (const QString& key : prefs().keys()) {
            if (key.startsWith(u"zuno.outbox.") || key.startsWith(u"zuno.failed.") || key.startsWith(u"zuno.cursor.") ||
                key.startsWith(u"zuno.dbkey.") || key.startsWith(u"mediaAbort.")) {
                // Lists are joined into one string so that all values can be compared in a single
                // map. Anything else is read as a string, or as empty if that yields nothing.
                const auto list = prefs().getStringList(key);
                out[key] = list ? list->join(u'\n') : prefs().getString(key).value_or(QString());
            }
        }
        return out;
    }
    void storeSignIn(qint64 id, const QString& server) {
        SavedAuth auth;
        auth.urls = {server};
        auth.loginServer = server;
        auth.accountId = id;
        auth.username = QStringLiteral("anna");
        auth.displayName = QStringLiteral("Anna");
        runTask(store.saveAuth(auth)); // no server epoch: nothing here leans on one
    }
    // Whether `scope` holds what seedOldLayout() left.
    void expectHolds(const StoreScope& scope, bool holds) {
        EXPECT_EQ(ids(runTask(store.loadOutbox(scope))), holds ? QStringList{"q1"} : QStringList());
        EXPECT_EQ(ids(runTask(store.loadFailed(scope))), holds ? QStringList{"f1"} : QStringList());
        EXPECT_EQ(store.loadCursor(scope), holds ? std::optional<qint64>(77) : std::nullopt);
        EXPECT_EQ(store.loadDbKey(scope), holds ? QStringLiteral("old-db-key") : QString());
        const std::map<QString, QString> aborts = store.loadMediaAborts(scope);
        const std::map<QString, QString> expected =
            holds ? std::map<QString, QString>{{QStringLiteral("cm1"), QStringLiteral("record")}} : std::map<QString, QString>{};
        EXPECT_EQ(aborts, expected);
    }

    testsupport::ScopedPreferences scoped;
    core::MemorySecureStore secrets;
    SecureVault vault;
    PrefsZunoStore store;
    core::MemorySecureStore lockedSecrets;
    SecureVault lockedVault;
    PrefsZunoStore locked;
};

TEST_F(OldLayoutTest, TheSameIdAtTwoServersSharesNothing) {
    const auto atA = StoreScope::of(kId, kServerA);
    const auto atB = StoreScope::of(kId, kServerB);
    runTask(store.saveLists(atA, {item("q1", "meant for A")}, {item("f1", "failed at A")}));
    store.saveCursor(atA, 77);
    store.saveMediaAbort(atA, QStringLiteral("cm1"), QStringLiteral("record"));
    prefs().setString(PrefsZunoStore::_dbKey(atA), QStringLiteral("old-db-key"));
    expectHolds(atA, true);
    expectHolds(atB, false);

    // Entries copied over to the other server's lists do not open there.
    prefs().setStringList(PrefsZunoStore::_outboxKey(atB), *prefs().getStringList(PrefsZunoStore::_outboxKey(atA)));
    // The copied entry is sealed to server A's list. Loading it here drops it and returns an empty
    // list, with no error raised.
    EXPECT_TRUE(runTask(store.loadOutbox(atB)).empty());
}

TEST_F(OldLayoutTest, OnlyTheStoredSignInsAccountAtItsServerTakesOverTheOldLayout) {
    struct Case {
        const char* name;
        std::optional<std::pair<qint64, QString>> storedSignIn; // when this version first looks
        StoreScope signingIn;
        bool adopted;
    };
    // The second row differs in letter case, in the default port 443 and in a trailing slash. All
    // three must be evened out before servers are compared, or a user would lose the queue over
    // spelling.
    const Case cases[] = {
        {"the same account at the same server", std::pair{kId, kServerA}, StoreScope::of(kId, kServerA), true},
        {"the same server spelled otherwise", std::pair{kId, QStringLiteral("WSS://A.example:443/ws/")},
         StoreScope::of(kId, kServerA), true},
        {"the same id at another server", std::pair{kId, kServerA}, StoreScope::of(kId, kServerB), false},
        {"another account at the server", std::pair{kId + 1, kServerA}, StoreScope::of(kId, kServerA), false},
        {"no stored sign-in", std::nullopt, StoreScope::of(kId, kServerA), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the fixture's place as the preferences in use until the row ends; prefs() follows,
        // as it asks for the current instance each time.
        testsupport::ScopedPreferences fresh; // each row starts as a first run of this version
        seedOldLayout(kId);
        if (c.storedSignIn)
            storeSignIn(c.storedSignIn->first, c.storedSignIn->second);
        // Taken after the sign-in is stored and right before the adoption, so a difference later
        // can only come from adopting.
        const auto before = oldKeys();

        runTask(store.adoptOldLayout(c.signingIn));
        expectHolds(c.signingIn, c.adopted);
        if (c.adopted) {
            // All five kinds of old key must go after a successful move, or a later start would
            // find them again.
            for (const QString& key : {PrefsZunoStore::_oldOutboxKey(kId), PrefsZunoStore::_oldFailedKey(kId),
                                       PrefsZunoStore::_oldCursorKey(kId), PrefsZunoStore::_oldDbKey(kId),
                                       PrefsZunoStore::_oldMediaAbortPrefix(kId) + QStringLiteral("cm1")})
                EXPECT_FALSE(prefs().contains(key)) << key.toStdString();
        } else {
            EXPECT_EQ(oldKeys(), before) << "left exactly as they were";
        }

        // Once this sign-in is the stored one, it still cannot claim another's data.
        storeSignIn(c.signingIn.accountId, c.signingIn.server);
        // The stored sign-in now matches in every row, yet the refused ones stay refused: the
        // first look has settled the matter. For the adopted row this second run must neither lose
        // nor double anything.
        runTask(store.adoptOldLayout(c.signingIn));
        expectHolds(c.signingIn, c.adopted);
        if (!c.adopted)
            EXPECT_EQ(oldKeys(), before);
    }
}

TEST_F(OldLayoutTest, AMoveStoppedHalfWayIsFinishedWithoutLosingOrDoublingAnything) {
    const auto atA = StoreScope::of(kId, kServerA);
    seedOldLayout(kId);
    storeSignIn(kId, kServerA);
    // A crash after the new keys were written and before the old ones went.
    runTask(store.saveLists(atA, {item("q1", "meant for A")}, {item("f1", "failed at A")}));
    // Only the lists and the cursor have reached their new keys; the database key and the abort
    // record exist solely in the old layout. The next run has to accept what is there and still
    // bring over the rest.
    store.saveCursor(atA, 77);
    runTask(store.adoptOldLayout(atA));
    // The id lists must equal exactly one entry each, so merging old and new without spotting the
    // duplicate would fail here.
    expectHolds(atA, true);
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_oldOutboxKey(kId)));
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_oldCursorKey(kId)));
}

TEST_F(OldLayoutTest, ListsTheVaultCannotResealNowWaitForALaterStart) {
    const auto atA = StoreScope::of(kId, kServerA);
    seedOldLayout(kId);
    storeSignIn(kId, kServerA);
    // The sealed strings themselves are kept for comparison, to show that the failed attempt did
    // not rewrite them.
    const QStringList oldQueued = *prefs().getStringList(PrefsZunoStore::_oldOutboxKey(kId));

    // This store sees the same preferences but can't open the queued entry. Dropping it, or moving
    // it unopened, would lose the message for good.
    runTask(locked.adoptOldLayout(atA));
    EXPECT_EQ(prefs().getStringList(PrefsZunoStore::_oldOutboxKey(kId)), oldQueued);
    // Not even an empty list may appear under the new key.
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_outboxKey(atA)));

    // The failed attempt must not count as the final word: with a working vault the same call now
    // completes the move.
    runTask(store.adoptOldLayout(atA));
    expectHolds(atA, true);
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_oldOutboxKey(kId)));
}

} // namespace
} // namespace zuno
