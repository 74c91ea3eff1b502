// Journeys: what two people do with the program, each at a real client of
// their own against the development server, driven only through the screens;
// each step is checked where the other person would see it.
#include "journey_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace e2etest;

using Journeys = JourneyFixture;

// A file as a user keeps one: in a folder of their home.
QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray pngBytes() {
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The newest message's menu from the keyboard: End focuses it, Shift+F10 opens
// the menu at it.
void openNewestMessageMenu(E2eClient& c) {
    c.keys(QStringLiteral("End"), QStringLiteral("messageFeedList"));
    c.keys(QStringLiteral("Shift+F10"), QStringLiteral("messageFeedList"));
}

// Saves the newest message's attachment through its menu into Downloads; its
// bytes once the file has as many as `expected`.
QByteArray saveNewestAttachment(E2eClient& c, const QString& name, const QByteArray& expected) {
    const QString downloads = QDir(c.home()).filePath(QStringLiteral("Downloads"));
    QDir().mkpath(downloads);
    const QString target = QDir(downloads).filePath(name);
    openNewestMessageMenu(c);
    c.click(QStringLiteral("actionMenuEntry"), QStringLiteral("Save as"));
    c.pickFile(target, QStringLiteral("saveAttachmentDialog"));
    testsupport::waitUntil([&] { return QFileInfo(target).size() >= expected.size(); },
                           std::chrono::milliseconds(kStepMs));
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "nothing saved; on screen:\n" << c.command({{"do", "dump"}}).toVariant().toStringList().join(u'\n').toStdString();
        return {};
    }
    return file.readAll();
}

// Tab until the focus is in the widget named `name`; how many presses it took.
int tabTo(E2eClient& c, const QString& name, int most = 40) {
    for (int presses = 0; presses <= most; ++presses) {
        const QJsonObject focus = c.focused();
        if (focus.value(u"name").toString() == name || focus.value(u"within").toArray().contains(name))
            return presses;
        c.keys(QStringLiteral("Tab"));
    }
    ADD_FAILURE() << c.label().toStdString() << ": " << most << " Tabs never reached " << name.toStdString()
                  << "; the focus is on " << QJsonDocument(c.focused()).toJson().toStdString();
    throw StepFailed("Tab never reached " + name.toStdString());
}

TEST_F(Journeys, TwoPeopleSignUpAndFindEachOther) {
    // Bob's chat list gains the chat with Alice; opening it shows her message, once.
    auto [alice, bob] = twoInAChat(QStringLiteral("Hi Bob, it is Alice"));
    EXPECT_EQ(bob->rows(QStringLiteral("messageFeed")).filter(QStringLiteral("Hi Bob, it is Alice")).size(), 1);
}

TEST_F(Journeys, AConversationWithFormattingRepliesReactionsEditsAndDeletes) {
    E2eClient& alice = startClient(QStringLiteral("alice"));
    E2eClient& bob = startClient(QStringLiteral("bob"));
    signUp(alice, QStringLiteral("alice"));
    signUp(bob, QStringLiteral("bob"));
    openPrivateChat(alice, QStringLiteral("bob"));

    // Bold from the keyboard: the shortcut turns it on for what is typed next.
    alice.type(QStringLiteral("Hello "), QStringLiteral("composerInput"));
    alice.keys(QStringLiteral("Ctrl+B"));
    alice.type(QStringLiteral("world"));
    alice.click(QStringLiteral("composerSend"));
    openChatFromList(bob, QStringLiteral("alice"));
    feedOnceItShows(bob, QStringLiteral("Hello world"));
    const QJsonObject greeting = storedMessageWhen([](const QJsonObject& m) { return m.value(u"text").toString() == u"Hello world"; });
    EXPECT_EQ(greeting.value(u"entities").toArray(),
              (QJsonArray{QJsonObject{{"type", "bold"}, {"offset", 6}, {"length", 5}}}));

    // Bob answers it from the message's menu, opened from the keyboard.
    openNewestMessageMenu(bob);
    bob.click(QStringLiteral("actionMenuEntry"), QStringLiteral("Reply"));
    bob.waitFor(QStringLiteral("composerReplyBar"), QStringLiteral("Hello world"));
    send(bob, QStringLiteral("Hello to you"));
    feedOnceItShows(alice, QStringLiteral("Hello to you"));
    const QJsonObject answer = storedMessageWhen([](const QJsonObject& m) { return m.value(u"text").toString() == u"Hello to you"; });
    EXPECT_EQ(answer.value(u"replyToSeq").toString(), greeting.value(u"seq").toString());

    // Alice reacts to the answer with the menu's first quick reaction.
    openNewestMessageMenu(alice);
    const QString reaction = alice.click(QStringLiteral("actionMenuReaction"));
    const QString aliceId = storedAccountId(QStringLiteral("alice"));
    storedStateWhen(
        [&](const QJsonObject& state) {
            for (const QJsonValue& chat : state.value(u"chats").toArray())
                for (const QJsonValue& r : chat[u"reactions"].toArray())
                    if (r[u"seq"] == answer.value(u"seq") && r[u"groups"].toArray().contains(QJsonObject{
                                                                  {"emoji", reaction}, {"accountIds", QJsonArray{aliceId}}}))
                        return true;
            return false;
        },
        "Alice's reaction to Bob's answer");

    // A message with a typo, corrected through the menu's Edit.
    send(alice, QStringLiteral("See you tomorow"));
    feedOnceItShows(bob, QStringLiteral("See you tomorow"));
    openNewestMessageMenu(alice);
    alice.click(QStringLiteral("actionMenuEntry"), QStringLiteral("Edit"));
    alice.keys(QStringLiteral("Ctrl+A"), QStringLiteral("composerInput"));
    send(alice, QStringLiteral("See you tomorrow"));
    feedOnceItShows(bob, QStringLiteral("See you tomorrow"));
    EXPECT_TRUE(bob.rows(QStringLiteral("messageFeed")).filter(QStringLiteral("tomorow")).isEmpty());
    storedMessageWhen([](const QJsonObject& m) { return m.value(u"text").toString() == u"See you tomorrow"; });

    // And deleted: gone from Bob's chat too.
    openNewestMessageMenu(alice);
    alice.click(QStringLiteral("actionMenuEntry"), QStringLiteral("Delete"));
    alice.click(QStringLiteral("confirmDialogConfirm"));
    bob.waitTextGone(QStringLiteral("See you tomorrow"));
    storedStateWhen(
        [](const QJsonObject& state) {
            const QByteArray chats = QJsonDocument(state.value(u"chats").toArray()).toJson();
            return chats.contains("Hello to you") && !chats.contains("See you tomorrow");
        },
        "the deletion");
    EXPECT_EQ(bob.rows(QStringLiteral("messageFeed")).filter(QStringLiteral("Hello")),
              (QStringList{QStringLiteral("Hello world"), QStringLiteral("Hello to you")}));
}

TEST_F(Journeys, APhotoAndADocumentArriveWholeAndThePhotoOpensInTheViewer) {
    auto [first, second] = twoInAChat(QStringLiteral("Two files coming"));
    E2eClient& alice = *first;
    E2eClient& bob = *second;

    const QByteArray photo = pngBytes();
    const QString pictures = QDir(alice.home()).filePath(QStringLiteral("Pictures"));
    alice.click(QStringLiteral("composerAttach"));
    alice.click(QStringLiteral("attachEntryPhoto"));
    alice.pickFile(writeFile(pictures, QStringLiteral("garden.png"), photo), QStringLiteral("attachFileDialog"));
    alice.waitFor(QStringLiteral("mediaComposer"));
    alice.click(QStringLiteral("composerSend"));
    alice.waitGone(QStringLiteral("mediaComposer"));
    storedMessageWhen([](const QJsonObject& m) { return m.value(u"kind").toString() != u"MESSAGE_KIND_TEXT"; });
    EXPECT_EQ(saveNewestAttachment(bob, QStringLiteral("garden.png"), photo), photo);

    // The photo opens in the viewer from the keyboard: End focuses it, Enter opens it,
    // and the viewer shows the whole picture.
    bob.keys(QStringLiteral("End"), QStringLiteral("messageFeedList"));
    bob.keys(QStringLiteral("Return"), QStringLiteral("messageFeedList"));
    bob.waitFor(QStringLiteral("mediaViewer"));
    const QJsonArray fullSize{320, 240};
    QJsonValue shown;
    testsupport::waitUntil(
        [&] { return (shown = bob.property(QStringLiteral("photoViewerBody"), QStringLiteral("pictureSize"))) == fullSize; },
        std::chrono::milliseconds(kStepMs));
    EXPECT_EQ(shown, fullSize);
    bob.click(QStringLiteral("mediaViewerBack"));
    bob.waitGone(QStringLiteral("mediaViewer"));

    // A document, saved on the other side.
    const QByteArray minutes = QByteArray("Minutes of the garden meeting\n").repeated(400) + QByteArray(1, '\0');
    alice.click(QStringLiteral("composerAttach"));
    alice.click(QStringLiteral("attachEntryDocument"));
    alice.pickFile(writeFile(QDir(alice.home()).filePath(QStringLiteral("Documents")), QStringLiteral("minutes.txt"), minutes),
                   QStringLiteral("attachFileDialog"));
    alice.waitFor(QStringLiteral("mediaComposer"));
    alice.click(QStringLiteral("composerSend"));
    alice.waitGone(QStringLiteral("mediaComposer"));
    storedMessageWhen([](const QJsonObject& m) { return QJsonDocument(m).toJson().contains("minutes.txt"); });
    bob.rows(QStringLiteral("messageFeed"), 3);
    EXPECT_EQ(saveNewestAttachment(bob, QStringLiteral("minutes.txt"), minutes), minutes);
}

TEST_F(Journeys, MessagesSentWhileTheServerIsGoneArriveExactlyOnceAfterItReturns) {
    auto [first, second] = twoInAChat(QStringLiteral("Before the outage"));
    E2eClient& alice = *first;
    E2eClient& bob = *second;
    storedMessageWhen([](const QJsonObject& m) { return m.value(u"text").toString() == u"Before the outage"; });

    // The server is gone (killed, as by a crash); both clients notice.
    QElapsedTimer outage;
    outage.start();
    server.stop();
    alice.waitFor(QStringLiteral("connectionBannerText"));
    bob.waitFor(QStringLiteral("connectionBannerText"));
    const QStringList meanwhile{QStringLiteral("Sent while offline, first"), QStringLiteral("Sent while offline, second")};
    for (const QString& text : meanwhile)
        send(alice, text);
    send(bob, QStringLiteral("Bob while offline"));
    // It stays gone for 20 s, and for all that time nothing gets through.
    QStringList leaked;
    testsupport::waitUntil(
        [&] {
            leaked = bob.rows(QStringLiteral("messageFeed")).filter(QStringLiteral("Sent while offline"));
            return !leaked.isEmpty() || outage.elapsed() >= 20'000;
        },
        std::chrono::seconds(40));
    EXPECT_TRUE(leaked.isEmpty()) << leaked.join(u'\n').toStdString();

    startServer();
    for (const QString& text : meanwhile)
        bob.find(text, kWaitMs);
    alice.find(QStringLiteral("Bob while offline"), kWaitMs);
    alice.waitGone(QStringLiteral("connectionBannerText"), {}, kWaitMs);
    bob.waitGone(QStringLiteral("connectionBannerText"), {}, kWaitMs);
    // Connected again, each sees the other as online.
    bob.waitFor(QStringLiteral("chatStatus"), QStringLiteral("online"));
    alice.waitFor(QStringLiteral("chatStatus"), QStringLiteral("online"));
    const QStringList bobSees = bob.rows(QStringLiteral("messageFeed"));
    const QStringList aliceSees = alice.rows(QStringLiteral("messageFeed"));
    for (const QString& text : meanwhile + QStringList{QStringLiteral("Bob while offline")}) {
        EXPECT_EQ(bobSees.join(u'\n').count(text), 1) << text.toStdString() << " in Bob's feed:\n"
                                                      << bobSees.join(u'\n').toStdString();
        EXPECT_EQ(aliceSees.join(u'\n').count(text), 1) << text.toStdString() << " in Alice's feed:\n"
                                                        << aliceSees.join(u'\n').toStdString();
    }
    // The server took each of them once.
    const QJsonObject stored = storedStateWhen(
        [&](const QJsonObject& state) {
            const QByteArray chats = QJsonDocument(state.value(u"chats").toArray()).toJson();
            return std::all_of(meanwhile.begin(), meanwhile.end(),
                               [&](const QString& text) { return chats.contains(text.toUtf8()); }) &&
                   chats.contains("Bob while offline");
        },
        "the messages sent offline");
    const QByteArray chats = QJsonDocument(stored.value(u"chats").toArray()).toJson();
    for (const QString& text : meanwhile)
        EXPECT_EQ(chats.count(text.toUtf8()), 1) << text.toStdString();
}

TEST_F(Journeys, AClientWithoutAnySecretStoreStillSignsUpAndSends) {
    ClientOptions bare;
    bare.keyring = false;
    auto [first, second] = twoInAChat(QStringLiteral("No keyring here"), bare, {}, QStringLiteral("alice (no secret store)"));
    E2eClient& alice = *first;
    E2eClient& bob = *second;
    send(bob, QStringLiteral("Received all the same"));
    feedOnceItShows(alice, QStringLiteral("Received all the same"));
}

TEST_F(Journeys, AKeyboardOnlyUserSignsInOpensTheChatAndAnswers) {
    {
        E2eClient& setup = startClient(QStringLiteral("alice's first device"));
        signUp(setup, QStringLiteral("alice"));
        setup.stop();
    }
    E2eClient& bob = startClient(QStringLiteral("bob"));
    signUp(bob, QStringLiteral("bob"));
    openPrivateChat(bob, QStringLiteral("alice"));
    send(bob, QStringLiteral("Are you there?"));

    // Alice on a new device, with the keys alone: the caret starts in the first field.
    E2eClient& alice = startClient(QStringLiteral("alice"));
    alice.waitFor(QStringLiteral("loginScreen"));
    // The screen shows under the blank cover until the passcode state is read (slow on
    // a loaded machine); its fields take the caret only once the cover has gone.
    alice.waitGone(QStringLiteral("lockBackdrop"));
    tabTo(alice, QStringLiteral("loginIdentifier"), 0);
    alice.type(QStringLiteral("alice@example.com"));
    tabTo(alice, QStringLiteral("loginPassword"));
    alice.type(QStringLiteral("Correct-horse1"));
    alice.keys(QStringLiteral("Return"));
    alice.waitFor(QStringLiteral("chatListScreen"), {}, kWaitMs);

    // To the chat list, down to Bob's chat, open it, answer from the composer.
    tabTo(alice, QStringLiteral("chatList"));
    alice.find(QStringLiteral("Are you there?"));
    alice.keys(QStringLiteral("Return"));
    alice.waitFor(QStringLiteral("chatTitle"), QStringLiteral("bob"));
    tabTo(alice, QStringLiteral("composerInput"));
    alice.type(QStringLiteral("Here, typing without a mouse"));
    alice.keys(QStringLiteral("Return"));
    feedOnceItShows(bob, QStringLiteral("Here, typing without a mouse"));

    // The newest message's menu from the keyboard, and a reply chosen in it.
    tabTo(alice, QStringLiteral("messageFeedList"));
    alice.keys(QStringLiteral("Shift+F10"));
    tabTo(alice, QStringLiteral("actionMenuEntry"));
    for (int entries = 0; alice.focused().value(u"text").toString() != u"Reply"; ++entries) {
        ASSERT_LT(entries, 12) << "no Reply in the message's menu";
        alice.keys(QStringLiteral("Tab"));
    }
    alice.keys(QStringLiteral("Return"));
    alice.waitFor(QStringLiteral("composerReplyBar"), QStringLiteral("Here, typing without a mouse"));
    tabTo(alice, QStringLiteral("composerInput"));
    alice.type(QStringLiteral("And a reply, still keys only"));
    alice.keys(QStringLiteral("Return"));
    feedOnceItShows(bob, QStringLiteral("And a reply, still keys only"));
    const QJsonObject original = storedMessageWhen(
        [](const QJsonObject& m) { return m.value(u"text").toString() == u"Here, typing without a mouse"; });
    const QJsonObject reply = storedMessageWhen(
        [](const QJsonObject& m) { return m.value(u"text").toString() == u"And a reply, still keys only"; });
    EXPECT_EQ(reply.value(u"replyToSeq").toString(), original.value(u"seq").toString());
}

} // namespace
