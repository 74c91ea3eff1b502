/*
 * Starts a session whose stored cursor already equals the server's last update, so the catch-up
 * has no updates to bring, and checks that the loop still corrects the chat list and fetches
 * previews. The local database and the preferences are written first, the sign-in is stored last,
 * and the restored session then works against the loopback service. The order is judged from the
 * requests the service received.
 */
#include "session_loop_peer.h"

#include "store/prefs_store.h"

#include <algorithm>

namespace zuno::looptest {
namespace {

using B = v1::Envelope;

// One pass of the loop, after its catch-up: the listing, then the previews.
class SessionReconcileLoopTest : public LoopFixture {};

TEST_F(SessionReconcileLoopTest, AfterTheCatchUpTheListingReconcilesAndThePreviewsFollow) {
    const qint64 anna = addAnna();
    const qint64 bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"),
                                           QString::fromLatin1(kPassword), QStringLiteral("Bob")});
    const qint64 team = service.addChat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Team"));
    service.postMessage(team, bob, QStringLiteral("one"));
    service.postMessage(team, bob, QStringLiteral("two"));
    // Taken after both posts, so a session starting from this cursor has already passed "one" and
    // "two". The preview of "two" therefore has to come from a separate request.
    const qint64 caughtUp = service.lastUpdateId(anna);
    {
        // A chat the server no longer lists, and a cursor past everything that happened.
        const QString key = *runTask(vault.dbKeyFor(StoreScope::of(anna, url())));
        auto db = runTask(LocalDb::open(runTask(localDbFileName(StoreScope::of(anna, url()))), key));
        v1::Chat gone;
        gone.set_id(5);
        gone.set_type(v1::CHAT_TYPE_GROUP);
        gone.set_title("Gone");
        db->upsertChat(gone);
        db->saveCursor(caughtUp);
        // The same epoch goes into the database and the sign-in, so both stored copies agree with
        // the running service.
        db->saveServerEpoch(service.serverEpoch());
    }
    PrefsZunoStore prefsStore(vault);
    ASSERT_TRUE(prefsStore.saveCursor(StoreScope::of(anna, url()), caughtUp));
    auto auth = storedSignIn(anna, {url()});
    auth.serverEpoch = service.serverEpoch();
    store(auth);

    auto& s = newSession();
    runTask(s.restore());
    ASSERT_TRUE(waitForOnline());
    // Three conditions at once: the team chat came in, stored chat 5 went out, and nothing else is
    // listed.
    ASSERT_TRUE(waitUntil([&] { return s.chatOf(team) && !s.chatOf(5) && s.chatsList().size() == 1; }));
    const auto& previews = s._private().model().tailPreviews;
    ASSERT_TRUE(waitUntil([&] { return previews.contains(team); }));
    EXPECT_EQ(previews.at(team).text(), "two");
    const auto r = requests();
    // Index of the first request of a kind. A kind that was not sent gives r.size(), which is less
    // than no other index, so a missing left-hand request fails the comparison.
    const auto at = [&](B::BodyCase kind) { return std::find(r.begin(), r.end(), kind) - r.begin(); };
    EXPECT_LT(at(B::kSync), at(B::kListChats));
    EXPECT_LT(at(B::kListChats), at(B::kGetMessages));
    EXPECT_FALSE(s.cachedMessage(team, 2)) << "a preview is not a loaded message";
    // Read back from the database: dropping chat 5 from memory alone would bring it back at the
    // next start.
    EXPECT_FALSE(s.localDb()->load().chats.contains(5));
}

} // namespace
} // namespace zuno::looptest
