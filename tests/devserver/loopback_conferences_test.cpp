// The running group call of a chat as the development server keeps it: its
// conference link, removals by the organizer, admission and invitations.
#include "devserver/loopback_service.h"
#include "protocol/connection.h"

#include "loopback_fixture.h"
#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::runTask;

class ConferencesTest : public devservertest::ListeningClientsFixture {
protected:
    // Places a running call straight into the service instead of having clients start one. Ann is
    // the organizer because she is the caller. The occupied count must agree with the two
    // participants, and a capacity of 3 leaves one seat, so a single admission fills the call. Cat
    // is in the chat but not in the call; the fourth person is in neither.
    ConferencesTest() {
        ann = person("ann");
        bob = person("bob");
        cat = person("cat");
        out = person("out");
        chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Hike"));
        service.setConferenceAdmission(true);
        // Ann organizes; Bob is in the call with her.
        v1::ConferencePreview running;
        running.mutable_call()->set_id(callId);
        running.mutable_call()->set_chat_id(chat);
        running.mutable_call()->set_caller_id(ann);
        running.mutable_call()->add_participants(ann);
        running.mutable_call()->add_participants(bob);
        running.set_title("Hike");
        running.set_occupied(2);
        running.set_capacity(3);
        service.setActiveConference(chat, running);
    }
    template <typename T>
    static v1::ErrorCode refused(QCoro::Task<T> task) {
        return testsupport::refusalCode(std::move(task));
    }
    // With no running call this gives an empty preview, whose counts read as 0, instead of
    // failing.
    v1::ConferencePreview activeAs(const char* name) {
        auto answer = runTask(client(name).activeConference(chat));
        return answer.value_or(v1::ConferencePreview{});
    }

    testsupport::ScopedManualClock clock;
    static constexpr qint64 callId = 9001;
    qint64 ann = 0, bob = 0, cat = 0, out = 0, chat = 0;
};

TEST_F(ConferencesTest, OnlyTheOrganizerMakesALinkAndANewOneReplacesTheOld) {
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    EXPECT_EQ(refused(bobClient.createConferenceLink(callId)), v1::ERROR_CODE_FORBIDDEN);
    // One above the running call's id, so it names no call.
    EXPECT_EQ(refused(annClient.createConferenceLink(callId + 1)), v1::ERROR_CODE_NOT_FOUND);

    const v1::ConferenceLink first = runTask(annClient.createConferenceLink(callId));
    EXPECT_FALSE(first.token().empty());
    // The link lives 3600 seconds. Exact equality holds because the manual clock does not move
    // between the request and the check.
    EXPECT_EQ(first.expires_at_unix(), clock->now().toSecsSinceEpoch() + 3600);
    const v1::ConferencePreview seen = runTask(client("out").previewConferenceLink(QString::fromStdString(first.token())));
    EXPECT_EQ(seen.call().id(), callId) << "a link shows the call to someone outside the chat";
    EXPECT_EQ(seen.title(), "Hike");

    const v1::ConferenceLink second = runTask(annClient.createConferenceLink(callId));
    EXPECT_NE(second.token(), first.token());
    // Bob is in the call himself and is still refused, so it is the old token that no longer
    // works, not his access.
    EXPECT_EQ(refused(bobClient.previewConferenceLink(QString::fromStdString(first.token()))),
              v1::ERROR_CODE_NOT_FOUND);
    runTask(bobClient.previewConferenceLink(QString::fromStdString(second.token())));

    EXPECT_EQ(refused(bobClient.revokeConferenceLink(callId)), v1::ERROR_CODE_FORBIDDEN);
    runTask(annClient.revokeConferenceLink(callId));
    EXPECT_EQ(refused(bobClient.previewConferenceLink(QString::fromStdString(second.token()))),
              v1::ERROR_CODE_NOT_FOUND);
}

TEST_F(ConferencesTest, ALinkStopsAtItsExpiryAndWithItsCall) {
    const v1::ConferenceLink link = runTask(client("ann").createConferenceLink(callId));
    const QString token = QString::fromStdString(link.token());
    ZunoConnection& outClient = client("out");
    // One second before the hour the link still opens the preview; after one more second, at
    // exactly 3600, it is gone.
    clock->advance(3599 * 1000);
    runTask(outClient.previewConferenceLink(token));
    clock->advance(1000);
    EXPECT_EQ(refused(outClient.previewConferenceLink(token)), v1::ERROR_CODE_NOT_FOUND);

    // A fresh link with its whole hour left, so the refusal after the call is taken away cannot
    // come from expiry.
    const v1::ConferenceLink again = runTask(client("ann").createConferenceLink(callId));
    service.setActiveConference(chat, std::nullopt);
    EXPECT_EQ(refused(outClient.previewConferenceLink(QString::fromStdString(again.token()))),
              v1::ERROR_CODE_NOT_FOUND);
}

TEST_F(ConferencesTest, AdmissionTakesASeatOnceAndAFullCallRefuses) {
    const v1::ConferenceLink link = runTask(client("ann").createConferenceLink(callId));
    const QString token = QString::fromStdString(link.token());
    ZunoConnection& outClient = client("out");
    EXPECT_EQ(refused(outClient.admitConference(callId, QStringLiteral("i-out"), std::nullopt)),
              v1::ERROR_CODE_FORBIDDEN)
        << "without the link only members of the chat come in";
    const v1::CallJoined joined = runTask(outClient.admitConference(callId, QStringLiteral("i-out"), token));
    EXPECT_EQ(joined.call_id(), callId);
    // Two were in the call, so the newcomer is the third and stands at the end of the list, at
    // index 2.
    EXPECT_EQ(joined.participants_size(), 3);
    EXPECT_EQ(joined.participants(2).username(), "out");
    runTask(outClient.admitConference(callId, QStringLiteral("i-out"), token)); // a retry takes no second seat
    const v1::ConferencePreview full = activeAs("bob");
    EXPECT_EQ(full.occupied(), 3);
    EXPECT_TRUE(full.full());
    // Cat needs no link as a member of the chat, so what refuses her is the missing seat: 3 of 3
    // are taken.
    EXPECT_EQ(refused(client("cat").admitConference(callId, QStringLiteral("i-cat"), std::nullopt)),
              v1::ERROR_CODE_CONFLICT);
}

TEST_F(ConferencesTest, TheOrganizerRemovesOthersButNotHerself) {
    ZunoConnection& annClient = client("ann");
    // Each refusal has its own code: Bob is not the organizer, Ann names herself, and Cat has no
    // seat to lose.
    EXPECT_EQ(refused(client("bob").kickConferenceMember(callId, ann)), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refused(annClient.kickConferenceMember(callId, ann)), v1::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(refused(annClient.kickConferenceMember(callId, cat)), v1::ERROR_CODE_NOT_FOUND) << "not in the call";
    runTask(annClient.kickConferenceMember(callId, bob));
    const v1::ConferencePreview after = activeAs("ann");
    // The seat count and the participant list must shrink together, both from 2 to 1.
    EXPECT_EQ(after.occupied(), 1);
    EXPECT_EQ(after.call().participants_size(), 1);
    EXPECT_EQ(refused(annClient.kickConferenceMember(callId, bob)), v1::ERROR_CODE_NOT_FOUND);
}

TEST_F(ConferencesTest, AServerWithoutConferencesAnswersNoneOfIt) {
    // The running call stays in place and Ann is still its organizer, so the refusals come from
    // the switch alone. The made-up token "x" also gets NOT_IMPLEMENTED instead of NOT_FOUND,
    // which shows that the switch is checked before the token is looked up.
    service.setConferenceAdmission(false);
    ZunoConnection& annClient = client("ann");
    EXPECT_EQ(refused(annClient.createConferenceLink(callId)), v1::ERROR_CODE_NOT_IMPLEMENTED);
    EXPECT_EQ(refused(annClient.previewConferenceLink(QStringLiteral("x"))), v1::ERROR_CODE_NOT_IMPLEMENTED);
    EXPECT_EQ(refused(annClient.kickConferenceMember(callId, bob)), v1::ERROR_CODE_NOT_IMPLEMENTED);
}

} // namespace
