// The composer drafts store against the development server over a real socket,
// on the manual clock: one write per burst of edits, the merge of each reply
// with what was typed meanwhile, servers without drafts, changed connections,
// and the rows in the account's database.
#include "session/messages/composer_drafts.h"

#include "protocol/connection.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"

#include "devserver/loopback_service.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zuno {
namespace {

using testsupport::LoopbackService;
using testsupport::Reply;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;
using namespace std::chrono_literals;

const QString kPassword = QStringLiteral("Str0ng!password");
const QString kDbKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");

// The reply target stays unset here; tests that need one set it on the result, since a draft may
// hold a reply target with no text.
v1::ComposerDraft draft(const char* text) {
    v1::ComposerDraft d;
    d.set_text(text);
    return d;
}

QString textOf(const std::optional<v1::ComposerDraft>& d) {
    return d ? QString::fromStdString(d->text()) : QStringLiteral("<none>");
}

// Members are destroyed in reverse order: the connection goes before the service it talks to, and
// the manual clock outlives both. Each test holds its store as a local, so the store is gone
// before any of them.
class ComposerDraftsTest : public ::testing::Test {
protected:
    ComposerDraftsTest() {
        anna = service.addAccount({QStringLiteral("anna"), QStringLiteral("anna@example.com"), kPassword,
                                   QStringLiteral("Anna")});
        bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"), kPassword,
                                  QStringLiteral("Bob")});
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
        other = service.addChat(v1::CHAT_TYPE_FAVORITES, {anna});
        connection = signedIn();
    }

    // A fresh connection of Anna's.
    std::unique_ptr<ZunoConnection> signedIn() {
        // Signing in for a new token each time makes the connection independent of earlier ones,
        // so several can be open together, as when another device writes.
        auto c = std::make_unique<ZunoConnection>(service.wsUrl());
        runTask(c->connect());
        runTask(c->tokenAuth(service.signIn(anna).accessToken));
        return c;
    }
    std::unique_ptr<ComposerDrafts> make(LocalDb* db = nullptr) {
        // The provider reads online and connection at the moment it is called. A test can
        // therefore go offline or swap the connection under a living store, without building a new
        // one. The fixture keeps ownership; the store gets a plain pointer.
        return std::make_unique<ComposerDrafts>(db, [this]() -> ZunoConnection* {
            return online ? connection.get() : nullptr;
        });
    }
    // Anna's other device writes the chat's draft as the server's next version.
    void otherDeviceWrites(std::optional<v1::ComposerDraft> d, qint64 chatId = 0) {
        // Zero stands for the fixture's current chat, which some tests replace for each table row.
        const qint64 id = chatId ? chatId : chat;
        auto device = signedIn();
        // The write is based on the version the server holds right now, so it is accepted and
        // raises that version by one. The store under test learns nothing of it until its own next
        // exchange.
        const auto now = service.draft(anna, id);
        ASSERT_FALSE(runTask(device->setComposerDraft(id, now.version(), std::move(d))).conflict());
    }
    // The log covers all connections to the service, including those of the other device and those
    // since replaced. Counts add up over a test unless the logs are cleared.
    int count(Body::BodyCase kind) const {
        int n = 0;
        for (const auto& r : const_cast<LoopbackService&>(service).endpoint().received())
            n += r.envelope.body_case() == kind ? 1 : 0;
        return n;
    }
    int sets() const { return count(Body::kSetComposerDraft); }
    int gets() const { return count(Body::kGetComposerDraft); }
    // The save timer fires and its exchange ends.
    bool flush(ComposerDrafts& drafts, qint64 ms = ComposerDrafts::kSaveDelayMs) {
        clock->advance(ms);
        return waitUntil([&] { return !drafts.syncing(chat); }, 5s);
    }
    // Unlike flush, this leaves the clock alone, for exchanges that are already under way.
    bool done(ComposerDrafts& drafts) {
        return waitUntil([&] { return !drafts.syncing(chat); }, 5s);
    }

    testsupport::ScopedManualClock clock;
    // Declared after the clock, so the manual clock is already in force when the service is built.
    LoopbackService service;
    qint64 anna = 0, bob = 0, chat = 0, other = 0;
    std::unique_ptr<ZunoConnection> connection;
    bool online = true;
};

// The edits come at 0 ms and 200 ms. Each one restarts the 450 ms delay, so the write is due at
// 650 ms and not at 450 ms.
TEST_F(ComposerDraftsTest, EditsWithinTheDelayReachTheServerAsOneWriteAfterTheLast) {
    auto drafts = make();
    drafts->change(chat, draft("Hel"));
    clock->advance(200);
    drafts->change(chat, draft("Hello"));
    EXPECT_EQ(drafts->state(chat).revision, 2);
    EXPECT_TRUE(drafts->state(chat).dirty);
    // The clock now stands at 649 ms, past the first edit's deadline and one short of the
    // second's.
    clock->advance(449);
    // Anything already queued has to run first, or a write sent too early could go unnoticed by
    // the count.
    testsupport::processQueuedEvents();
    EXPECT_EQ(sets(), 0) << "the second edit restarted the delay";
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return !drafts->state(chat).dirty; }));
    EXPECT_EQ(sets(), 1);
    EXPECT_EQ(service.draft(anna, chat).content().text(), "Hello");
    const auto s = drafts->state(chat);
    // The two counters are separate: version is the server's and rose once for the single write,
    // revision is local and rose once per edit.
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.revision, 2) << "an accepted write keeps the local revision";
    EXPECT_EQ(textOf(s.draft), "Hello");
}

TEST_F(ComposerDraftsTest, AnUnchangedDraftCostsNothingAndAClearedOneIsRemovedOnTheServer) {
    auto drafts = make();
    QSignalSpy changed(drafts.get(), &ComposerDrafts::changed);
    drafts->change(chat, std::nullopt);
    EXPECT_EQ(changed.count(), 0) << "none equals none";
    EXPECT_FALSE(drafts->hasPendingSync(chat));

    v1::ComposerDraft reply = draft("");
    // A reply target makes this a real draft in spite of its empty text, so it is stored and sent.
    reply.set_reply_to_seq(7);
    drafts->change(chat, reply);
    ASSERT_EQ(changed.count(), 1);
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return !drafts->state(chat).dirty; }));
    drafts->change(chat, reply);
    // One signal came from the edit and one from the server's reply. Passing the same draft again
    // adds no signal, no revision and no timer.
    EXPECT_EQ(changed.count(), 2) << "only the adopted version was stored";
    EXPECT_EQ(drafts->state(chat).revision, 1);
    EXPECT_FALSE(drafts->hasPendingSync(chat));

    // An unset reply target differs from a set one, also with an empty text.
    drafts->change(chat, draft(""));
    EXPECT_EQ(drafts->state(chat).revision, 2);
    // Both this removal and the edit before it fall within one delay, so the server sees a single
    // second write that carries no content.
    drafts->change(chat, std::nullopt);
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return !drafts->state(chat).dirty; }));
    EXPECT_EQ(sets(), 2);
    EXPECT_FALSE(service.draft(anna, chat).has_content());
    // A removal counts as a version of its own: 1 for the reply draft, 2 for its removal. Other
    // devices can thus tell a newer removal from a chat that never had a draft.
    EXPECT_EQ(service.draft(anna, chat).version(), 2);
}

TEST_F(ComposerDraftsTest, ClearingAfterASendSparesADraftEditedSince) {
    auto drafts = make();
    drafts->change(chat, draft("sent text"));
    // The caller remembers the revision it sent, here 1. The next edit makes it 2, so clearing
    // with 1 does nothing, while clearing with 2 removes the draft.
    const qint64 atSend = drafts->state(chat).revision;
    drafts->change(chat, draft("typed after pressing send"));
    drafts->clearIfCurrent(chat, atSend);
    EXPECT_EQ(textOf(drafts->state(chat).draft), "typed after pressing send");
    drafts->clearIfCurrent(chat, drafts->state(chat).revision);
    EXPECT_EQ(drafts->state(chat).draft, std::nullopt);
}

// Each reply against what the device held when it asked, with nothing typed meanwhile.
TEST_F(ComposerDraftsTest, RepliesMergeAsTheirVersionAndConflictSay) {
    // The name is also a switch: a row starting with "write" goes through the save timer, others
    // call sync, and "removal" in a write row makes the local change a removal. Renaming a row can
    // change what it tests.
    struct Row {
        const char* name;
        std::function<void(ComposerDrafts&)> arrange; // both sides, before the exchange
        QString text;                                 // the draft afterwards
        qint64 version;
        bool dirty;
        qint64 revisionDelta; // against the revision before the exchange
    };
    // Leaves the store and the server agreeing on the text, at version 1 in a new chat, so that a
    // later write by the other device becomes version 2.
    auto synced = [this](ComposerDrafts& d, const char* text) {
        d.change(chat, draft(text));
        ASSERT_TRUE(flush(d));
    };
    // In the second row the server is at 1 while the store still writes against 0. The store takes
    // over version 1 but keeps "mine" dirty, with its revision unchanged. In the third row the
    // local change is a removal, which yields to "theirs" at version 2 and raises the revision by
    // one.
    const std::vector<Row> rows = {
        {"write accepted", [](ComposerDrafts&) {}, "mine", 1, false, 0},
        {"write in conflict keeps a local draft and writes it again",
         [&](ComposerDrafts&) { otherDeviceWrites(draft("theirs")); }, "mine", 1, true, 0},
        {"write in conflict adopts the server's draft over a local removal",
         [&](ComposerDrafts& d) {
             synced(d, "old");
             otherDeviceWrites(draft("theirs"));
         },
         "theirs", 2, false, 1},
        {"read of the same version changes nothing", [&](ComposerDrafts& d) { synced(d, "mine"); }, "mine", 1, false,
         0},
        {"read of a newer version adopts it",
         [&](ComposerDrafts& d) {
             synced(d, "old");
             otherDeviceWrites(draft("theirs"));
         },
         "theirs", 2, false, 1},
        {"read of a newer removal removes it here",
         [&](ComposerDrafts& d) {
             synced(d, "old");
             otherDeviceWrites(std::nullopt);
         },
         "<none>", 2, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new chat per row starts again at version 0. The arrange functions read the chat
        // through the fixture, so they work on the new one as well.
        chat = service.addChat(v1::CHAT_TYPE_GROUP, {anna, bob}, QString::fromLatin1(row.name));
        auto drafts = make();
        row.arrange(*drafts);
        const QString name = QString::fromLatin1(row.name);
        // Writes start from the save timer; reads are asked for.
        if (name.startsWith(u"write")) {
            drafts->change(chat, name.contains(u"removal") ? std::nullopt : std::optional(draft("mine")));
            // Taken after the local change, so the difference below holds just what the reply did
            // to the revision and not the edit itself.
            const qint64 before = drafts->state(chat).revision;
            ASSERT_TRUE(flush(*drafts));
            EXPECT_EQ(drafts->state(chat).revision - before, row.revisionDelta);
        } else {
            const qint64 before = drafts->state(chat).revision;
            // With nothing dirty, sync asks the server for its draft instead of writing one.
            runTask(drafts->sync(chat));
            EXPECT_EQ(drafts->state(chat).revision - before, row.revisionDelta);
        }
        const auto s = drafts->state(chat);
        EXPECT_EQ(textOf(s.draft), row.text);
        EXPECT_EQ(s.version, row.version);
        EXPECT_EQ(s.dirty, row.dirty);
        EXPECT_EQ(drafts->hasPendingSync(chat), row.dirty) << "only a draft still to write is written again";
        // For the conflict row the second write is based on version 1, which the first reply
        // brought, and so it is accepted.
        if (row.dirty) {
            ASSERT_TRUE(flush(*drafts));
            EXPECT_FALSE(drafts->state(chat).dirty);
            EXPECT_EQ(service.draft(anna, chat).content().text(), row.text.toStdString())
                << "written again against the server's version";
        }
    }
}

TEST_F(ComposerDraftsTest, WhatWasTypedDuringAnExchangeSurvivesItsReply) {
    auto drafts = make();
    // The delay applies to one reply, so the follow-up write further down is answered without
    // moving the clock again.
    service.setReplyDelay(Body::kSetComposerDraft, 300ms, 1);
    drafts->change(chat, draft("first"));
    clock->advance(450);
    // The request must have reached the server before the next edit; otherwise both edits would go
    // out together and nothing would overlap the exchange.
    ASSERT_TRUE(waitUntil([&] { return sets() == 1; }));
    drafts->change(chat, draft("first and more"));
    clock->advance(300); // the held reply goes out
    ASSERT_TRUE(done(*drafts));
    auto s = drafts->state(chat);
    EXPECT_EQ(textOf(s.draft), "first and more");
    // The reply to "first" supplies its version but neither replaces the longer text nor clears
    // dirty, because the text changed after the request was sent. The next write can then be based
    // on version 1 and become version 2.
    EXPECT_EQ(s.version, 1);
    EXPECT_TRUE(s.dirty);
    ASSERT_TRUE(drafts->hasPendingSync(chat)) << "the newer text is written next";
    ASSERT_TRUE(flush(*drafts));
    EXPECT_EQ(service.draft(anna, chat).content().text(), "first and more");
    EXPECT_EQ(service.draft(anna, chat).version(), 2);
    EXPECT_FALSE(drafts->state(chat).dirty);

    // A local removal while the server reports a newer draft: the server's draft is adopted.
    otherDeviceWrites(draft("from the phone"));
    service.setReplyDelay(Body::kGetComposerDraft, 300ms, 1);
    auto reading = drafts->sync(chat);
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    // The chat was settled when the read began, and the removal comes while its reply is held
    // back. A newer server draft beats a local removal, so no write follows and the state ends at
    // version 3.
    drafts->change(chat, std::nullopt);
    clock->advance(300);
    ASSERT_TRUE(done(*drafts));
    s = drafts->state(chat);
    EXPECT_EQ(textOf(s.draft), "from the phone");
    EXPECT_EQ(s.version, 3);
    EXPECT_FALSE(s.dirty);
}

// A reply has to name the chat that was asked about and must not be older than the version already
// held.
TEST_F(ComposerDraftsTest, RepliesForAnotherChatOrOfAnOlderVersionChangeNothing) {
    struct Row {
        const char* name;
        bool otherChat;
        qint64 version;
    };
    // Version 9 is higher than the stored 2, so just the chat id can rule that reply out. The
    // other row names the right chat, and its version 1 is below 2.
    const std::vector<Row> rows = {{"another chat", true, 9}, {"an older version", false, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        chat = service.addChat(v1::CHAT_TYPE_GROUP, {anna, bob}, QString::fromLatin1(row.name));
        auto drafts = make();
        otherDeviceWrites(draft("v1"));
        otherDeviceWrites(draft("v2"));
        runTask(drafts->sync(chat));
        ASSERT_EQ(drafts->state(chat).version, 2);
        Body reply;
        auto* result = reply.mutable_composer_draft_result();
        result->set_chat_id(row.otherChat ? other : chat);
        result->set_version(row.version);
        *result->mutable_content() = draft("stale");
        // The forged reply is used once, for the next read. The reads and writes that set up
        // version 2 were real.
        service.setFault(Body::kGetComposerDraft, {Reply::with(reply), 1});
        QSignalSpy changed(drafts.get(), &ComposerDrafts::changed);
        runTask(drafts->sync(chat));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(textOf(drafts->state(chat).draft), "v2");
        EXPECT_EQ(drafts->state(chat).version, 2);
        // The reply isn't filed under the chat it names either.
        EXPECT_EQ(drafts->state(other).version, 0);
        service.clearFaults();
    }
}

TEST_F(ComposerDraftsTest, AServerWithoutDraftsIsAskedNoMoreOnThatConnectionButOnTheNext) {
    // This error settles the question by itself: no read is sent to probe, which the read count
    // below shows by staying at 1.
    service.setFault(Body::kSetComposerDraft, {Reply::error(v1::ERROR_CODE_NOT_IMPLEMENTED, QStringLiteral("no")), 1});
    auto drafts = make();
    // Opening a chat starts the periodic refresh, which gives the refusal something to stop.
    drafts->open(other);
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    EXPECT_TRUE(drafts->refreshing());
    drafts->change(chat, draft("offline draft"));
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return !drafts->refreshing(); })) << "the refresh stops with the verdict";
    EXPECT_FALSE(drafts->hasPendingSync(chat));
    // Editing still works locally and leaves the draft dirty; just the sending is switched off.
    drafts->change(chat, draft("still kept here"));
    EXPECT_FALSE(drafts->hasPendingSync(chat)) << "no timer on that connection";
    runTask(drafts->sync(chat));
    // Longer than both the save delay and the fifteen-second interval, so a timer left running
    // would show up in the counts.
    clock->advance(20'000);
    testsupport::processQueuedEvents();
    EXPECT_EQ(sets(), 1);
    EXPECT_EQ(gets(), 1);
    EXPECT_TRUE(drafts->state(chat).dirty);

    // The refusal belongs to the connection it came from. On the new one the store tries again,
    // and reconnect sends the latest local text, not the one that was refused.
    connection = signedIn(); // the session came online again on a new connection
    drafts->reconnect();
    ASSERT_TRUE(waitUntil([&] { return !drafts->state(chat).dirty; }));
    EXPECT_EQ(service.draft(anna, chat).content().text(), "still kept here");
    EXPECT_TRUE(drafts->refreshing());
    // The total is over both connections: one read when the chat was opened, one after
    // reconnecting.
    EXPECT_TRUE(waitUntil([&] { return gets() == 2; })) << "and the open chat is read again";
}

// A refused write on a connection that never answered a draft request is probed
// with a read; one that has answered keeps offering drafts.
TEST_F(ComposerDraftsTest, ABadRequestToAWriteMarksTheConnectionOnlyWhenAReadFailsToo) {
    // A bad request may concern the one draft or mean that the server doesn't know the request at
    // all. The expected values tell these cases apart: the connection is given up only if the
    // probe is refused as a bad request too.
    struct Row {
        const char* name;
        bool confirmedBefore;
        std::optional<v1::ErrorCode> probe; // none: the probe succeeds
        bool unsupported;
        int probes;
    };
    const std::vector<Row> rows = {
        {"confirmed connection", true, std::nullopt, false, 0},
        {"probe answers", false, std::nullopt, false, 1},
        {"probe refused as a bad request", false, v1::ERROR_CODE_BAD_REQUEST, true, 1},
        {"probe refused otherwise", false, v1::ERROR_CODE_FORBIDDEN, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // What the store learnt about a connection must not carry over between rows, so each row
        // has its own connection and its own store.
        connection = signedIn();
        service.endpoint().clearLogs();
        auto drafts = make();
        // A successful read of another chat is enough to confirm the whole connection.
        if (row.confirmedBefore)
            runTask(drafts->sync(other));
        // Counted after the confirming read, so the difference below consists of probes alone.
        const int readsBefore = gets();
        service.setFault(Body::kSetComposerDraft, {Reply::error(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("bad")), 1});
        if (row.probe)
            service.setFault(Body::kGetComposerDraft, {Reply::error(*row.probe, QStringLiteral("probe")), 1});
        drafts->change(chat, draft("refused"));
        // The wait has to cover the probe as well as the write, since the faults are cleared and
        // the reads counted right after it.
        ASSERT_TRUE(flush(*drafts));
        service.clearFaults();
        EXPECT_EQ(gets() - readsBefore, row.probes);
        EXPECT_TRUE(drafts->state(chat).dirty) << "the draft waits for the next trigger";
        EXPECT_FALSE(drafts->hasPendingSync(chat)) << "no retry";
        drafts->change(chat, draft("edited again"));
        // A new edit shows what the store concluded: it arms the save timer on a connection that
        // still offers drafts and arms nothing on one that was given up.
        EXPECT_EQ(drafts->hasPendingSync(chat), !row.unsupported);
    }
}

// Failures that may pass by themselves get a timed retry. A refusal such as "forbidden" leaves the
// draft dirty without one.
TEST_F(ComposerDraftsTest, ServerTroubleAndLostConnectionsAreRetriedAfterFifteenSeconds) {
    struct Row {
        const char* name;
        Reply reply;
        bool retried;
    };
    const std::vector<Row> rows = {
        {"internal error", Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("oops")), true},
        {"forbidden", Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no")), false},
        {"a lost connection", Reply::drop(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        chat = service.addChat(v1::CHAT_TYPE_GROUP, {anna, bob}, QString::fromLatin1(row.name));
        connection = signedIn();
        auto drafts = make();
        // The fault hits a single request, so a retry, if there is one, succeeds.
        service.setFault(Body::kSetComposerDraft, {row.reply, 1});
        // The row's name doubles as the draft text, which ties the server's content at the end to
        // this row.
        drafts->change(chat, draft(row.name));
        ASSERT_TRUE(flush(*drafts));
        EXPECT_TRUE(drafts->state(chat).dirty);
        EXPECT_EQ(drafts->hasPendingSync(chat), row.retried);
        if (row.reply.kind == Reply::Kind::drop)
            connection = signedIn(); // by the retry the session is online again
        // Stops one millisecond before the retry is due, then flush advances the last one. This
        // pins the delay from both sides.
        clock->advance(ComposerDrafts::kRetryDelayMs - 1);
        testsupport::processQueuedEvents();
        EXPECT_FALSE(drafts->syncing(chat));
        if (row.retried)
            ASSERT_TRUE(flush(*drafts, 1));
        EXPECT_EQ(drafts->state(chat).dirty, !row.retried);
        // A retried draft has arrived by now; the forbidden one is still missing on the server and
        // dirty here.
        EXPECT_EQ(service.draft(anna, chat).content().text() == row.name, row.retried);
    }
}

// Replies count only while the connection they were asked on is still the current one.
TEST_F(ComposerDraftsTest, AReplyOnAConnectionThatWasReplacedIsDroppedAndTheChatAskedAgain) {
    auto drafts = make();
    service.setReplyDelay(Body::kSetComposerDraft, 300ms, 1);
    drafts->change(chat, draft("typed"));
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return sets() == 1; }));
    // The old connection is kept alive on purpose: its held reply must really arrive for the store
    // to have something to drop.
    auto old = std::move(connection);
    connection = signedIn();
    clock->advance(300);
    ASSERT_TRUE(done(*drafts));
    EXPECT_TRUE(drafts->state(chat).dirty) << "the old connection's answer is not adopted";
    // Still 0, although the server already holds version 1. The next write is therefore based on
    // an outdated version.
    EXPECT_EQ(drafts->state(chat).version, 0);
    ASSERT_TRUE(drafts->hasPendingSync(chat)) << "asked again on the new connection";
    ASSERT_TRUE(flush(*drafts));
    // The first write was stored after all: the second conflicts, finds the same text and settles.
    EXPECT_FALSE(drafts->state(chat).dirty);
    EXPECT_EQ(drafts->state(chat).version, 1);
    EXPECT_EQ(textOf(drafts->state(chat).draft), "typed");
    EXPECT_FALSE(drafts->hasPendingSync(chat));
    // Two writes are enough: the conflict reply carries the text the device already has, so there
    // is nothing left to send.
    EXPECT_EQ(sets(), 2);

    // Offline when the old request ends: nothing is armed; reconnect picks the dirty chat up.
    service.setReplyDelay(Body::kSetComposerDraft, 300ms, 1);
    drafts->change(chat, draft("typed again"));
    clock->advance(450);
    ASSERT_TRUE(waitUntil([&] { return sets() == 3; }));
    // From here the provider returns null, so when the held reply ends the store has no connection
    // to arm a timer for.
    online = false;
    clock->advance(300);
    ASSERT_TRUE(done(*drafts));
    EXPECT_FALSE(drafts->hasPendingSync(chat));
    EXPECT_TRUE(drafts->state(chat).dirty);
    connection = signedIn();
    // Must be set before reconnect, which looks for dirty chats to send over the connection it is
    // given then.
    online = true;
    drafts->reconnect();
    ASSERT_TRUE(waitUntil([&] { return !drafts->state(chat).dirty; }));
    EXPECT_EQ(service.draft(anna, chat).content().text(), "typed again");
}

// The first read needs no clock movement; the second comes from the refresh timer after exactly 15
// s.
TEST_F(ComposerDraftsTest, TheOpenChatIsReadAtOnceAndEveryFifteenSeconds) {
    auto drafts = make();
    otherDeviceWrites(draft("from the phone"));
    drafts->open(chat);
    ASSERT_TRUE(waitUntil([&] { return drafts->state(chat).version == 1; }));
    EXPECT_EQ(textOf(drafts->state(chat).draft), "from the phone");
    otherDeviceWrites(draft("edited on the phone"));
    clock->advance(15'000);
    ASSERT_TRUE(waitUntil([&] { return drafts->state(chat).version == 2; }));
    EXPECT_EQ(textOf(drafts->state(chat).draft), "edited on the phone");

    // Closing the chat ends the refresh. The 60 s that follow would have held four more reads.
    drafts->open(std::nullopt);
    EXPECT_FALSE(drafts->refreshing());
    const int reads = gets();
    clock->advance(60'000);
    testsupport::processQueuedEvents();
    EXPECT_EQ(gets(), reads);
}

TEST_F(ComposerDraftsTest, AForgottenChatLosesItsStateAndItsLateReply) {
    auto drafts = make();
    service.setReplyDelay(Body::kSetComposerDraft, 300ms, 1);
    drafts->change(chat, draft("in a chat that goes"));
    drafts->open(chat); // a dirty draft: opening writes it at once
    ASSERT_TRUE(waitUntil([&] { return sets() == 1; }));
    // The spy starts after the edit and the opening, so it sees nothing but what forget and the
    // late reply cause.
    QSignalSpy changed(drafts.get(), &ComposerDrafts::changed);
    // Forgetting drops the state, closes the chat if it is the open one and signals once, although
    // a write is still on its way.
    drafts->forget(chat);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(drafts->openChat(), std::nullopt);
    EXPECT_FALSE(drafts->refreshing());
    clock->advance(300);
    // The server did accept the write; forgetting is local and doesn't undo it.
    ASSERT_TRUE(waitUntil([&] { return service.draft(anna, chat).version() == 1; }));
    testsupport::processQueuedEvents();
    EXPECT_EQ(drafts->state(chat).version, 0) << "the late reply is not stored";
    EXPECT_EQ(changed.count(), 1);
    drafts->forget(chat);
    EXPECT_EQ(changed.count(), 1) << "nothing left to forget";
}

TEST_F(ComposerDraftsTest, ADisposedStoreNeitherStoresNorSendsNorTells) {
    // Offline, the edit and the opening stay local, so no request can have gone out before the
    // store is disposed.
    online = false;
    auto drafts = make();
    drafts->change(chat, draft("before"));
    drafts->open(chat);
    // Back online before dispose, so that the silence below comes from disposing and not from a
    // missing connection.
    online = true;
    QSignalSpy changed(drafts.get(), &ComposerDrafts::changed);
    drafts->dispose();
    drafts->change(chat, draft("after"));
    runTask(drafts->sync(chat));
    drafts->reconnect();
    clock->advance(60'000);
    testsupport::processQueuedEvents();
    // The last state can still be read after disposing, but it no longer changes.
    EXPECT_EQ(textOf(drafts->state(chat).draft), "before");
    EXPECT_EQ(sets() + gets(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(drafts->refreshing());
}

// ---- the account's database ----

class ComposerDraftsDbTest : public ComposerDraftsTest {
protected:
    // Each call opens the same file. A store holds a plain pointer to the database, so tests
    // declare the database first and it outlives the store.
    std::unique_ptr<LocalDb> openDb() { return runTask(LocalDb::open(path, kDbKey), 30s); }
    QTemporaryDir dir;
    // Built from the directory, which must therefore be declared before it.
    QString path = localDbFileNameIn(dir.path(), {1, {}});
};

TEST_F(ComposerDraftsDbTest, DraftsOutliveTheStoreAndSyncFromWhereTheyWere) {
    auto db = openDb();
    {
        // While offline, both edits reach the database but not the server.
        online = false;
        auto drafts = make(db.get());
        v1::ComposerDraft reply = draft("");
        reply.set_reply_to_seq(5);
        reply.set_reply_preview("Где встречаемся?");
        drafts->change(chat, reply);
        drafts->change(other, draft("synced"));
        online = true;
        // Just this chat is exchanged, which leaves one settled row and one dirty row for the next
        // store to load.
        runTask(drafts->sync(other));
        drafts->dispose();
    }
    // The second store shares nothing with the first but the database, so all it knows comes from
    // the rows.
    auto drafts = make(db.get());
    const auto replying = drafts->state(chat);
    ASSERT_TRUE(replying.draft);
    EXPECT_EQ(replying.draft->reply_to_seq(), 5) << "a draft of only a reply target survives";
    EXPECT_EQ(replying.draft->reply_preview(), "Где встречаемся?");
    EXPECT_TRUE(replying.dirty);
    // The revision is stored too: the restored draft goes on from 1, not from 0.
    EXPECT_EQ(replying.revision, 1);
    const auto synced = drafts->state(other);
    EXPECT_FALSE(synced.dirty);
    EXPECT_EQ(synced.version, 1);

    // The dirty mark from the database is enough to get the draft sent, with no new edit in this
    // store.
    drafts->reconnect();
    ASSERT_TRUE(waitUntil([&] { return !drafts->state(chat).dirty; }));
    EXPECT_EQ(service.draft(anna, chat).content().reply_to_seq(), 5);
}

TEST_F(ComposerDraftsDbTest, ARefusedWriteLeavesTheStateAsItWasAndThrows) {
    auto db = openDb();
    auto drafts = make(db.get());
    drafts->change(chat, draft("kept"));
    QSignalSpy changed(drafts.get(), &ComposerDrafts::changed);
    // From here on storing a row fails, while the store itself still works and holds "kept".
    db->dispose();
    EXPECT_ANY_THROW(drafts->change(chat, draft("lost")));
    // The error reaches the caller and the edit leaves no trace: same text, same revision, no
    // signal. Otherwise memory would show a draft that the database doesn't have.
    EXPECT_EQ(textOf(drafts->state(chat).draft), "kept");
    EXPECT_EQ(drafts->state(chat).revision, 1);
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
} // namespace zuno
