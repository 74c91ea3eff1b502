// What the call sheets change in the engine: the quality choices, screen
// protection, invitations and conference entry.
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

TEST_F(CallSheetReadsTest, AQualityChoiceKeepsTheOtherDirectionAndAnUnchangedOneIsSilent) {
    calls->setQuality(CallQuality::audioOnly, std::nullopt);
    EXPECT_EQ(calls->sendQuality(), CallQuality::audioOnly);
    EXPECT_EQ(calls->receiveQuality(), CallQuality::automatic);
    EXPECT_EQ(notified, 1);
    calls->setQuality(std::nullopt, CallQuality::voiceScreen);
    EXPECT_EQ(calls->sendQuality(), CallQuality::audioOnly);
    EXPECT_EQ(calls->receiveQuality(), CallQuality::voiceScreen);
    calls->setQuality(CallQuality::audioOnly, CallQuality::voiceScreen);
    calls->setQuality(std::nullopt, std::nullopt);
    EXPECT_EQ(notified, 2) << "the same pair of choices changes nothing";
}

TEST_F(CallSheetReadsTest, ScreenProtectionAndSeededNamesEndWithTheCall) {
    goActive();
    calls->setSecureScreen(true);
    EXPECT_TRUE(calls->secureScreen());
    v1::Account dana;
    dana.set_id(30);
    dana.set_display_name("Dana");
    dana.set_username("dana");
    calls->seedParticipantInfo(dana);
    const int before = notified;
    calls->seedParticipantInfo(dana);
    EXPECT_EQ(notified, before) << "the same name again is no change";
    EXPECT_EQ(calls->participantInfo().value(30), (CallParticipantInfo{u"Dana"_qs, u"dana"_qs, {}}));
    calls->hangUp();
    settle();
    clock->advance(CallService::endedHoldMs());
    settle();
    EXPECT_FALSE(calls->secureScreen());
    EXPECT_TRUE(calls->participantInfo().isEmpty());
}

TEST_F(CallSheetReadsTest, InvitationsNeedAnActiveCallAndNameWhoRings) {
    EXPECT_THROW(testsupport::runTask(calls->inviteParticipants({30})), StateError);
    EXPECT_EQ(host->count(QStringLiteral("invite")), 0);
    goActive();
    auto* ok = host->answer.add_results();
    ok->set_account_id(30);
    ok->set_ok(true);
    ok->set_display_name("Dana");
    auto* busy = host->answer.add_results();
    busy->set_account_id(31);
    busy->set_code(5);
    const v1::CallInvited answer = testsupport::runTask(calls->inviteParticipants({30, 31}));
    EXPECT_EQ(answer.results_size(), 2);
    EXPECT_EQ(host->asked, (QList<qint64>{30, 31}));
    EXPECT_EQ(host->last(QStringLiteral("invite"))->callId, 500);
    EXPECT_EQ(calls->memberStates().value(30), 1) << "an accepted invitation is an invited member";
    EXPECT_FALSE(calls->memberStates().contains(31));
    EXPECT_EQ(calls->participantInfo().value(30).displayName, u"Dana"_qs);
}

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
