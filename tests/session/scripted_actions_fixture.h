#pragma once

// A session signed in over a scripted server that answers each request kind as
// the test says (ok when it says nothing), with a failure or a reconnect
// injected into the next request on demand. Time is the manual clock.

#include "sync_test_peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace synctest {

class ScriptedActionsTest : public ::testing::Test {
protected:
    using Answer = std::function<zuno::v1::Envelope(const zuno::v1::Envelope& request)>;

    explicit ScriptedActionsTest(bool withDb = true) : rig(1, withDb) {
        server.setFallbackHandler([this](const testsupport::LoopbackServer::Request& r) {
            using testsupport::Reply;
            if (r.envelope.has_hello())
                return Reply::helloAck();
            requests.push_back(r.envelope);
            if (duringRequest)
                duringRequest();
            if (failure)
                return *failure;
            if (const auto it = answers.find(r.envelope.body_case()); it != answers.end())
                return Reply::with(it->second(r.envelope));
            return Reply::ok();
        });
        rig.adopt(server.wsUrl());
    }

    int count(zuno::v1::Envelope::BodyCase kind) const {
        return int(std::count_if(requests.begin(), requests.end(), [&](const auto& e) { return e.body_case() == kind; }));
    }
    // The next request is answered after the session moved on to a new connection;
    // the old one stays open, so its answer still arrives.
    void reconnectDuringRequest() {
        spare = std::make_unique<zuno::ZunoConnection>(server.wsUrl());
        runTask(spare->connect());
        duringRequest = [this] {
            if (!spare)
                return;
            retired.push_back(zuno::SyncTestPeer::release(s));
            zuno::SyncTestPeer::adopt(s, std::move(spare));
        };
    }
    // The next request is answered after another account signed in.
    void switchAccountDuringRequest(qint64 accountId) {
        duringRequest = [this, accountId] { zuno::SyncTestPeer::signIn(s, accountId, "other"); };
    }
    // The next requests are answered as scripted again.
    void clearInjected() {
        failure.reset();
        duringRequest = nullptr;
    }
    void goOffline() { retired.push_back(zuno::SyncTestPeer::release(s)); }
    // A request sent before this one has reached the server once it is answered.
    void roundTrip() { runTask(s.connection()->heartbeat()); }

    testsupport::ScopedManualClock clock;
    testsupport::LoopbackServer server;
    SessionRig rig;
    zuno::ZunoSession& s = *rig.session;
    std::map<zuno::v1::Envelope::BodyCase, Answer> answers;
    std::vector<zuno::v1::Envelope> requests;
    std::optional<testsupport::Reply> failure;
    std::function<void()> duringRequest;
    std::unique_ptr<zuno::ZunoConnection> spare;
    std::vector<std::unique_ptr<zuno::ZunoConnection>> retired;
};

} // namespace synctest
