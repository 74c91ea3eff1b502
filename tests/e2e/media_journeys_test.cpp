// Live media journeys: people calling each other and sending voice messages,
// each at a real client with the GStreamer test sources for camera and
// microphone, through the development server; what flows is read where a
// user would see it (the call's security sheet counts the audio packets
// received, the remote video counts the frames it painted).
#include "journey_fixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace e2etest;

class MediaJourneys : public JourneyFixture {
protected:
    E2eClient& startCaller(const QString& label) { return startClient(label, testMedia()); }

    // Asks again (each ask one round trip to the client) until `holds`, or fails.
    static void keepAsking(const QString& what, const std::function<bool()>& holds, int timeoutMs = kWaitMs) {
        QElapsedTimer timer;
        timer.start();
        while (!holds()) {
            if (timer.elapsed() > timeoutMs) {
                ADD_FAILURE() << "never came: " << what.toStdString();
                throw StepFailed(what.toStdString());
            }
        }
    }

    // The audio packets this side has received, as the security sheet counts
    // them (a snapshot: the sheet is opened again until the count is past `than`).
    static qint64 packetsReceivedOver(E2eClient& c, qint64 than) {
        static const QRegularExpression count(QStringLiteral("Received here (\\d+)"));
        qint64 received = -1;
        keepAsking(c.label() + QStringLiteral("'s packet count over ") + QString::number(than), [&] {
            c.click(QStringLiteral("callSecurity"));
            const QString detail = c.waitFor(QStringLiteral("callQosDetail"));
            c.click(QStringLiteral("callSecurityGotIt"));
            c.waitGone(QStringLiteral("callQosDetail"));
            const auto match = count.match(detail);
            received = match.hasMatch() ? match.captured(1).toLongLong() : -1;
            return received > than;
        });
        return received;
    }

    // The frames the remote video has painted here, once past `than`.
    static quint64 framesShownOver(E2eClient& c, quint64 than) {
        quint64 shown = 0;
        keepAsking(c.label() + QStringLiteral("'s remote frames over ") + QString::number(than), [&] {
            c.waitFor(QStringLiteral("callRemoteVideoView"));
            shown = quint64(c.property(QStringLiteral("callRemoteVideoView"), QStringLiteral("framesShown")).toDouble());
            return shown > than;
        });
        return shown;
    }

    // The microphone button, pressed; its label says what the next press does.
    static void toggleMic(E2eClient& c, const QString& labelAfter) {
        c.click(QStringLiteral("callMic"));
        c.waitFor(QStringLiteral("callMic"), labelAfter);
    }

    // Enter on the newest message, a `kind` ("Voice message"), starts its player;
    // what a screen reader hears of the message then says it plays, a second in.
    static void playNewest(E2eClient& c, const QString& kind) {
        const auto heard = [&c, &kind](const QRegularExpression& saying) {
            for (const QString& item : c.spoken(QStringLiteral("messageFeedList")))
                if (item.contains(kind) && saying.match(item).hasMatch())
                    return true;
            return false;
        };
        keepAsking(c.label() + QStringLiteral("'s feed with a ") + kind, [&] { return heard(QRegularExpression()); });
        c.keys(QStringLiteral("End"), QStringLiteral("messageFeedList"));
        c.keys(QStringLiteral("Return"), QStringLiteral("messageFeedList"));
        static const QRegularExpression playing(QStringLiteral("playing, 0:0[1-9]"));
        keepAsking(c.label() + QStringLiteral(" playing the ") + kind, [&] { return heard(playing); });
    }

    static void hangUp(E2eClient& c) {
        c.click(QStringLiteral("callEnd"));
        c.waitGone(QStringLiteral("callEnd"));
    }

    // Two people with the test media who have a private chat, each with it open.
    std::pair<E2eClient*, E2eClient*> twoInAChat() {
        return JourneyFixture::twoInAChat(QStringLiteral("Calling you now"), testMedia(), testMedia());
    }
};

TEST_F(MediaJourneys, AOneToOneAudioCallConnectsMutesAndHangsUpOnBothSides) {
    auto [alice, bob] = twoInAChat();
    callAndAnswer(*alice, {bob});

    // Sound flows both ways, also while one side is muted and after.
    const qint64 bobHeard = packetsReceivedOver(*bob, 0);
    packetsReceivedOver(*alice, 0);
    toggleMic(*alice, QStringLiteral("Unmute"));
    toggleMic(*alice, QStringLiteral("Microphone"));
    packetsReceivedOver(*bob, bobHeard);

    hangUp(*alice);
    bob->waitGone(QStringLiteral("callEnd"), {}, kWaitMs);

    // Each side's quality report of the call names the platform it ran on.
    const QJsonObject stored = storedStateWhen(
        [](const QJsonObject& state) {
            int reports = 0;
            for (const QJsonValue& e : state.value(u"diagEvents").toArray())
                reports += e[u"event"].toString() == u"call.qos.audio";
            return reports >= 2;
        },
        "both quality reports");
    for (const QJsonValue& e : stored.value(u"diagEvents").toArray())
        if (e[u"event"].toString() == u"call.qos.audio")
            EXPECT_EQ(e[u"deviceModel"].toString(), u"linux") << QJsonDocument(e.toObject()).toJson().toStdString();
}

TEST_F(MediaJourneys, AOneToOneVideoCallShowsEachOthersCameraAndHangsUpOnBothSides) {
    auto [alice, bob] = twoInAChat();
    callAndAnswer(*alice, {bob});

    // Each turns the camera on from the video source menu; the other sees it move.
    for (auto [from, to] : {std::pair(alice, bob), std::pair(bob, alice)}) {
        from->command({{QStringLiteral("do"), QStringLiteral("click")},
                       {QStringLiteral("name"), QStringLiteral("callVideoSource")},
                       {QStringLiteral("modal"), true}});
        from->command({{QStringLiteral("do"), QStringLiteral("menu")}, {QStringLiteral("text"), QStringLiteral("Camera")}});
        framesShownOver(*to, framesShownOver(*to, 0) + 10);
    }
    packetsReceivedOver(*alice, 0);
    packetsReceivedOver(*bob, 0);

    hangUp(*bob);
    alice->waitGone(QStringLiteral("callEnd"), {}, kWaitMs);
}

TEST_F(MediaJourneys, AGroupCallOfThreeConnectsEveryoneAndShowsWhoIsMuted) {
    E2eClient& alice = startCaller(QStringLiteral("alice"));
    E2eClient& bob = startCaller(QStringLiteral("bob"));
    E2eClient& carol = startCaller(QStringLiteral("carol"));
    signUp(alice, QStringLiteral("alice"));
    signUp(bob, QStringLiteral("bob"));
    signUp(carol, QStringLiteral("carol"));

    // Alice makes a group of the three through the wizard.
    createGroup(alice, QStringLiteral("Weekend hikers"), {QStringLiteral("bob"), QStringLiteral("carol")});

    callAndAnswer(alice, {&bob, &carol});
    packetsReceivedOver(bob, 0);
    packetsReceivedOver(carol, 0);

    // Carol mutes: the others' tiles say so.
    toggleMic(carol, QStringLiteral("Unmute"));
    alice.find(QStringLiteral("Microphone is off"), kWaitMs);
    bob.find(QStringLiteral("Microphone is off"), kWaitMs);

    // Alice leaves and the other two still talk; when Bob leaves too, Carol's
    // call ends: nobody is left to talk to.
    hangUp(alice);
    waitTalking(bob);
    packetsReceivedOver(carol, packetsReceivedOver(carol, 0));
    hangUp(bob);
    carol.waitGone(QStringLiteral("callEnd"), {}, kWaitMs);
}

TEST_F(MediaJourneys, AVoiceMessageRecordedHereArrivesThere) {
    auto [alice, bob] = twoInAChat();
    // Hold the record button and slide up: the take goes on without the hold.
    alice->command({{QStringLiteral("do"), QStringLiteral("drag")},
                    {QStringLiteral("name"), QStringLiteral("recordButton")},
                    {QStringLiteral("dy"), -90}});
    alice->waitFor(QStringLiteral("recordTimer"), QStringLiteral("00:02"), kWaitMs);
    alice->click(QStringLiteral("recordSendArrow"));
    alice->click(QStringLiteral("reviewSend"));
    alice->waitGone(QStringLiteral("reviewBar"));
    // Bob plays it from the keyboard, where it came; his chat list names what came last.
    playNewest(*bob, QStringLiteral("Voice message"));
    bob->click(QStringLiteral("chatBack"));
    EXPECT_TRUE(bob->find(QStringLiteral("Voice message"), kWaitMs).contains(QStringLiteral("alice, 🎤 Voice message")));
}

TEST_F(MediaJourneys, ARoundVideoRecordedFromTheTestCameraArrivesThere) {
    auto [alice, bob] = twoInAChat();
    // A quick tap turns the record button to round videos; hold and slide records one.
    alice->click(QStringLiteral("recordButton"));
    alice->waitFor(QStringLiteral("recordButton"), QStringLiteral("Record a video message"));
    alice->command({{QStringLiteral("do"), QStringLiteral("drag")},
                    {QStringLiteral("name"), QStringLiteral("recordButton")},
                    {QStringLiteral("dy"), -90}});
    alice->waitFor(QStringLiteral("circleRecordScreen"), {}, kWaitMs);
    alice->waitFor(QStringLiteral("circleClock"), QStringLiteral("00:02"), kWaitMs);
    alice->click(QStringLiteral("circleSend"));
    alice->waitGone(QStringLiteral("circleRecordScreen"), {}, kWaitMs);
    // The take waits in the review, as a voice message does.
    alice->click(QStringLiteral("reviewSend"));
    alice->waitGone(QStringLiteral("reviewBar"));
    playNewest(*bob, QStringLiteral("Video message"));
    bob->click(QStringLiteral("chatBack"));
    const QString row = bob->find(QStringLiteral("Video message"), kWaitMs);
    EXPECT_TRUE(row.startsWith(QStringLiteral("alice")) && row.contains(QStringLiteral("alice, 📹 Video message")))
        << row.toStdString();
}

} // namespace
