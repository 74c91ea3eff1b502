// Polls, task lists and locations on the stateful loopback service, over real sockets.
#include "protocol/api_error.h"
#include "protocol/connection.h"

#include "devserver/loopback_service.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include "loopback_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using devservertest::refusalOf;
using testsupport::LoopbackService;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoApiError;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// The coordinates are passed on unchecked, so a test can also build a point outside the valid
// range, such as latitude 95. The accuracy is the same for every point.
v1::GeoPoint point(double latitude, double longitude) {
    v1::GeoPoint p;
    p.set_latitude(latitude);
    p.set_longitude(longitude);
    p.set_accuracy_m(10);
    return p;
}

// Ann and Bob share the group, while Eve has an account and a connection but is no member, so what
// she is refused is due to membership and not to signing in. Ann creates the polls and lists,
// which makes her their author.
class LoopbackPollsTest : public ::testing::Test {
protected:
    LoopbackPollsTest() {
        ann = service.addAccount({QStringLiteral("ann"), QStringLiteral("ann@example.com"), kPassword, QStringLiteral("Ann")});
        bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"), kPassword, QStringLiteral("Bob")});
        eve = service.addAccount({QStringLiteral("eve"), QStringLiteral("eve@example.com"), kPassword, QStringLiteral("Eve")});
        chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, QStringLiteral("Team"));
        annConn = signedIn(ann);
        bobConn = signedIn(bob);
        eveConn = signedIn(eve);
    }

    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) { return devservertest::signedIn(service, accountId); }
    // The last update of this kind in the account's log.
    std::optional<v1::Update> lastUpdate(qint64 accountId, v1::UpdateKind kind) const {
        const auto& log = service.updates(accountId);
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->kind() == kind)
                return *it;
        // Nothing of this kind was logged. Callers that dereference the result directly count on
        // an update being there.
        return std::nullopt;
    }
    // Ann's poll with two options, a single choice and no expiry. Members may suggest options,
    // which the pollAddOption calls need. As a quiz its right answer is index 1, the second
    // option; otherwise the list of answers must stay empty.
    v1::PollResults poll(bool quiz = false, bool anonymous = false) {
        QList<qint32> correct;
        if (quiz)
            correct = {1};
        return runTask(annConn->createPoll(chat, QStringLiteral("Обед?"), {QStringLiteral("Суп"), QStringLiteral("Салат")},
                                           anonymous, correct, std::nullopt, false, quiz, true));
    }

    inline static const QString kPassword = QStringLiteral("Str0ng!Passw0rd");
    LoopbackService service;
    qint64 ann = 0, bob = 0, eve = 0, chat = 0;
    std::unique_ptr<ZunoConnection> annConn, bobConn, eveConn;
};

TEST_F(LoopbackPollsTest, AVoteChangesWhatEveryMemberSees) {
    const v1::PollResults created = poll();
    EXPECT_GT(created.seq(), 0);
    EXPECT_EQ(service.messages(chat).back().kind(), v1::MESSAGE_KIND_POLL);

    const v1::PollResults mine = runTask(bobConn->pollVote(chat, created.seq(), 1));
    EXPECT_EQ(mine.total_voters(), 1);
    EXPECT_EQ(mine.results(1).count(), 1);
    EXPECT_EQ(std::vector<int>(mine.my_idx().begin(), mine.my_idx().end()), std::vector<int>{1});

    // Ann hears of it, sees the vote and has no choice of her own.
    const auto told = lastUpdate(ann, v1::UPDATE_KIND_POLL);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->poll_results().results(1).count(), 1);
    // A snapshot is made for its reader: the counts are shared, but my_idx holds the reader's own
    // choice. Bob's copy of the same poll has {1}, Ann's has none.
    EXPECT_EQ(told->poll_results().my_idx_size(), 0);
    const v1::PollResults seen = runTask(annConn->getPoll(chat, created.seq()));
    EXPECT_EQ(seen.total_voters(), 1);
    // The poll is not anonymous, so the voter's id is listed beside the count.
    EXPECT_EQ(seen.results(1).voter_ids(0), bob);

    // Another answer replaces Bob's; the same answer again takes it back.
    EXPECT_EQ(runTask(bobConn->pollVote(chat, created.seq(), 0)).results(1).count(), 0);
    // Bob's votes run 1, 0, 0: the second moves his vote to option 0, the third removes it and
    // leaves the poll without voters.
    EXPECT_EQ(runTask(bobConn->pollVote(chat, created.seq(), 0)).total_voters(), 0);
    // An option suggested by a member appears for everyone.
    // Stored trimmed, as the other options are.
    const v1::PollResults more = runTask(bobConn->pollAddOption(chat, created.seq(), QStringLiteral("  Пицца ")));
    EXPECT_EQ(more.options_size(), 3);
    // The suggestion goes to the end, at index 2, so votes already given by index keep their
    // meaning.
    EXPECT_EQ(runTask(annConn->getPoll(chat, created.seq())).options(2), "Пицца");
}

TEST_F(LoopbackPollsTest, PollRulesAreEnforced) {
    const v1::PollResults quiz = poll(true);
    EXPECT_EQ(runTask(bobConn->getPoll(chat, quiz.seq())).correct_idx_size(), 0) << "the answer shows only after voting";
    // Bob picks 0, which is wrong, and his answer comes back with the right index, 1.
    EXPECT_EQ(runTask(bobConn->pollVote(chat, quiz.seq(), 0)).correct_idx(0), 1);
    EXPECT_EQ(refusalOf(bobConn->pollVote(chat, quiz.seq(), 1)), v1::ERROR_CODE_CONFLICT) << "a quiz is answered once";
    // Bob has already answered, yet this is a bad request and not a conflict: an index outside the
    // options is refused before the rule of one answer is looked at.
    EXPECT_EQ(refusalOf(bobConn->pollVote(chat, quiz.seq(), 7)), v1::ERROR_CODE_BAD_REQUEST);
    // The poll already has this text as its second option, and a suggestion may not repeat one.
    EXPECT_EQ(refusalOf(annConn->pollAddOption(chat, quiz.seq(), QStringLiteral("Салат"))), v1::ERROR_CODE_CONFLICT);

    const v1::PollResults secret = poll(false, true);
    runTask(bobConn->pollVote(chat, secret.seq(), 0));
    EXPECT_EQ(runTask(annConn->getPoll(chat, secret.seq())).results(0).voter_ids_size(), 0) << "anonymous";

    // Valid apart from having a single option. A QCoro task can't be copied, so once held in a
    // variable it has to be moved into refusalOf.
    auto bad = annConn->createPoll(chat, QStringLiteral("Q"), {QStringLiteral("one")}, false, {}, std::nullopt,
                                         false, false, false);
    EXPECT_EQ(refusalOf(std::move(bad)), v1::ERROR_CODE_BAD_REQUEST);
    // Eve is no member: she can neither see nor vote.
    EXPECT_EQ(refusalOf(eveConn->pollVote(chat, secret.seq(), 0)), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalOf(eveConn->getPoll(chat, secret.seq())), v1::ERROR_CODE_FORBIDDEN);
}

// Every change passes the version it was made against, and an accepted one raises the version by
// one. Here it goes 1 when created, 2 when done, 3 when renamed and assigned, 4 when in progress.
// A call with an older number is a conflict.
TEST_F(LoopbackPollsTest, TaskChangesNameTheVersionTheyAreBasedOn) {
    const v1::TaskListSnapshot list =
        runTask(annConn->createTaskList(chat, QStringLiteral("Переезд"), {QStringLiteral("Коробки")}));
    ASSERT_EQ(list.tasks_size(), 1);
    const qint64 taskId = list.tasks(0).task_id();
    EXPECT_EQ(list.tasks(0).version(), 1);

    const v1::TaskListSnapshot done = runTask(bobConn->setTaskDone(chat, list.seq(), taskId, true, 1));
    EXPECT_TRUE(done.tasks(0).done());
    EXPECT_EQ(done.tasks(0).done_by(), bob);
    EXPECT_EQ(done.tasks(0).version(), 2);
    EXPECT_EQ(lastUpdate(ann, v1::UPDATE_KIND_TASK_LIST)->task_list().tasks(0).version(), 2);

    // Ann still saw version 1: her change is refused and nothing changes.
    EXPECT_EQ(refusalOf(annConn->updateTask(chat, list.seq(), taskId, QStringLiteral("Коробки"), 1, std::nullopt,
                                            std::nullopt, QStringLiteral("Ящики"))),
              v1::ERROR_CODE_CONFLICT);
    EXPECT_EQ(refusalOf(annConn->deleteTask(chat, list.seq(), taskId, 1)), v1::ERROR_CODE_CONFLICT);
    // Reads the list back from the service, since a refusal code alone would not prove that the
    // text was left as it was.
    EXPECT_EQ(runTask(annConn->getTaskList(chat, list.seq())).tasks(0).text(), "Коробки");

    // Text and assignee change in one call, so the version rises once, from 2 to 3, while the
    // history gets an entry for each of the two.
    const v1::TaskListSnapshot renamed = runTask(annConn->updateTask(
        chat, list.seq(), taskId, QStringLiteral("Коробки"), 2, bob, std::nullopt, QStringLiteral("Ящики")));
    EXPECT_EQ(renamed.tasks(0).text(), "Ящики");
    EXPECT_EQ(renamed.tasks(0).assignee_id(), bob);
    EXPECT_EQ(runTask(annConn->setTaskStatus(chat, list.seq(), taskId, v1::TASK_STATUS_IN_PROGRESS, 3))
                  .tasks(0)
                  .status(),
              v1::TASK_STATUS_IN_PROGRESS);
    // Version 4 is the current one, so the call is not out of date and the refusal is down to Eve.
    EXPECT_EQ(refusalOf(annConn->updateTask(chat, list.seq(), taskId, {}, 4, eve)), v1::ERROR_CODE_BAD_REQUEST)
        << "the assignee must be a member";

    const v1::TaskHistory history = runTask(bobConn->getTaskHistory(chat, list.seq(), taskId));
    // The history runs from oldest to newest. Four accepted calls give five entries, and the
    // refused attempts in between leave none.
    std::vector<v1::TaskEventKind> kinds;
    for (const auto& entry : history.entries())
        kinds.push_back(entry.kind());
    EXPECT_EQ(kinds, (std::vector<v1::TaskEventKind>{v1::TASK_EVENT_CREATED, v1::TASK_EVENT_DONE,
                                                     v1::TASK_EVENT_TEXT_CHANGED, v1::TASK_EVENT_ASSIGNEE_CHANGED,
                                                     v1::TASK_EVENT_IN_PROGRESS}));

    // Only its author closes a list; a closed list takes no changes.
    EXPECT_EQ(refusalOf(bobConn->closeTaskList(chat, list.seq(), true)), v1::ERROR_CODE_FORBIDDEN);
    // The same call Bob was just refused succeeds for Ann, who made the list.
    EXPECT_TRUE(runTask(annConn->closeTaskList(chat, list.seq(), true)).closed());
    EXPECT_EQ(refusalOf(bobConn->addTask(chat, list.seq(), QStringLiteral("ещё"), 0, 0, {}, 0)),
              v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalOf(eveConn->getTaskList(chat, list.seq())), v1::ERROR_CODE_FORBIDDEN);
}

TEST_F(LoopbackPollsTest, ALiveLocationMovesForEveryoneUntilItsSenderStopsIt) {
    // Has to be in place before the location starts, as the expiry is worked out from this clock.
    // It stands still until advanced, so the end is exactly 900 seconds from now.
    testsupport::ScopedManualClock clock;
    const v1::LocationSnapshot live = runTask(annConn->startLiveLocation(chat, point(55.75, 37.62), 900));
    EXPECT_TRUE(live.live());
    EXPECT_EQ(live.sender_id(), ann);
    EXPECT_EQ(live.expires_at().seconds(), clock->now().toSecsSinceEpoch() + 900);
    EXPECT_EQ(service.messages(chat).back().kind(), v1::MESSAGE_KIND_LOCATION);

    runTask(annConn->updateLiveLocation(chat, live.seq(), point(55.76, 37.63)));
    // Bob's view is checked both ways: what he gets when he asks, and what his log told him
    // unasked.
    EXPECT_DOUBLE_EQ(runTask(bobConn->getLocation(chat, live.seq())).point().latitude(), 55.76);
    EXPECT_DOUBLE_EQ(lastUpdate(bob, v1::UPDATE_KIND_LOCATION)->location().point().latitude(), 55.76);
    // The point (0, 0) is valid, so Bob is refused for not being the sender. In the next check the
    // sender is right and the latitude, beyond 90, is wrong.
    EXPECT_EQ(refusalOf(bobConn->updateLiveLocation(chat, live.seq(), point(0, 0))), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalOf(annConn->updateLiveLocation(chat, live.seq(), point(95, 0))), v1::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(refusalOf(eveConn->getLocation(chat, live.seq())), v1::ERROR_CODE_FORBIDDEN);

    EXPECT_TRUE(runTask(annConn->stopLiveLocation(chat, live.seq())).stopped());
    EXPECT_TRUE(lastUpdate(bob, v1::UPDATE_KIND_LOCATION)->location().stopped());
    // The clock has not moved, so the 900 seconds are not over; the stop alone causes this
    // conflict.
    EXPECT_EQ(refusalOf(annConn->updateLiveLocation(chat, live.seq(), point(55.77, 37.64))), v1::ERROR_CODE_CONFLICT);

    // Past its end a live location takes no more positions.
    const v1::LocationSnapshot shortOne = runTask(annConn->startLiveLocation(chat, point(55.75, 37.62), 60));
    // 61,000 ms is one second past the 60 the location was given. It was not stopped, so here time
    // alone ends it.
    clock->advance(61'000);
    EXPECT_EQ(refusalOf(annConn->updateLiveLocation(chat, shortOne.seq(), point(55.75, 37.62))),
              v1::ERROR_CODE_CONFLICT);
    EXPECT_FALSE(runTask(bobConn->sendLocation(chat, point(1, 2))).live());
}

// One poll with a vote, one task list and one plain location are carried to a second service as
// bytes, without a file. The chat id and the seqs from the first service are used unchanged on the
// second, so both have to survive as well.
TEST_F(LoopbackPollsTest, SnapshotsOutliveARestart) {
    const v1::PollResults created = poll();
    runTask(bobConn->pollVote(chat, created.seq(), 1));
    const v1::TaskListSnapshot list = runTask(annConn->createTaskList(chat, QStringLiteral("L"), {QStringLiteral("a")}));
    const v1::LocationSnapshot here = runTask(annConn->sendLocation(chat, point(10, 20)));
    const QByteArray saved = service.lastingState();

    LoopbackService restarted;
    restarted.restoreLastingState(saved);
    auto c = std::make_unique<ZunoConnection>(restarted.wsUrl());
    runTask(c->connect());
    // Bob signs in afresh on the new service, which knows his account from the restored state,
    // instead of reusing his earlier session.
    runTask(c->tokenAuth(restarted.signIn(bob).accessToken));
    EXPECT_EQ(runTask(c->getPoll(chat, created.seq())).results(1).count(), 1);
    const v1::TaskListSnapshot again = runTask(c->getTaskList(chat, list.seq()));
    EXPECT_EQ(again.tasks(0).text(), "a");
    // The single entry is the creation of the task; restoring must neither lose it nor add one of
    // its own.
    EXPECT_EQ(runTask(c->getTaskHistory(chat, list.seq(), again.tasks(0).task_id())).entries_size(), 1);
    EXPECT_DOUBLE_EQ(runTask(c->getLocation(chat, here.seq())).point().longitude(), 20);
    // New ids continue after the restored ones.
    const v1::TaskListSnapshot next = runTask(c->addTask(chat, list.seq(), QStringLiteral("b"), 0, 0, {}, 0));
    // The new task is appended at index 1. Were the counter to start over after a restart, its id
    // could equal that of the restored task, and calls naming a task by id would be ambiguous.
    EXPECT_GT(next.tasks(1).task_id(), again.tasks(0).task_id());
}

} // namespace
