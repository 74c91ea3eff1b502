// Four call engines in one process, each with its own webrtcbin backend, in one
// group call over 127.0.0.1: every pair connects with audio and video both
// ways, and a member that leaves (its pipeline torn down) and joins again is
// rebuilt by everyone; a screen share reaches every other member and stops,
// without a renegotiation.
#include "calls/call_ringtone.h"
#include "calls/call_service.h"
#include "calls/gst_rtc_backend.h"
#include "calls/video_frame_slot.h"
#include "support/call_mesh_relay.h"
#include "support/run_task.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuno;

namespace {

class EnvVar {
public:
    EnvVar(const char* name, const char* value) : _name(name), _old(qgetenv(name)), _had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvVar() {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    const char* _name;
    QByteArray _old;
    bool _had;
};

class GstLoopbackMesh : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rtc::GstRtcBackend::available())
            GTEST_SKIP() << "webrtcbin is not installed";
        CallRingtone::setPlayer([](const QByteArray&) {});
        for (qint64 id = 1; id <= 4; ++id) {
            auto service = std::make_unique<CallService>(std::make_unique<testsupport::CallMeshRelayHost>(relay, id),
                                                         std::make_unique<rtc::GstRtcBackend>(rtc::GstBackendOptions{true}));
            relay.add(id, service.get());
            members[id] = std::move(service);
        }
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
    }

    // Every member has a pair with each of the others, with audio and video arrived.
    bool fullMesh() const {
        for (const auto& [id, s] : members) {
            std::set<qint64> with;
            for (const CallPeer* p : s->reads().peers())
                if (p->audioArrived && p->videoArrived)
                    with.insert(p->remoteId);
            if (with.size() != members.size() - 1 || with.count(id))
                return false;
        }
        return true;
    }
    std::string describe() const {
        std::string out;
        for (const auto& [id, s] : members) {
            out += std::to_string(id) + ":";
            for (const CallPeer* p : s->reads().peers())
                out += " " + std::to_string(p->remoteId) + (p->audioArrived ? "a" : "") + (p->videoArrived ? "v" : "") +
                       "/" + p->connectionState.toStdString();
            out += "; ";
        }
        return out;
    }
    void answer(qint64 id) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return members[id]->reads().phase() == CallPhase::incoming; }, 5000)) << id;
        members[id]->media().setCameraEnabled(true);
        members[id]->accept();
    }

    // Every member's remote description of each of its pairs.
    std::map<std::pair<qint64, qint64>, QString> descriptions() const {
        std::map<std::pair<qint64, qint64>, QString> out;
        for (const auto& [id, s] : members)
            for (const CallPeer* p : s->reads().peers())
                if (p->pc)
                    out[{id, p->remoteId}] = p->pc->remoteDescription();
        return out;
    }
    // Whether every member but 2 decodes `frames` more of another member's camera.
    bool camerasMoveOn(quint64 frames) const {
        std::map<qint64, std::pair<std::shared_ptr<rtc::VideoFrameSlot>, quint64>> from;
        for (qint64 id : {1, 3, 4}) {
            const auto slot = members.at(id)->reads().remoteVideoOf(id == 1 ? 3 : 1);
            if (!slot)
                return false;
            from[id] = {slot, slot->framesPut()};
        }
        return QTest::qWaitFor(
            [&] {
                for (const auto& [id, seen] : from)
                    if (seen.first->framesPut() < seen.second + frames)
                        return false;
                return true;
            },
            20000);
    }
    // What member `id` decodes of `from`'s video: the picture's size.
    QSize pictureOf(qint64 id, qint64 from) const {
        const auto slot = members.at(id)->reads().remoteVideoOf(from);
        return slot ? slot->latest().size() : QSize();
    }

    EnvVar loopback{"ZUNO_CALLS_LOOPBACK", "1"};
    EnvVar testMedia{"ZUNO_CALLS_TEST_MEDIA", "1"};
    testsupport::CallMeshRelay relay;
    std::map<qint64, std::unique_ptr<CallService>> members;
};

TEST_F(GstLoopbackMesh, EveryPairCarriesMediaBothWaysAndARejoinedMemberIsRebuilt) {
    members[1]->startCall(testsupport::CallMeshRelay::kChat);
    members[1]->media().setCameraEnabled(true); // a placed call starts as an audio call
    for (qint64 id : {2, 3, 4})
        answer(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fullMesh(); }, 20000)) << describe();
    for (const auto& [id, s] : members) {
        EXPECT_EQ(s->reads().phase(), CallPhase::active) << id;
        EXPECT_EQ(s->reads().memberStates().size(), 4u) << id;
    }
    // The test tone of every member is loud at every other one.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto heard = members[2]->watches().speaking();
            return heard.value(1) && heard.value(3) && heard.value(4);
        },
        5000));

    // Member 3 leaves: its pipeline goes, and the others drop their pairs with it.
    members[3]->hangUp();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (qint64 id : {1, 2, 4})
                if (members[id]->reads().peers().size() != 2 || members[id]->reads().memberStates().value(3) != 3)
                    return false;
            return members[3]->reads().peers().isEmpty();
        },
        5000))
        << describe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return members[3]->reads().phase() == CallPhase::idle; }, 5000));

    // Rung again, it joins with a higher mesh generation: everyone offers to it.
    relay.ring(3);
    answer(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fullMesh(); }, 20000)) << describe();
}

TEST_F(GstLoopbackMesh, AScreenShareReachesEveryMemberAndStopsWithoutRenegotiating) {
    members[1]->startCall(testsupport::CallMeshRelay::kChat);
    members[1]->media().setCameraEnabled(true);
    for (qint64 id : {2, 3, 4})
        answer(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fullMesh(); }, 20000)) << describe();
    // The test camera is 320x240, the test screen 640x360.
    const QSize camera(320, 240), screen(640, 360);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictureOf(1, 2) == camera; }, 5000));
    const auto before = descriptions();
    ASSERT_EQ(before.size(), 12u);

    members[2]->media().setVideoSource(VideoSource::screen);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (qint64 id : {1, 3, 4})
                if (members[id]->reads().presenterId() != 2 || pictureOf(id, 2) != screen)
                    return false;
            return members[2]->media().screenSharing();
        },
        8000))
        << describe();
    for (qint64 id : {1, 3, 4})
        EXPECT_EQ(pictureOf(id, id == 1 ? 3 : 1), camera) << id << ": the others' cameras stay";

    members[2]->media().setVideoSource(VideoSource::off);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (qint64 id : {1, 3, 4})
                if (members[id]->reads().remoteScreenOn())
                    return false;
            return !members[2]->media().screenSharing();
        },
        5000));
    EXPECT_FALSE(members[2]->media().videoOn());
    // A renegotiation the stop set off would be done by the time every member
    // has decoded some more of another's camera.
    ASSERT_TRUE(camerasMoveOn(10)) << describe();
    testsupport::drainQueuedEvents();
    EXPECT_TRUE(fullMesh()) << describe();
    EXPECT_EQ(descriptions(), before) << "no pair renegotiated for the share";
}

} // namespace
