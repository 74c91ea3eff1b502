// Three call engines with real webrtcbin backends over 127.0.0.1: two are in a
// group call, the third was not rung and enters it as a conference; it waits
// for the members' offers and ends up with media both ways on every pair.
#include "calls/call_ringtone.h"
#include "calls/call_service.h"
#include "calls/gst_rtc_backend.h"
#include "support/call_mesh_relay.h"
#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuno;

namespace {

class GstConferenceJoin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rtc::GstRtcBackend::available())
            GTEST_SKIP() << "webrtcbin is not installed";
        qputenv("ZUNO_CALLS_LOOPBACK", "1");
        qputenv("ZUNO_CALLS_TEST_MEDIA", "1");
        CallRingtone::setPlayer([](const QByteArray&) {});
        for (qint64 id = 1; id <= 3; ++id)
            members[id] = std::make_unique<CallService>(std::make_unique<testsupport::CallMeshRelayHost>(relay, id),
                                                        std::make_unique<rtc::GstRtcBackend>(rtc::GstBackendOptions{true}));
    }
    void TearDown() override {
        for (auto& [id, s] : members)
            s->hangUp();
        // What the hang-ups sent through the relay is handled before it forgets anyone.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::none_of(members.begin(), members.end(),
                                    [](const auto& m) { return m.second->reads().inCall(); });
            },
            20000));
        testsupport::drainQueuedEvents();
        for (auto& [id, s] : members)
            relay.forget(id);
        members.clear();
        CallRingtone::setPlayer(nullptr);
        qunsetenv("ZUNO_CALLS_LOOPBACK");
        qunsetenv("ZUNO_CALLS_TEST_MEDIA");
    }
    bool audioBothWays() const {
        for (const auto& [id, s] : members) {
            std::set<qint64> with;
            for (const CallPeer* p : s->reads().peers())
                if (p->audioArrived)
                    with.insert(p->remoteId);
            if (with.size() != members.size() - 1)
                return false;
        }
        return true;
    }
    std::string describe() const {
        std::string out;
        for (const auto& [id, s] : members) {
            out += std::to_string(id) + ":";
            for (const CallPeer* p : s->reads().peers())
                out += " " + std::to_string(p->remoteId) + (p->audioArrived ? "a" : "") + "/" +
                       p->connectionState.toStdString();
            out += "; ";
        }
        return out;
    }

    testsupport::CallMeshRelay relay;
    std::map<qint64, std::unique_ptr<CallService>> members;
};

TEST_F(GstConferenceJoin, AMemberNotRungEntersAndEveryPairCarriesAudio) {
    relay.add(1, members[1].get());
    relay.add(2, members[2].get());
    members[1]->startCall(testsupport::CallMeshRelay::kChat);
    ASSERT_TRUE(QTest::qWaitFor([&] { return members[2]->reads().phase() == CallPhase::incoming; }, 5000));
    members[2]->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return members[1]->reads().phase() == CallPhase::active; }, 10000));

    relay.add(3, members[3].get()); // hears the call only from now on
    v1::ConferencePreview preview;
    preview.mutable_call()->set_id(relay.callId());
    preview.mutable_call()->set_chat_id(testsupport::CallMeshRelay::kChat);
    preview.mutable_call()->set_caller_id(1);
    preview.mutable_call()->set_is_group(true);
    members[3]->enterConference(preview, QStringLiteral("tok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return audioBothWays(); }, 20000)) << describe();
    EXPECT_EQ(members[3]->reads().phase(), CallPhase::active);
    EXPECT_EQ(members[3]->reads().memberStates().value(1), 2);
}

} // namespace
