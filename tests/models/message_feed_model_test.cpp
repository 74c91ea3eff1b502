// The feed's model against the development server: every way a message reaches
// or changes in its chat shows, as exact row changes, and nothing that happens
// in another chat reaches it.
#include "models/message_feed_model.h"

#include "protocol/connection.h"
#include "session/messages/failed_sends.h"

#include "support/signed_in_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

// Every row signal a model sends.
struct RowSignals {
    // The spies count from construction on, so create this after the model has its first rows if
    // those should not be counted.
    explicit RowSignals(const QAbstractItemModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted), removed(&model, &QAbstractItemModel::rowsRemoved),
          changed(&model, &QAbstractItemModel::dataChanged), reset(&model, &QAbstractItemModel::modelReset),
          moved(&model, &QAbstractItemModel::rowsMoved), layout(&model, &QAbstractItemModel::layoutChanged) {}
    // Counts signals, not rows: one insert of three rows adds one.
    qsizetype total() const {
        return inserted.size() + removed.size() + changed.size() + reset.size() + moved.size() + layout.size();
    }
    // The rows that dataChanged named, each change one row.
    std::multiset<int> changedRows() const {
        // A multiset, so a row that was changed twice appears twice and fails a comparison that
        // expects it once.
        std::multiset<int> rows;
        for (const auto& args : changed) {
            const int top = args.at(0).value<QModelIndex>().row(), bottom = args.at(1).value<QModelIndex>().row();
            for (int r = top; r <= bottom; ++r)
                rows.insert(r);
        }
        return rows;
    }
    void clear() {
        for (QSignalSpy* spy : {&inserted, &removed, &changed, &reset, &moved, &layout})
            spy->clear();
    }
    QSignalSpy inserted, removed, changed, reset, moved, layout;
};

// Bob is in both chats and is the one who signs in, so one session feeds the models of both.
// Messages posted before signInWith are there when the session loads; later ones arrive live.
class MessageFeedModelTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    MessageFeedModelTest() {
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna");
        carl = addPerson("carl", "Carl");
        here = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        elsewhere = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, carl});
    }
    v1::Message post(qint64 chat, qint64 sender, const QString& text) {
        // Moves the server's clock on first, so that posts follow each other by a second.
        clock->advance(1000);
        return service.postMessage(chat, sender, text);
    }
    // count is what the session holds right after sign-in. Messages made with postHistoryOnly are
    // not among them until loadHistory fetches them.
    void signInWith(qint64 chat, size_t count) {
        signIn("bob");
        ASSERT_TRUE(waitUntil([&] { return session->messagesOf(chat).size() == count; }));
    }
    // The pointer leads into the model's own entries, so look it up again after the model may have
    // changed, as the steps below do on each check.
    const ChatEntry* withText(const MessageFeedModel& model, const QString& text) {
        for (const ChatEntry& e : model.entries())
            if (e.text == text)
                return &e;
        return nullptr;
    }
    // The model holds what the session has, entry for entry.
    static bool inStep(const MessageFeedModel& model, const std::vector<ChatEntry>& rows) {
        // This form of std::equal takes both ends of both ranges, so a difference in length also
        // counts as out of step.
        return std::equal(rows.begin(), rows.end(), model.entries().begin(), model.entries().end(), sameEntry);
    }

    qint64 bob = 0, anna = 0, carl = 0;
    qint64 here = 0, elsewhere = 0;
};

// Each step changes the chat one way; the model shows it, stays in step with the
// session without a reset, and the model of the other chat hears of none of it.
TEST_F(MessageFeedModelTest, EveryPathIntoItsChatShowsAndNoneReachesAnotherChat) {
    // Older than the rest and not part of what sign-in loads; the history step brings them in.
    for (int i = 0; i < 3; ++i) {
        clock->advance(1000);
        service.postHistoryOnly(here, anna, QStringLiteral("old %1").arg(i));
    }
    const qint64 mine = post(here, bob, QStringLiteral("mine")).seq();
    const qint64 hers = post(here, anna, QStringLiteral("hers")).seq();
    post(elsewhere, carl, QStringLiteral("carl's"));
    signInWith(here, 2);
    // The other chat must be loaded before its model and spies exist, or its first message would
    // count as a stray signal.
    ASSERT_TRUE(waitUntil([&] { return session->messagesOf(elsewhere).size() == 1; }));

    MessageFeedModel model(*session, here);
    MessageFeedModel other(*session, elsewhere);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(other.rowCount(), 1);
    RowSignals rows(model), otherRows(other);

    // Lives outside the steps so that Anna's connection stays open after the step that makes it,
    // until the end of the test.
    std::unique_ptr<ZunoConnection> annas;
    QString queued, refused;
    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<bool()> shown;
    };
    // The order matters, as each step starts from what the last one left. The history step expects
    // 6 rows: 2 at the start, the live one and 3 old ones. The queued send needs the reconnect
    // after it, the refused row is the one discarded, and the delete comes last because the edit
    // and the read mark need the same message.
    const std::vector<Step> steps = {
        {"a new message", [&] { post(here, anna, QStringLiteral("live")); },
         [&] { return withText(model, QStringLiteral("live")); }},
        {"older history loaded", [&] { runTask(session->loadHistory(here, mine)); },
         [&] { return withText(model, QStringLiteral("old 0")) && model.rowCount() == 6; }},
        {"a send while offline: a pending row",
         [&] {
             service.endpoint().stopListening();
             // The session must have noticed the loss before Anna posts, so that her message can
             // only come through the catch-up and Bob's send stays queued.
             ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
             post(here, anna, QStringLiteral("while away"));
             queued = session->enqueueMessage(here, QStringLiteral("queued"));
         },
         [&] {
             // Pending means that the row has no seq yet and is known only by the client id that
             // enqueueMessage returned.
             const ChatEntry* e = withText(model, QStringLiteral("queued"));
             return e && !e->seq && e->clientMsgId == queued;
         }},
        {"back online: the catch-up and the send's echo",
         [&] { ASSERT_TRUE(service.endpoint().resumeListening()); },
         [&] {
             clock->advance(1000); // the reconnect's back-off
             // The same text now has a seq, so the echo has settled the pending row.
             const ChatEntry* sent = withText(model, QStringLiteral("queued"));
             return withText(model, QStringLiteral("while away")) && sent && sent->seq;
         }},
        {"an edit", [&] { runTask(session->editMessage(here, mine, QStringLiteral("mine, edited"), {})); },
         [&] { return withText(model, QStringLiteral("mine, edited")); }},
        {"a reaction", [&] { runTask(session->toggleReaction(here, hers, QStringLiteral("👍"))); },
         [&] {
             const ChatEntry* e = model.entryOfSeq(hers);
             return e && e->reactions && e->reactions->groups_size() > 0;
         }},
        {"the other member's read mark",
         [&] {
             // Anna reads over a connection of her own, so the mark reaches Bob's session from the
             // server as another member's would. It has to connect and authenticate before it can
             // send the read state.
             annas = std::make_unique<ZunoConnection>(service.wsUrl());
             runTask(annas->connect());
             runTask(annas->tokenAuth(service.signIn(anna).accessToken));
             runTask(annas->updateReadState(here, mine, mine));
         },
         [&] {
             const ChatEntry* e = model.entryOfSeq(mine);
             return e && e->status == SendStatus::read;
         }},
        {"a refused send: a failed row",
         [&] {
             // The server answers the send with an error, which leaves a failed row without the
             // network being down. The next step clears the fault.
             service.setFault(v1::Envelope::kSendMessage,
                              {testsupport::Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no"))});
             refused = session->enqueueMessage(here, QStringLiteral("refused"));
         },
         [&] {
             const ChatEntry* e = withText(model, QStringLiteral("refused"));
             return e && e->clientMsgId == refused && e->status == SendStatus::failed;
         }},
        {"the failed row discarded",
         [&] {
             service.clearFaults();
             runTask(discardFailedSend(*session, refused));
         },
         [&] { return !withText(model, QStringLiteral("refused")); }},
        {"a delete", [&] { runTask(session->deleteMessage(here, mine)); },
         [&] {
             // A deleted message keeps its row and is marked as deleted, so it is still found by
             // its seq.
             const ChatEntry* e = model.entryOfSeq(mine);
             return e && e->deleted;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = rows.total();
        step.act();
        ASSERT_TRUE(waitUntil(step.shown));
        // Lets signals that are still queued arrive before the counts are compared; otherwise a
        // late one would be credited to the next step.
        processQueuedEvents();
        EXPECT_GT(rows.total(), before) << "shown as row changes";
        EXPECT_TRUE(inStep(model, session->messagesOf(here)));
        // Never cleared between steps, so this covers the whole run so far.
        EXPECT_EQ(otherRows.total(), 0);
    }
    EXPECT_EQ(rows.reset.size(), 0);
    EXPECT_EQ(other.rowCount(), 1);
    if (annas)
        runTask(annas->close());
}

// Only the edited message's row changes, and the row of a reply that quotes it.
TEST_F(MessageFeedModelTest, AnEditChangesItsRowAndTheRepliesQuotingItOnly) {
    const qint64 first = post(here, bob, QStringLiteral("first")).seq();
    post(here, anna, QStringLiteral("second"));
    const qint64 third = post(here, bob, QStringLiteral("third")).seq();
    post(here, anna, QStringLiteral("fourth"));
    signInWith(here, 4);
    clock->advance(1000);
    ZunoSession::EnqueueOptions quoting;
    quoting.replyTo = first;
    session->enqueueMessage(here, QStringLiteral("reply to the first"), quoting);
    // The reply starts out without a seq. It needs one before the model is built, because the
    // cases below edit messages by seq.
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = session->messagesOf(here);
        return rows.size() == 5 && rows.back().seq;
    }));
    MessageFeedModel model(*session, here);
    ASSERT_EQ(model.rowCount(), 5);
    const qint64 reply = *model.entries().back().seq;

    struct Case {
        qint64 seq;
        std::multiset<int> rows;
    };
    // The rows are 0 to 4 in order of sending. Editing the third touches row 2, editing the first
    // touches rows 0 and 4 because the reply quotes it, and editing the reply touches row 4 alone.
    // The numbers stay valid across cases since edits add and remove nothing.
    const std::vector<Case> cases = {
        {third, {model.rowOfSeq(third)}},
        {first, {model.rowOfSeq(first), model.rowOfSeq(reply)}},
        {reply, {model.rowOfSeq(reply)}},
    };
    RowSignals signals(model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        // Each case counts only its own signals.
        signals.clear();
        // The seq makes the text unique, so the wait cannot be met by an earlier edit.
        const QString text = QStringLiteral("edited %1").arg(c.seq);
        runTask(session->editMessage(here, c.seq, text, {}));
        ASSERT_TRUE(waitUntil([&] { return model.entryOfSeq(c.seq) && model.entryOfSeq(c.seq)->text == text; }));
        processQueuedEvents();
        EXPECT_EQ(signals.changedRows(), c.rows);
        // A single dataChanged from row 0 to row 4 would also repaint rows that did not change, so
        // each row must be named by its own signal.
        EXPECT_EQ(signals.changed.size(), qsizetype(c.rows.size())) << "one signal a row";
        EXPECT_EQ(signals.total(), signals.changed.size()) << "no insert, remove or reset";
    }
}

} // namespace
