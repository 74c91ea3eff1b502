// Conference entry from the call sheets: the running call comes back, a second
// one is refused.
#include "fake_call_env.h"

#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

using namespace calltest;

namespace {

// A host whose server answers invitations with `answer`.
struct InvitingHost : FakeHost {
    v1::CallInvited answer;
    QList<qint64> asked;
    QCoro::Task<v1::CallInvited> callInvite(qint64 callId, QList<qint64> accounts) override {
        sent.push_back({QStringLiteral("invite"), callId});
        asked = accounts;
        co_return answer;
    }
};

class CallSheetReadsTest : public ::testing::Test {
protected:
    CallSheetReadsTest() {
        auto h = std::make_unique<InvitingHost>();
        host = h.get();
        calls = std::make_unique<CallService>(std::move(h), std::make_unique<FakeBackend>());
        QObject::connect(calls.get(), &CallService::changed, [this] { ++notified; });
    }
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void goActive() {
        calls->startCall(7);
        settle();
        v1::Envelope env;
        env.mutable_call_accepted()->mutable_call()->set_id(500);
        env.mutable_call_accepted()->set_sdp_answer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
        calls->handlePush(env);
        settle();
        ASSERT_EQ(calls->phase(), CallPhase::active);
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedLocale en{QStringLiteral("en")};
    InvitingHost* host = nullptr;
    std::unique_ptr<CallService> calls;
    int notified = 0;
};

TEST_F(CallSheetReadsTest, EnteringTheRunningCallBringsItBackAndAnotherIsRefused) {
    goActive();
    calls->minimize();
    v1::ConferencePreview same;
    same.mutable_call()->set_id(500);
    testsupport::runTask(calls->enterConference(same, {}));
    EXPECT_FALSE(calls->minimized());
    v1::ConferencePreview other;
    other.mutable_call()->set_id(501);
    try {
        testsupport::runTask(calls->enterConference(other, u"tok"_qs));
        ADD_FAILURE() << "entered a second call";
    } catch (const StateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"already in a call"_qs);
    }
}

} // namespace
