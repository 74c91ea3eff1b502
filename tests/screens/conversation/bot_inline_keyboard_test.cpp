// Pressing the inline buttons under a bot's message in the conversation page:
// the press that waits for its answer, the answer's alert (only for a press
// made on this page), and the presses that fail.
#include "bot_fixture.h"

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::LoopbackBot;
using testsupport::LoopbackBotActions;
using testsupport::waitUntil;

// Each test posts the bot's message, opens the chat and presses a key. press() returns once the
// server has the query, not once the bot has answered, so a test can look at the waiting state
// first. Delayed answers and the release of unanswered buttons both hang on `clock`, which the
// tests move by hand.
class BotInlineKeyboardTest : public BotFixture {
protected:
    // The bot answers each press with the alert its data names ("quiet": none), `delayMs` later.
    void answering(qint64 delayMs = 0) {
        LoopbackBot script;
        // `delayMs` is captured by value because the script outlives this call. The data "loud" is
        // answered with "Ответ: loud", while "quiet" gets an empty text, which means no alert.
        script.onCallback = [delayMs](LoopbackBotActions& b, const v1::CallbackQuery& q) {
            const QString data = QString::fromStdString(q.callback_data());
            b.answer(q, data == u"quiet" ? QString() : QStringLiteral("Ответ: ") + data, delayMs);
        };
        service.scriptBot(bot, std::move(script));
    }
};

TEST_F(BotInlineKeyboardTest, APressWaitsForItsAnswerWhoseAlertReplacesTheSnackBar) {
    answering(1000);
    const qint64 seq = botSays("Выберите", inlineKeyboard({{"loud", "quiet"}}));
    openChat(1);
    // An older snack is on display first, so that replacing it can be told from queueing behind
    // it.
    snacks().post(QStringLiteral("старое"));

    press(seq, "loud");
    const auto sent = requests(B::kCallbackQuery).back().callback_query();
    EXPECT_EQ(sent.chat_id(), chat);
    EXPECT_EQ(sent.seq(), seq);
    EXPECT_EQ(sent.callback_data(), "loud");
    // Pending presses are keyed as chat:seq:data, so two buttons under one message wait
    // independently.
    EXPECT_TRUE(presses().isPending(keyOf(seq, "loud")));
    EXPECT_FALSE(presses().isPending(keyOf(seq, "quiet")));
    EXPECT_EQ(snackText(), u"старое"_qs);

    clock->advance(1000);
    // Moving the clock makes the answer due, but it still has to travel to the session, hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return !presses().isPending(keyOf(seq, "loud")); }));
    EXPECT_EQ(snackText(), u"Ответ: loud"_qs);
    EXPECT_EQ(snacks().queuedCount(), 0) << "replaced, not queued";

    // An answer without an alert only frees its button.
    press(seq, "quiet");
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !presses().anyPending(); }));
    // An unwanted snack could still sit in the event queue; draining it first gives the unchanged
    // text below its meaning.
    testsupport::drainQueuedEvents();
    EXPECT_EQ(snackText(), u"Ответ: loud"_qs);
}

TEST_F(BotInlineKeyboardTest, AWaitingButtonIgnoresPressesOthersStayPressableAndAllAreFreeSixSecondsLater) {
    // The bot never answers.
    const qint64 seq = botSays("Выберите", inlineKeyboard({{"A", "B"}}));
    openChat(1);
    press(seq, "A");
    // tapKey() and not press(): press() waits for one more query at the server, and a swallowed
    // tap never sends one.
    tapKey(seq, "A");
    settle();
    EXPECT_EQ(count(B::kCallbackQuery), 1);
    clock->advance(3000);
    press(seq, "B");
    EXPECT_TRUE(presses().isPending(keyOf(seq, "A")));
    EXPECT_TRUE(presses().isPending(keyOf(seq, "B")));

    // A was pressed at 0 and B at 3000. At 5999 A still waits, at 6000 it is free, and B follows
    // at 9000, so each press has its own six seconds.
    clock->advance(2999);
    EXPECT_TRUE(presses().isPending(keyOf(seq, "A")));
    clock->advance(1);
    EXPECT_FALSE(presses().isPending(keyOf(seq, "A")));
    EXPECT_TRUE(presses().isPending(keyOf(seq, "B")));
    clock->advance(3000);
    EXPECT_FALSE(presses().anyPending());
    // Free again: a press goes out anew.
    press(seq, "A");
    // A, B and A again make three; the ignored second tap on A is not among them.
    EXPECT_EQ(count(B::kCallbackQuery), 3);
}

TEST_F(BotInlineKeyboardTest, AnAnswerToAPressMadeElsewhereIsNotShownHere) {
    answering();
    const qint64 seq = botSays("Выберите", inlineKeyboard({{"loud"}}));
    const qint64 other = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bot}, QStringLiteral("С ботом"));
    const qint64 otherSeq = botSays("Там", inlineKeyboard({{"loud"}}), other);
    openChat(1);
    // A second client signed in to the same account, so its answers arrive at this session without
    // any press on the page.
    auto phone = peerClient("ann");
    const quint64 answersBefore = session->callbackAnswerCount();

    // Ann's other device presses the same button here, and one in another chat:
    // the answers reach this session too, and nothing shows on this page.
    testsupport::runTask(phone->sendCallbackQuery(chat, seq, QStringLiteral("loud")));
    testsupport::runTask(phone->sendCallbackQuery(other, otherSeq, QStringLiteral("loud")));
    // Counting both answers in first proves they reached the session; otherwise the missing snack
    // could just mean they were still on their way.
    ASSERT_TRUE(waitUntil([&] { return session->callbackAnswerCount() == answersBefore + 2; }));
    settle();
    EXPECT_FALSE(snacks().currentText().has_value());

    // The page's own press shows its answer.
    press(seq, "loud");
    ASSERT_TRUE(waitUntil([&] { return snacks().currentText().has_value(); }));
    EXPECT_EQ(snackText(), u"Ответ: loud"_qs);
    EXPECT_FALSE(presses().anyPending());
}

TEST_F(BotInlineKeyboardTest, AnswersFromBeforeThePageOpenedOrForAChatItLeftAreNotShown) {
    answering(1000);
    const qint64 seq = botSays("Выберите", inlineKeyboard({{"loud"}}));
    const qint64 other = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    service.postMessage(other, bob, QStringLiteral("привет"));
    // Signing in here, before the page opens, lets the session receive an answer with no page to
    // show it. openChat() then finds the session and does not sign in again.
    signInAnn(chat, 1);
    auto phone = peerClient("ann");
    testsupport::runTask(phone->sendCallbackQuery(chat, seq, QStringLiteral("loud")));
    clock->advance(1000);
    // The session keeps this last answer, so the page meets it on opening and has to treat it as
    // old.
    ASSERT_TRUE(waitUntil([&] { return session->callbackAnswer().has_value(); }));
    openChat(1);
    EXPECT_FALSE(snacks().currentText().has_value());

    press(seq, "loud");
    // The page moves on to another chat before the answer.
    screen->setChat(*session, other);
    settle();
    // The count is taken before the clock moves, so the answer falling due cannot slip in ahead of
    // it.
    const quint64 answers = session->callbackAnswerCount();
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return session->callbackAnswerCount() > answers; }));
    settle();
    EXPECT_FALSE(snacks().currentText().has_value());
}

TEST_F(BotInlineKeyboardTest, TwoEqualAnswersInARowAreTwoAnswers) {
    answering();
    const qint64 seq = botSays("Ещё раз?", inlineKeyboard({{"again"}}));
    openChat(1);
    press(seq, "again");
    ASSERT_TRUE(waitUntil([&] { return snacks().currentText().has_value(); }));
    // With the first snack cleared, the next text to appear can come only from the second answer.
    // Both answers are equal in content, so a page that merely compared values would miss the
    // second.
    snacks().clear();
    EXPECT_FALSE(presses().anyPending());

    press(seq, "again");
    ASSERT_TRUE(waitUntil([&] { return snacks().currentText().has_value(); }));
    EXPECT_EQ(snackText(), u"Ответ: again"_qs);
    // The clock is not advanced in this test, so the six-second limit cannot be what freed the
    // button.
    EXPECT_FALSE(presses().anyPending()) << "freed by the answer, not six seconds later";
}

TEST_F(BotInlineKeyboardTest, TheSameDataUnderTwoMessagesAreTwoPressesAndAnAnswerFreesOnlyItsOwn) {
    const qint64 first = botSays("Первое", inlineKeyboard({{"ok"}}));
    const qint64 second = botSays("Второе", inlineKeyboard({{"ok"}}));
    LoopbackBot script;
    // Answers the first message's press and leaves the second's waiting. Both carry the data "ok",
    // so the message's seq is all that tells them apart.
    script.onCallback = [first](LoopbackBotActions& b, const v1::CallbackQuery& q) {
        if (q.message_seq() == first)
            b.answer(q, {});
    };
    service.scriptBot(bot, std::move(script));
    openChat(2);
    press(second, "ok");
    press(first, "ok");
    ASSERT_TRUE(waitUntil([&] { return !presses().isPending(keyOf(first, "ok")); }));
    EXPECT_TRUE(presses().isPending(keyOf(second, "ok")));
}

TEST_F(BotInlineKeyboardTest, AFailedPressFreesItsButtonAtOnceAndSaysWhyInTheErrorLine) {
    struct Case {
        const char* what;
        bool offline;
        const char* error;
    };
    const Case cases[] = {
        {"offline", true, "Could not send: The service is temporarily unavailable, try again later"},
        {"refused", false, "Could not send: бот занят"},
    };
    const qint64 seq = botSays("Выберите", inlineKeyboard({{"A"}}));
    openChat(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the line left by the previous case; with it still there the wait below would end
        // at once on the old text.
        screen->composer()->showError({});
        if (c.offline)
            dropConnection();
        else
            service.setFault(B::kCallbackQuery,
                             {testsupport::Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("бот занят")), 1});
        // press() would not do here: offline, the query never reaches the server and its count
        // stays put.
        tapKey(seq, "A");
        ASSERT_TRUE(waitUntil([&] { return !screen->composer()->errorText().isEmpty(); }));
        EXPECT_EQ(screen->composer()->errorText(), QString::fromUtf8(c.error));
        EXPECT_FALSE(presses().anyPending());
        // The refused case needs a live connection, since its error has to come from the server.
        if (c.offline)
            reconnect();
    }
}

} // namespace
} // namespace chatscreentest
