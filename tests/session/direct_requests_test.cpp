// Requests screens make through the session without patching the model: they
// go on the online connection, and while there is none they fail cleanly.
#include "sync_test_peer.h"

#include "core/no_connection_error.h"
#include "session/direct_requests.h"

#include <gtest/gtest.h>

#include <functional>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;

// Runs the session's direct requests against a loopback server that answers the handshake itself
// and records the kind of each request that follows it.
class DirectRequestsTest : public ::testing::Test {
protected:
    DirectRequestsTest() {
        // The handler reads admits when a hello arrives, so a test has to change it before
        // adopting a connection. A hello returns early and is not recorded, which lets requests
        // stay empty after a successful handshake.
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            if (r.envelope.has_hello()) {
                v1::HelloAck ack;
                ack.set_conference_admission(admits);
                return Reply::helloAck(ack);
            }
            requests.push_back(r.envelope.body_case());
            v1::Envelope reply;
            if (r.envelope.has_my_bots())
                reply.mutable_my_bots_result()->add_bots()->set_username("helper_bot");
            return r.envelope.has_my_bots() ? Reply::with(reply) : Reply::ok();
        });
    }

    DirectRequests& direct() { return directRequests(*rig.session); }

    // Declared before rig, so it is destroyed after the session that talks to it.
    LoopbackServer server;
    SessionRig rig{1};
    bool admits = true;
    std::vector<v1::Envelope::BodyCase> requests;
};

TEST_F(DirectRequestsTest, WithoutAnOnlineConnectionEveryRequestFailsWithNoConnectionAndSendsNothing) {
    struct Case {
        const char* name;
        // One signature for requests with different results: the wrappers await the result and
        // drop it, while calls that already give a Task<> are returned directly.
        std::function<QCoro::Task<>(DirectRequests&)> run;
    };
    const Case cases[] = {
        {"activeConference", [](DirectRequests& r) -> QCoro::Task<> { co_await r.activeConference(10); }},
        {"previewConferenceLink", [](DirectRequests& r) -> QCoro::Task<> { co_await r.previewConferenceLink(u"t"_qs); }},
        {"createConferenceLink", [](DirectRequests& r) -> QCoro::Task<> { co_await r.createConferenceLink(500); }},
        {"revokeConferenceLink", [](DirectRequests& r) { return r.revokeConferenceLink(500); }},
        {"kickConferenceMember", [](DirectRequests& r) { return r.kickConferenceMember(500, 20); }},
        {"myBots", [](DirectRequests& r) -> QCoro::Task<> { co_await r.myBots(); }},
        {"createBot", [](DirectRequests& r) -> QCoro::Task<> { co_await r.createBot(u"b_bot"_qs, u"B"_qs); }},
        {"revokeBotToken", [](DirectRequests& r) -> QCoro::Task<> { co_await r.revokeBotToken(7); }},
        {"addMember", [](DirectRequests& r) -> QCoro::Task<> { co_await r.addMember(10, u"anna"_qs); }},
        {"addChannelSubscriber",
         [](DirectRequests& r) -> QCoro::Task<> { co_await r.addChannelSubscriber(10, u"anna"_qs); }},
    };
    // No connection at all, then one that is adopted but not online (a reconnect in progress).
    for (const bool adopted : {false, true}) {
        // The pass without a connection has to come first, because adopting is not undone between
        // passes.
        if (adopted) {
            rig.adopt(server.wsUrl());
            Peer::setOffline(*rig.session);
        }
        for (const Case& c : cases) {
            try {
                // An exception of another type is not caught below and fails the test too.
                runTask(c.run(direct()));
                ADD_FAILURE() << c.name << " succeeded";
            } catch (const NoConnectionError& e) {
                EXPECT_EQ(e.text(), u"нет соединения"_qs) << c.name;
            }
        }
    }
    // Covers both passes, twenty calls in all; the second pass's handshake does not count here.
    EXPECT_TRUE(requests.empty());
}

TEST_F(DirectRequestsTest, OnlineARequestReachesTheServer) {
    rig.adopt(server.wsUrl());
    runTask(direct().revokeConferenceLink(500));
    EXPECT_EQ(runTask(direct().myBots()).bots(0).username(), "helper_bot");
    // The kinds are compared in call order, so this also shows that each call sent exactly one
    // request.
    EXPECT_EQ(requests, (std::vector{v1::Envelope::kConferenceLinkRevoke, v1::Envelope::kMyBots}));
}

TEST_F(DirectRequestsTest, TheSerialTellsConnectionsApartAndAdmissionFollowsTheHandshake) {
    // Zero is the serial of having no connection, so a real connection must get another value.
    EXPECT_EQ(direct().connectionSerial(), 0u);
    EXPECT_FALSE(direct().hasConnection());
    EXPECT_FALSE(direct().conferenceAdmission());

    rig.adopt(server.wsUrl());
    const quint64 first = direct().connectionSerial();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(direct().connectionSerial(), first) << "the same connection keeps its serial";
    EXPECT_TRUE(direct().conferenceAdmission());

    auto lost = Peer::release(*rig.session);
    EXPECT_EQ(direct().connectionSerial(), 0u);
    lost.reset(); // the next connection may take the freed one's address
    // Set between the two handshakes, so the second connection gets the opposite answer from the
    // first.
    admits = false;
    rig.adopt(server.wsUrl());
    const quint64 second = direct().connectionSerial();
    EXPECT_NE(second, 0u);
    // Comparing with the first serial shows that a replacement is told apart even after a spell at
    // zero.
    EXPECT_NE(second, first);
    EXPECT_FALSE(direct().conferenceAdmission());
}

} // namespace
} // namespace zuno
