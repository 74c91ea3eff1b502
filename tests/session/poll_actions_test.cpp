// Polls, task lists and locations against a scripted server over a real socket.
#include "sync_test_peer.h"

#include "fake_position.h"

#include "core/errors.h"
#include "protocol/api_error.h"

#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;
using Body = v1::Envelope::BodyCase;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;
constexpr qint64 kNewSeq = 77;   // what the server gives a new message
constexpr qint64 kAddedSeq = 79; // what the server names in its answer to an added poll option

// Whole seconds are kept; the nanoseconds field stays unset.
void setTime(google::protobuf::Timestamp* at, const QDateTime& when) { at->set_seconds(when.toSecsSinceEpoch()); }

// Runs a real session against a loopback server whose answers are scripted here. A call travels
// over the socket, is recorded in requests and is answered by answer(), after which a test
// compares the recorded envelope with what the session stored. Updates that the server would send
// by itself skip the socket and go through push(). Time comes from the shared clock, so a test
// that installs a manual one also controls expiry and the sender's reports.
class PollActionsTest : public ::testing::Test {
protected:
    PollActionsTest() {
        // Installed before the rig connects, because the first message of a connection is the
        // hello that this handler answers.
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            // Handshakes are answered without being recorded, so connecting or reconnecting does
            // not disturb the request counts the tests compare.
            if (r.envelope.has_hello())
                return Reply::helloAck();
            // Recorded before the answer is built, so the counts used in answer() include the
            // current request: the second request gives the title "v2". Refused requests are
            // recorded too.
            requests.push_back(r.envelope);
            // The flag is not cleared here. Once set, it refuses each following request, which
            // lets a test set it once and check several failures.
            if (refuseNext)
                return Reply::error(v1::ERROR_CODE_CONFLICT, QStringLiteral("version"));
            return Reply::with(answer(r.envelope));
        });
        rig.adopt(server.wsUrl());
        // Live location senders take their position from this fake instead of the device.
        Peer::d(s).locations.setPositionSource(&position);
    }

    // The snapshot the server answers with: its seq says where it belongs.
    v1::Envelope answer(const v1::Envelope& e) {
        // The helpers below fill this one envelope, and the switch runs at most one of them per
        // request. A request without a case gets an envelope with no body.
        v1::Envelope reply;
        const auto poll = [&](qint64 seq) {
            auto& p = *reply.mutable_poll_results_event();
            p.set_chat_id(kChat);
            p.set_seq(seq);
            // Ids are derived from the seq so a test can tell which message an answer belongs to:
            // seq 5 gives poll id 505, and seq 6 gives list id 606.
            p.set_poll_id(500 + seq);
            p.set_total_voters(int(requests.size()));
        };
        const auto list = [&](qint64 seq) {
            auto& l = *reply.mutable_task_list_event();
            l.set_chat_id(kChat);
            l.set_seq(seq);
            l.set_list_id(600 + seq);
            // The title acts as a version number. A later answer has a higher number, so a cached
            // list can be told from one fetched again.
            l.set_title("v" + std::to_string(requests.size()));
        };
        // A live location expires an hour after the session's current time, whatever duration the
        // request asked for. A stopped one is still marked live and keeps its expiry, so the
        // stopped flag is what tells it apart.
        const auto location = [&](qint64 seq, bool live, bool stopped) {
            auto& l = *reply.mutable_location_event();
            l.set_chat_id(kChat);
            l.set_seq(seq);
            l.set_sender_id(kMe);
            l.set_live(live);
            l.set_stopped(stopped);
            if (live)
                setTime(l.mutable_expires_at(), core::Clock::I().now().addSecs(3600));
        };
        switch (e.body_case()) {
        case Body::kCreatePoll: poll(kNewSeq); break;
        case Body::kPollVote: poll(e.poll_vote().seq()); break;
        // Unlike the other actions on an existing message, this answer names a different seq from
        // the request. That shows whether the session files the poll under the seq of the answer
        // or of the call.
        case Body::kPollAddOption: poll(kAddedSeq); break;
        case Body::kGetPoll: poll(e.get_poll().seq()); break;
        case Body::kCreateTaskList: list(kNewSeq); break;
        case Body::kAddTask: list(e.add_task().seq()); break;
        case Body::kUpdateTask: list(e.update_task().seq()); break;
        case Body::kSetTaskDone: list(e.set_task_done().seq()); break;
        case Body::kDeleteTask: list(e.delete_task().seq()); break;
        case Body::kCloseTaskList: list(e.close_task_list().seq()); break;
        case Body::kGetTaskList: list(e.get_task_list().seq()); break;
        case Body::kGetTaskHistory: reply.mutable_task_history()->add_entries()->set_event_id(9); break;
        case Body::kSendLocation: location(kNewSeq, false, false); break;
        case Body::kStartLiveLocation: location(kNewSeq, true, false); break;
        case Body::kUpdateLiveLocation: location(e.update_live_location().seq(), true, false); break;
        case Body::kStopLiveLocation: location(e.stop_live_location().seq(), true, true); break;
        // A loaded location looks like a running one of kMe, whoever started it. The tests use
        // this to show that such a snapshot alone does not start a sender.
        case Body::kGetLocation: location(e.get_location().seq(), true, false); break;
        default: break;
        }
        return reply;
    }

    // Looks at everything recorded since requests was last cleared, including requests that were
    // refused.
    int count(Body body) const {
        return int(std::count_if(requests.begin(), requests.end(), [&](const auto& e) { return e.body_case() == body; }));
    }
    static v1::GeoPoint point(double latitude = 55.75, double longitude = 37.62) {
        v1::GeoPoint p;
        p.set_latitude(latitude);
        p.set_longitude(longitude);
        p.set_accuracy_m(8);
        return p;
    }
    // My live location as an update from the server brings it.
    v1::LocationSnapshot myLive(qint64 seq, qint64 expiresInSeconds, qint64 sender = kMe) const {
        v1::LocationSnapshot l;
        l.set_chat_id(kChat);
        l.set_seq(seq);
        l.set_sender_id(sender);
        l.set_live(true);
        // A negative number of seconds puts the expiry in the past, so -1 makes a location that
        // ran out a second ago.
        setTime(l.mutable_expires_at(), core::Clock::I().now().addSecs(expiresInSeconds));
        return l;
    }
    // Delivers the snapshot as an unnumbered update directly to the applier, without the socket,
    // so its effect can be checked right after the call.
    void push(const v1::LocationSnapshot& location) {
        auto u = update(0, v1::UPDATE_KIND_LOCATION, location.chat_id());
        *u.mutable_location() = location;
        Peer::d(s).applier.applyUpdate(u);
    }
    bool sends(qint64 seq) const { return s.sendsLiveLocation(kChat, seq); }

    LoopbackServer server;
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    FakePosition position;
    std::vector<v1::Envelope> requests;
    bool refuseNext = false;
};

TEST_F(PollActionsTest, EveryActionSendsItsFieldsAndStoresTheAnswerAtOnce) {
    // One row per action: act runs it to its end, sent checks the envelope the server recorded,
    // and stored looks for the snapshot in the session under the expected seq.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void(const v1::Envelope&)> sent;
        std::function<bool()> stored;
    };
    const auto poll = [&](qint64 seq) { return s.pollResultsOf(kChat, seq) != nullptr; };
    const auto list = [&](qint64 seq) { return s.taskListOf(kChat, seq) != nullptr; };
    const auto location = [&](qint64 seq) { return s.locationOf(kChat, seq) != nullptr; };
    const std::vector<Case> cases{
        {"pollVote", [&] { runTask(s.pollVote(kChat, 5, 2)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.poll_vote().chat_id(), kChat);
             EXPECT_EQ(e.poll_vote().seq(), 5);
             EXPECT_EQ(e.poll_vote().option_idx(), 2);
         },
         [&] { return poll(5); }},
        {"pollAddOption (under the answer's seq)", [&] { runTask(s.pollAddOption(kChat, 5, QStringLiteral("Чай"))); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.poll_add_option().text(), "Чай"); },
         [&] { return poll(kAddedSeq); }},
        {"createPoll without a duration",
         [&] {
             CreatePollOptions o;
             o.quiz = true;
             o.correctIdx = {1};
             o.suggestOptions = true;
             runTask(s.createPoll(kChat, QStringLiteral("Q?"), {QStringLiteral("a"), QStringLiteral("b")}, o));
         },
         [](const v1::Envelope& e) {
             const auto& r = e.create_poll();
             EXPECT_EQ(r.question(), "Q?");
             EXPECT_EQ(r.options_size(), 2);
             EXPECT_TRUE(r.quiz());
             EXPECT_TRUE(r.suggest_options());
             EXPECT_FALSE(r.anonymous());
             EXPECT_EQ(r.correct_idx_size(), 1);
             // With no duration chosen, the field must be absent from the request rather than sent
             // as zero.
             EXPECT_FALSE(r.has_duration_seconds());
             // Parsing fails for an empty or malformed id and gives a null UUID, whose version is
             // not Random, so this also proves that an id was sent.
             EXPECT_EQ(QUuid::fromString(QString::fromStdString(r.client_msg_id())).version(), QUuid::Random);
         },
         [&] { return poll(kNewSeq); }},
        {"createPoll with a duration",
         [&] {
             CreatePollOptions o;
             o.durationSeconds = 600;
             o.anonymous = true;
             o.multiple = true;
             runTask(s.createPoll(kChat, QStringLiteral("Q?"), {QStringLiteral("a"), QStringLiteral("b")}, o));
         },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.create_poll().duration_seconds(), 600);
             EXPECT_TRUE(e.create_poll().anonymous());
             EXPECT_TRUE(e.create_poll().multiple());
         },
         [&] { return poll(kNewSeq); }},
        {"createTaskList", [&] { runTask(s.createTaskList(kChat, QStringLiteral("Дела"), {QStringLiteral("один")})); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.create_task_list().title(), "Дела");
             EXPECT_EQ(e.create_task_list().tasks_size(), 1);
             EXPECT_FALSE(e.create_task_list().client_msg_id().empty());
         },
         [&] { return list(kNewSeq); }},
        {"addTask without assignee and due time", [&] { runTask(s.addTask(kChat, 6, QStringLiteral("t"), 0, 0, QStringLiteral("n"), 2)); },
         [](const v1::Envelope& e) {
             // An assignee and a due time of 0 mean none, and both fields stay out of the request.
             // The next case passes real values and expects both to be present.
             EXPECT_FALSE(e.add_task().has_assignee_id());
             EXPECT_FALSE(e.add_task().has_due_at_unix());
             EXPECT_EQ(e.add_task().note(), "n");
             EXPECT_EQ(e.add_task().priority(), 2);
         },
         [&] { return list(6); }},
        {"addTask with assignee and due time", [&] { runTask(s.addTask(kChat, 6, QStringLiteral("t"), kBob, 1767300000)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.add_task().assignee_id(), kBob);
             EXPECT_EQ(e.add_task().due_at_unix(), 1767300000);
         },
         [&] { return list(6); }},
        {"updateTask of the priority only",
         [&] {
             TaskChanges c;
             c.priority = 3;
             // The current text and the base version go along with any change, while the optional
             // fields are sent just when set in the changes. Here that is the priority, so the
             // checks below expect no new text, assignee or status.
             runTask(s.updateTask(kChat, 6, 41, QStringLiteral("as is"), 4, c));
         },
         [](const v1::Envelope& e) {
             const auto& r = e.update_task();
             EXPECT_EQ(r.task_id(), 41);
             EXPECT_EQ(r.text(), "as is");
             EXPECT_EQ(r.base_version(), 4);
             EXPECT_EQ(r.priority(), 3);
             EXPECT_FALSE(r.has_text_new());
             EXPECT_FALSE(r.has_assignee_id());
             EXPECT_FALSE(r.has_status());
         },
         [&] { return list(6); }},
        {"setTaskDone", [&] { runTask(s.setTaskDone(kChat, 6, 41, true, 5)); },
         [](const v1::Envelope& e) {
             EXPECT_TRUE(e.set_task_done().done());
             EXPECT_EQ(e.set_task_done().base_version(), 5);
         },
         [&] { return list(6); }},
        {"setTaskStatus", [&] { runTask(s.setTaskStatus(kChat, 6, 41, v1::TASK_STATUS_IN_PROGRESS, 6)); },
         [](const v1::Envelope& e) {
             // A status change has no request of its own: it goes out as a task update, with the
             // text left empty.
             EXPECT_EQ(e.update_task().status(), int(v1::TASK_STATUS_IN_PROGRESS));
             EXPECT_EQ(e.update_task().base_version(), 6);
             EXPECT_TRUE(e.update_task().text().empty());
         },
         [&] { return list(6); }},
        {"deleteTask", [&] { runTask(s.deleteTask(kChat, 6, 41, 7)); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.delete_task().base_version(), 7); }, [&] { return list(6); }},
        {"closeTaskList", [&] { runTask(s.closeTaskList(kChat, 6, true)); },
         [](const v1::Envelope& e) { EXPECT_TRUE(e.close_task_list().closed()); }, [&] { return list(6); }},
        {"sendLocation", [&] { runTask(s.sendLocation(kChat, point())); },
         [](const v1::Envelope& e) {
             EXPECT_DOUBLE_EQ(e.send_location().point().latitude(), 55.75);
             EXPECT_DOUBLE_EQ(e.send_location().point().accuracy_m(), 8);
             EXPECT_FALSE(e.send_location().client_msg_id().empty());
         },
         [&] { return location(kNewSeq); }},
        {"updateLiveLocation", [&] { runTask(s.updateLiveLocation(kChat, 8, point(1, 2))); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.update_live_location().seq(), 8);
             EXPECT_DOUBLE_EQ(e.update_live_location().point().longitude(), 2);
         },
         [&] { return location(8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share a seq, such as 6 for the task lists, so a snapshot left by an
        // earlier case would make the stored check pass without a new answer.
        Peer::model(s).polls.clear();
        Peer::model(s).taskLists.clear();
        Peer::model(s).locations.clear();
        requests.clear();
        // Must exist before the action runs, or the signal would be missed. Clearing the model
        // directly above is not part of the count.
        QSignalSpy changed(&s, &ZunoSession::changed);
        c.act();
        // An assertion that ends the test, since front() below needs a recorded request.
        ASSERT_EQ(requests.size(), 1u);
        c.sent(requests.front());
        EXPECT_TRUE(c.stored());
        // One action must give exactly one changed signal, even though it both sends a request and
        // stores an answer.
        EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    }
    EXPECT_FALSE(sends(8)) << "a stored update of a live location starts no sender";

    requests.clear();
    // The history is handed to the caller and has no snapshot to look up, so it is checked apart
    // from the table.
    const v1::TaskHistory history = runTask(s.getTaskHistory(kChat, 6, 41));
    EXPECT_EQ(history.entries_size(), 1);
    EXPECT_EQ(requests.front().get_task_history().task_id(), 41);
}

TEST_F(PollActionsTest, OfflineActionsFailAndLoadersAnswerNothing) {
    // Seeds a cached list, which the unforced load further down can return without a connection.
    Peer::model(s).taskLists[kChat][6].set_list_id(1);
    auto offline = Peer::release(s);
    // Takes the task by value and moves it into the runner. Just a StateError is caught, so an
    // exception of another type leaves the helper and fails the test.
    const auto expectOffline = [](auto task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "expected a failure";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("нет соединения"));
        }
    };
    expectOffline(s.pollVote(kChat, 5, 0));
    expectOffline(s.createPoll(kChat, QStringLiteral("Q"), {QStringLiteral("a"), QStringLiteral("b")}));
    expectOffline(s.setTaskDone(kChat, 6, 1, true, 1));
    expectOffline(s.getTaskHistory(kChat, 6, 1));
    expectOffline(s.startLiveLocation(kChat, point(), 900));
    expectOffline(s.stopLiveLocation(kChat, 8));
    // Loaders report a missing connection as an empty result, where the actions above throw.
    EXPECT_FALSE(runTask(s.loadPoll(kChat, 5)));
    EXPECT_FALSE(runTask(s.loadLocation(kChat, 8)));
    EXPECT_TRUE(runTask(s.loadTaskList(kChat, 6))) << "the cached snapshot needs no connection";
    EXPECT_FALSE(runTask(s.loadTaskList(kChat, 6, true))) << "forced while offline";
    // The refusals are local: the server saw none of these calls.
    EXPECT_TRUE(requests.empty());
}

TEST_F(PollActionsTest, LoadersAnswerFromTheCacheUnlessForced) {
    // The second call returns the same poll, 500 + 5, but that alone would not prove caching,
    // because a new answer has the same id. The request count does.
    EXPECT_EQ(runTask(s.loadPoll(kChat, 5))->poll_id(), 505);
    EXPECT_EQ(runTask(s.loadPoll(kChat, 5))->poll_id(), 505);
    EXPECT_EQ(count(Body::kGetPoll), 1);

    // The poll was the first request, so the first list is "v2". The repeat stays at "v2" from the
    // cache, and the forced load makes the third request and gets "v3".
    EXPECT_EQ(runTask(s.loadTaskList(kChat, 6))->title(), "v2");
    EXPECT_EQ(runTask(s.loadTaskList(kChat, 6))->title(), "v2");
    EXPECT_EQ(runTask(s.loadTaskList(kChat, 6, true))->title(), "v3");
    EXPECT_EQ(s.taskListOf(kChat, 6)->title(), "v3");
    EXPECT_EQ(count(Body::kGetTaskList), 2);

    // Stays on for both loads below: one with nothing cached, and one forced over a cached list.
    refuseNext = true;
    EXPECT_FALSE(runTask(s.loadLocation(kChat, 8))) << "a failed load answers nothing";
    EXPECT_FALSE(runTask(s.loadTaskList(kChat, 6, true)));
    EXPECT_EQ(s.taskListOf(kChat, 6)->title(), "v3") << "and keeps what was cached";
}

TEST_F(PollActionsTest, AnErrorReplyReachesTheCallerAndLeavesTheSnapshot) {
    // A stored answer would replace this title with "v1", so finding it unchanged shows that the
    // refusal touched nothing.
    Peer::model(s).taskLists[kChat][6].set_title("seen");
    refuseNext = true;
    EXPECT_THROW(runTask(s.setTaskDone(kChat, 6, 41, true, 1)), ZunoApiError);
    EXPECT_THROW(runTask(s.startLiveLocation(kChat, point(), 900)), ZunoApiError);
    EXPECT_EQ(s.taskListOf(kChat, 6)->title(), "seen");
    // A refused start must leave no sender behind, not even for the seq a successful answer would
    // have named.
    EXPECT_FALSE(sends(kNewSeq));
}

TEST_F(PollActionsTest, ALateReplyAfterTheSessionMovedOnPatchesNothing) {
    // The account changed while the vote and the live location were on their way.
    auto vote = s.pollVote(kChat, 5, 1);
    // Both tasks are run to their end after the sign-in below, so their answers are handled when
    // the session already belongs to account 99.
    auto live = s.startLiveLocation(kChat, point(), 900);
    Peer::signIn(s, 99, "other");
    EXPECT_EQ(runTask(std::move(vote)).seq(), 5) << "the caller still gets the answer";
    runTask(std::move(live));
    // Storing these would put the first account's data into the model of the second.
    EXPECT_EQ(s.pollResultsOf(kChat, 5), nullptr);
    EXPECT_EQ(s.locationOf(kChat, kNewSeq), nullptr);
    EXPECT_FALSE(sends(kNewSeq));

    // The connection changed while a loader waited.
    Peer::signIn(s, kMe);
    // Back on the first account, so the changed connection is now the one difference between the
    // start of the load and its end.
    auto loading = s.loadTaskList(kChat, 6);
    auto old = Peer::release(s);
    rig.adopt(server.wsUrl());
    // The loader gives up its result here, whereas the vote above still returned its answer to the
    // caller.
    EXPECT_FALSE(runTask(std::move(loading)));
    EXPECT_EQ(s.taskListOf(kChat, 6), nullptr);
}

TEST_F(PollActionsTest, MyLiveLocationGetsOneSenderUntilItStops) {
    testsupport::ScopedManualClock clock;
    runTask(s.startLiveLocation(kChat, point(), 900));
    EXPECT_TRUE(sends(kNewSeq));
    // Kept to compare addresses: an equal pointer later means the same sender went on, not that a
    // new one took its place.
    const auto* first = Peer::d(s).locations.livePilot(kChat, kNewSeq);
    runTask(s.startLiveLocation(kChat, point(), 900)); // the server names the same message again
    EXPECT_EQ(Peer::d(s).locations.livePilot(kChat, kNewSeq), first) << "one sender per live location";
    // This snapshot has an earlier expiry than the stored one, 600 s instead of an hour, and still
    // must not replace the sender.
    push(myLive(kNewSeq, 600)); // its own update changes nothing either
    EXPECT_EQ(Peer::d(s).locations.livePilot(kChat, kNewSeq), first);

    // The sender reports through updateLiveLocation.
    clock->advance(2000);
    // The clock moves at once, but the report crosses a real socket, so the test has to wait until
    // the server has recorded it.
    ASSERT_TRUE(waitUntil([&] { return count(Body::kUpdateLiveLocation) == 1; }));
    EXPECT_EQ(requests.back().update_live_location().seq(), kNewSeq);

    runTask(s.stopLiveLocation(kChat, kNewSeq));
    EXPECT_FALSE(sends(kNewSeq));
    EXPECT_TRUE(s.locationOf(kChat, kNewSeq)->stopped()) << "the stored snapshot is the answer";
    // The snapshot is live, unexpired and from kMe, so it would fit a running location. What keeps
    // the sender off is that the stop removed the record of the start.
    push(myLive(kNewSeq, 600)); // a late update from before the stop
    EXPECT_FALSE(sends(kNewSeq)) << "stopping forgot that this device started it";
}

TEST_F(PollActionsTest, SnapshotsStopSendersAndStartOnlyThoseStartedHere) {
    runTask(s.startLiveLocation(kChat, point(), 900));
    ASSERT_TRUE(sends(kNewSeq));
    struct Case {
        const char* name;
        v1::LocationSnapshot snapshot;
        bool sends;
    };
    // The two snapshots here fit a running location of mine except for one detail each: a missing
    // expiry or the stopped flag.
    auto noExpiry = myLive(kNewSeq, 600);
    noExpiry.clear_expires_at();
    auto stopped = myLive(kNewSeq, 600);
    stopped.set_stopped(true);
    // The order matters. The first row ends the sender and forgets the start, and the second row
    // repeats the same seq with a valid expiry to show that it stays off.
    const std::vector<Case> cases{
        {"expired a second ago", myLive(kNewSeq, -1), false},
        {"running again", myLive(kNewSeq, 600), false}, // the expiry forgot it: it never resumes
        {"another device of mine started it", myLive(40, 600), false},
        {"another member's", myLive(41, 600, kBob), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        push(c.snapshot);
        EXPECT_EQ(sends(c.snapshot.seq()), c.sends);
    }
    // Each round starts the location again, because the snapshot before it ended the sender and a
    // second check would otherwise pass with nothing running.
    for (const auto& over : {noExpiry, stopped}) {
        runTask(s.startLiveLocation(kChat, point(), 900));
        ASSERT_TRUE(sends(kNewSeq));
        push(over);
        EXPECT_FALSE(sends(kNewSeq));
    }
    // Loading my live location started elsewhere starts nothing either.
    EXPECT_TRUE(runTask(s.loadLocation(kChat, 42)));
    // The scripted answer is live, sent by kMe and an hour from expiry, so the absent local start
    // is what prevents a sender.
    EXPECT_FALSE(sends(42));
}

TEST_F(PollActionsTest, LiveLocationsStartedHereResumeAfterARestart) {
    runTask(s.startLiveLocation(kChat, point(), 900));
    ASSERT_TRUE(sends(kNewSeq));
    // The key ends in the account id, 1 for kMe, and the value joins chat and seq: chat 10 and
    // message 77 give "10:77".
    const auto rows = rig.db().queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'live_locations_started:1'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().value(QStringLiteral("value")).toString(), QStringLiteral("10:77"));

    // A reset stops every sender; the account's database still knows the key.
    Peer::d(s).resetLifecycle();
    EXPECT_FALSE(sends(kNewSeq));
    // Gives the session the account's database again, with the row checked above still in it.
    Peer::setDb(s, rig.openDb());
    // A cached snapshot would answer the load without a request, so it is removed to make the
    // session ask the server and process a fresh one.
    Peer::model(s).locations.clear();
    rig.adopt(server.wsUrl());
    EXPECT_TRUE(runTask(s.loadLocation(kChat, kNewSeq)));
    EXPECT_TRUE(sends(kNewSeq)) << "resumed from the loaded snapshot";

    // Another account on this device never inherits them.
    Peer::d(s).resetLifecycle();
    Peer::signIn(s, 99, "other");
    // The sender is account 99 itself, so the location counts as its own. The stored start belongs
    // to the key of account 1 and must not apply here.
    push(myLive(kNewSeq, 600, 99));
    EXPECT_FALSE(sends(kNewSeq));
}

} // namespace
} // namespace zuno
