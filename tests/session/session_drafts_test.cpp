// The session's composer drafts: two devices of one account editing one chat's
// draft against one development server converge; the store is bound to the
// account's database, so a draft outlives a restart; and it goes with the
// account at logout.
#include "session_loop_peer.h"

#include "session/messages/composer_drafts.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace zuno::looptest {
namespace {

v1::ComposerDraft draft(const char* text) {
    v1::ComposerDraft d;
    d.set_text(text);
    return d;
}

QString textOf(const ComposerDraftState& s) {
    return s.draft ? QString::fromStdString(s.draft->text()) : QStringLiteral("<none>");
}

class SessionDraftsTest : public LoopFixture {
protected:
    SessionDraftsTest() {
        anna = addAnna();
        bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"),
                                  QString::fromLatin1(kPassword), QStringLiteral("Bob")});
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
    }
    // The laptop goes first; the fixture then waits for every connection to close.
    ~SessionDraftsTest() override {
        if (laptop)
            laptop->dispose();
        laptop.reset();
    }
    ZunoSession& signIn(ZunoSession& s) {
        runTask(s.authenticate(QStringLiteral("anna@example.com"), QString::fromLatin1(kPassword), url()));
        EXPECT_TRUE(waitUntil([&] { return Peer::settled(s); }, 5s));
        return s;
    }
    // Anna's second device: its own session with its own files.
    ZunoSession& signInLaptop() {
        laptopHome = std::make_unique<ScopedHome>();
        laptop = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        Peer::setRandom(*laptop, 0.0);
        return signIn(*laptop);
    }
    bool idle(ZunoSession& s) {
        auto& d = s.composerDrafts();
        return !d.syncing(chat) && !d.hasPendingSync(chat);
    }

    qint64 anna = 0, bob = 0, chat = 0;
    std::unique_ptr<ScopedHome> laptopHome;
    std::unique_ptr<ZunoSession> laptop;
};

TEST_F(SessionDraftsTest, TwoDevicesEditingOneDraftEndWithTheSameOne) {
    auto& phone = signIn(newSession());
    auto& other = signInLaptop();
    phone.markChatOpen(chat);
    other.markChatOpen(chat);
    ASSERT_TRUE(waitUntil([&] { return idle(phone) && idle(other); }));

    phone.composerDrafts().change(chat, draft("from the phone"));
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return service.draft(anna, chat).version() == 1 && idle(phone); }));
    clock->advance(15'000); // the laptop's refresh of the open chat
    ASSERT_TRUE(waitUntil([&] { return textOf(other.composerDrafts().state(chat)) == "from the phone"; }));
    EXPECT_EQ(other.composerDrafts().state(chat).version, 1);

    // Both edit before either hears of the other: one write wins, the other conflicts,
    // keeps its text and writes it again on top; the next refresh brings the winner back.
    phone.composerDrafts().change(chat, draft("phone edit"));
    other.composerDrafts().change(chat, draft("laptop edit"));
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] {
        return !phone.composerDrafts().syncing(chat) && !other.composerDrafts().syncing(chat)
               && service.draftConflicts() == 1;
    }));
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return idle(phone) && idle(other); }));
    clock->advance(15'000);
    ASSERT_TRUE(waitUntil([&] {
        return idle(phone) && idle(other) && !phone.composerDrafts().state(chat).dirty
               && !other.composerDrafts().state(chat).dirty
               && textOf(phone.composerDrafts().state(chat)) == textOf(other.composerDrafts().state(chat));
    }));
    const auto onServer = service.draft(anna, chat);
    EXPECT_EQ(textOf(phone.composerDrafts().state(chat)), QString::fromStdString(onServer.content().text()));
    EXPECT_EQ(phone.composerDrafts().state(chat).version, onServer.version());
    EXPECT_EQ(other.composerDrafts().state(chat).version, onServer.version());
    EXPECT_EQ(onServer.version(), 3) << "one accepted write, one refused and written again";

    // A draft cleared on one device goes on the other too.
    other.composerDrafts().change(chat, std::nullopt);
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return !service.draft(anna, chat).has_content(); }));
    clock->advance(15'000);
    ASSERT_TRUE(waitUntil([&] { return !phone.composerDrafts().state(chat).draft; }));
}

TEST_F(SessionDraftsTest, ADraftOutlivesARestartAndIsWrittenOnceOnline) {
    auto& s = signIn(newSession());
    auto& before = s.composerDrafts();
    EXPECT_EQ(&s.composerDrafts(), &before) << "the same account keeps its store";
    service.endpoint().stopListening();
    ASSERT_TRUE(waitUntil([&] { return s.state() != SessionState::online; }));
    v1::ComposerDraft reply = draft("");
    reply.set_reply_to_seq(3);
    before.change(chat, reply);
    EXPECT_FALSE(before.hasPendingSync(chat)) << "offline: nothing is armed";
    endSession();

    // Restored while the server is still away: what the database held, untouched.
    auto& again = newSession();
    runTask(again.restore());
    const auto restored = again.composerDrafts().state(chat);
    ASSERT_TRUE(restored.draft) << "the draft was read from the account's database";
    EXPECT_EQ(restored.draft->reply_to_seq(), 3);
    EXPECT_TRUE(restored.dirty);
    EXPECT_EQ(restored.revision, 1);
    service.endpoint().resumeListening();
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(1000); // the reconnect's back-off
        return Peer::settled(again);
    }, 5s));
    ASSERT_TRUE(waitUntil([&] { return !again.composerDrafts().state(chat).dirty; }))
        << "coming online writes what is still unsent";
    EXPECT_EQ(service.draft(anna, chat).content().reply_to_seq(), 3);
}

TEST_F(SessionDraftsTest, LogoutDisposesTheStoreAndTheNextHasNothingOfTheAccount) {
    auto& s = signIn(newSession());
    QPointer<ComposerDrafts> before = &s.composerDrafts();
    before->change(chat, draft("private"));
    runTask(s.logout());
    ASSERT_TRUE(waitUntil([&] { return !before; })) << "the old store goes once the event loop runs";
    ComposerDrafts& after = s.composerDrafts();
    EXPECT_EQ(after.state(chat).draft, std::nullopt);
    after.change(chat, draft("signed out"));
    EXPECT_FALSE(after.hasPendingSync(chat)) << "no connection while signed out";
}

TEST_F(SessionDraftsTest, ARemovedChatTakesItsDraftAlong) {
    auto& s = signIn(newSession());
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Group"));
    s.composerDrafts().change(group, draft("about to go"));
    Peer::d(s).applier.removeChatLocally(group); // as when Anna is removed from it
    EXPECT_EQ(s.composerDrafts().state(group).draft, std::nullopt);
    EXPECT_FALSE(s.composerDrafts().hasPendingSync(group));
    const auto rows = s.localDb()->loadComposerDrafts();
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return r.chatId == group; }));
}

} // namespace
} // namespace zuno::looptest
