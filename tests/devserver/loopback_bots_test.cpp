// Bots on the stateful loopback service, over real sockets: presses of inline
// buttons, a scripted bot's answers and replies, and the demo's hiking bot.
#include "protocol/api_error.h"
#include "protocol/connection.h"

#include "devserver/loopback_bot_demo.h"
#include "devserver/loopback_service.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include "loopback_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using testsupport::LoopbackBot;
using testsupport::LoopbackBotActions;
using devservertest::refusalOf;
using testsupport::LoopbackService;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoApiError;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// Puts every button into one row, in the order given. The first string of a pair is the shown text
// and the second is the data a press sends back, so {{"A", "loud"}, {"B", "quiet"}} makes one row
// of two buttons.
v1::Keyboard inlineKeys(std::initializer_list<std::pair<const char*, const char*>> buttons) {
    v1::Keyboard keyboard;
    auto* row = keyboard.mutable_inline_()->add_rows();
    for (const auto& [text, data] : buttons) {
        auto* b = row->add_buttons();
        b->set_text(text);
        b->set_callback_data(data);
    }
    return keyboard;
}

// The pushes one connection got, oldest first.
struct PushLog {
    // The lambda keeps this log's address, while the subscription lasts as long as the connection.
    // A log must therefore stay where it was built, and the connection's pushes must not be
    // delivered once the log is gone.
    explicit PushLog(ZunoConnection& c) {
        QObject::connect(&c, &ZunoConnection::pushes, &c, [this](const v1::Envelope& e) { all.push_back(e); });
    }
    // Filters the whole log afresh on each call, so a waitUntil() condition that calls it sees
    // what has arrived since the last poll. Indexes follow the order of arrival among the answers
    // alone, not among all the pushes.
    std::vector<v1::CallbackAnswered> answers() const {
        std::vector<v1::CallbackAnswered> out;
        for (const auto& e : all)
            if (e.has_callback_answered())
                out.push_back(e.callback_answered());
        return out;
    }
    std::vector<v1::Envelope> all;
};

class LoopbackBotsTest : public ::testing::Test {
protected:
    // The accounts come first because the chat needs their ids. Ann and the bot share the chat,
    // and Eve stays outside it as the stranger. Only Ann is signed in here; a test that needs
    // another connection calls signedIn() itself.
    LoopbackBotsTest() {
        ann = service.addAccount({QStringLiteral("ann"), QStringLiteral("ann@example.com"), kPassword, QStringLiteral("Ann")});
        eve = service.addAccount({QStringLiteral("eve"), QStringLiteral("eve@example.com"), kPassword, QStringLiteral("Eve")});
        bot = service.addBot(QStringLiteral("echo_bot"), QStringLiteral("Echo"));
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bot});
        annConn = signedIn(ann);
    }
    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) { return devservertest::signedIn(service, accountId); }
    QList<v1::Message> messages() const { return service.messages(chat); }

    inline static const QString kPassword = QStringLiteral("Str0ng!Passw0rd");
    // Declared ahead of the service, so the manual clock is in place before the service is built
    // and is taken away after it is destroyed.
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    qint64 ann = 0, eve = 0, bot = 0, chat = 0;
    // Declared after the service, so the connection is closed before the server it talks to goes
    // away.
    std::unique_ptr<ZunoConnection> annConn;
};

TEST_F(LoopbackBotsTest, APressIsFiledInTheBotsLogAndRefusedWithoutSuchAButton) {
    const qint64 seq = service.postBotMessage(chat, bot, QStringLiteral("Выбор"), inlineKeys({{"Да", "yes"}})).seq();
    // Ann's own message carries no keyboard, so pressing "yes" on it must fail although the same
    // data is good on the bot's message.
    const qint64 plain = service.postMessage(chat, ann, QStringLiteral("просто текст")).seq();
    struct Case {
        const char* what;
        qint64 seq;
        const char* data;
        // No value means that the press must be accepted.
        std::optional<v1::ErrorCode> refusal;
    };
    const Case cases[] = {
        {"a button of the bot's message", seq, "yes", std::nullopt},
        {"data no button carries", seq, "no", v1::ERROR_CODE_BAD_REQUEST},
        {"a message of a person", plain, "yes", v1::ERROR_CODE_BAD_REQUEST},
        {"no such message", 99, "yes", v1::ERROR_CODE_NOT_FOUND},
        {"no seq", 0, "yes", v1::ERROR_CODE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalOf(annConn->sendCallbackQuery(chat, c.seq, QString::fromLatin1(c.data))), c.refusal);
    }
    // Eve presses a button that does exist, so her not being in the chat is the one thing left to
    // refuse her for. Any error code will do here.
    auto eveConn = signedIn(eve);
    EXPECT_TRUE(refusalOf(eveConn->sendCallbackQuery(chat, seq, QStringLiteral("yes"))).has_value())
        << "only members press";

    // The log is filtered by kind, as it may hold other updates too. Six presses were made, five
    // by Ann and one by Eve, and a single one was accepted; a second entry would mean that a
    // refused press was filed as well.
    std::vector<v1::CallbackQuery> filed;
    for (const auto& u : service.updates(bot))
        if (u.kind() == v1::UPDATE_KIND_CALLBACK_QUERY)
            filed.push_back(u.callback_query());
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].bot_id(), bot);
    EXPECT_EQ(filed[0].from_account_id(), ann);
    EXPECT_EQ(filed[0].chat_id(), chat);
    EXPECT_EQ(filed[0].message_seq(), seq);
    EXPECT_EQ(filed[0].callback_data(), "yes");
    EXPECT_FALSE(filed[0].answered());
}

TEST_F(LoopbackBotsTest, TheAnswerReachesEveryConnectionOfThePresserOnceAndLateWhenTheBotIsSlow) {
    LoopbackBot script;
    // The button's data picks the answer: "loud" gives an alert text, "quiet" an empty one, and
    // "slow" an answer held back for 1500 ms of the test's clock.
    script.onCallback = [](LoopbackBotActions& b, const v1::CallbackQuery& q) {
        if (q.callback_data() == "slow")
            b.answer(q, QStringLiteral("Позже"), 1500);
        else
            b.answer(q, q.callback_data() == "loud" ? QStringLiteral("Принято") : QString());
        b.answer(q, QStringLiteral("второй раз")); // a press is answered once
    };
    service.scriptBot(bot, std::move(script));
    const qint64 seq =
        service.postBotMessage(chat, bot, QStringLiteral("Кнопки"), inlineKeys({{"A", "loud"}, {"B", "quiet"}, {"C", "slow"}}))
            .seq();
    auto annPhone = signedIn(ann);
    // Both logs are attached before the first press, so neither can miss an answer. They listen to
    // two connections of the same account, of which only the desk one presses.
    PushLog desk(*annConn), phone(*annPhone);

    runTask(annConn->sendCallbackQuery(chat, seq, QStringLiteral("loud")));
    runTask(annConn->sendCallbackQuery(chat, seq, QStringLiteral("quiet")));
    // A finished request says nothing about the pushes, which arrive on their own, so both logs
    // are polled. The desk's entries can then be read by index.
    ASSERT_TRUE(waitUntil([&] { return desk.answers().size() == 2 && phone.answers().size() == 2; }));
    EXPECT_EQ(desk.answers()[0].chat_id(), chat);
    EXPECT_EQ(desk.answers()[0].message_seq(), seq);
    EXPECT_EQ(desk.answers()[0].callback_data(), "loud");
    EXPECT_EQ(desk.answers()[0].alert_text(), "Принято");
    EXPECT_EQ(desk.answers()[1].callback_data(), "quiet");
    // An answer without a text is still pushed: the client has to learn that its press was dealt
    // with.
    EXPECT_EQ(desk.answers()[1].alert_text(), "");

    runTask(annConn->sendCallbackQuery(chat, seq, QStringLiteral("slow")));
    runTask(annConn->heartbeat()); // an answer pushed meanwhile would have come before this one's
    EXPECT_EQ(desk.answers().size(), 2u) << "not before its time";
    clock->advance(1500);
    ASSERT_TRUE(waitUntil([&] { return desk.answers().size() == 3; }));
    EXPECT_EQ(desk.answers()[2].alert_text(), "Позже");
    // One more round trip gives a wrongly sent second answer time to show up. The count staying at
    // 3 covers the slow press too, whose second answer was given while the first was still
    // waiting.
    runTask(annConn->heartbeat());
    EXPECT_EQ(desk.answers().size(), 3u);
}

TEST_F(LoopbackBotsTest, ABotHearsPeopleNotItselfNorOtherBotsAndNothingFromBeforeItsScript) {
    service.postMessage(chat, ann, QStringLiteral("до скрипта"));
    const qint64 other = service.addBot(QStringLiteral("other_bot"), QStringLiteral("Other"));
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bot, other}, QStringLiteral("Боты"));
    // Both bots run a copy of the same script, and each copy writes to this one list through the
    // captured reference. It therefore shows what the two heard together.
    std::vector<QString> heard;
    LoopbackBot script;
    script.onText = [&heard](LoopbackBotActions& b, const v1::Message& m) {
        heard.push_back(QString::fromStdString(m.text()));
        b.send(m.chat_id(), QStringLiteral("эхо: ") + QString::fromStdString(m.text()));
    };
    service.scriptBot(bot, script);
    service.scriptBot(other, script);

    runTask(annConn->sendMessage(chat, QStringLiteral("c-1"), QStringLiteral("привет"), std::nullopt, {},
                                 v1::MESSAGE_KIND_TEXT));
    // Three messages: the one from before the script, Ann's greeting and the echo. They are
    // counted without waiting, so the bot's reply has to be in the chat by the time Ann's request
    // completes.
    ASSERT_EQ(messages().size(), 3);
    EXPECT_EQ(messages().last().text(), "эхо: привет");
    EXPECT_EQ(messages().last().sender_id(), bot);

    runTask(annConn->sendMessage(group, QStringLiteral("c-2"), QStringLiteral("всем"), std::nullopt, {},
                                 v1::MESSAGE_KIND_TEXT));
    // Each bot answers Ann once; neither answers the other's echo.
    EXPECT_EQ(service.messages(group).size(), 3);
    // "привет" was said in the private chat, where only one bot listens, and "всем" in the group,
    // where both do. A bot hearing an echo would add an entry starting with "эхо: ".
    EXPECT_EQ(heard, (std::vector<QString>{u"привет"_qs, u"всем"_qs, u"всем"_qs}));
}

// The demo's bot, through Alice's own requests.
class DemoBotTest : public ::testing::Test {
protected:
    // Seeding must come before the login, since it creates Alice's account. The bot's chat is then
    // found by its counterparty's username; with no match `chat` stays 0, which the first test
    // checks for.
    DemoBotTest() {
        service.seedDemo();
        alice = std::make_unique<ZunoConnection>(service.wsUrl());
        runTask(alice->connect());
        v1::DeviceInfo device;
        device.set_device_type("linux");
        runTask(alice->login(device, std::nullopt, QStringLiteral("alice"), QStringLiteral("alice-demo-pass")));
        const v1::ChatList chats = runTask(alice->listChats());
        for (const auto& item : chats.items())
            if (item.counterparty().username() == testsupport::demoBotUsername().toStdString())
                chat = item.chat().id();
    }
    v1::Message last() const { return service.messages(chat).last(); }
    // Goes on past the first match, so the newest message with inline buttons wins. If there is
    // none, an empty message with seq 0 comes back.
    v1::Message lastWithInlineKeys() const {
        v1::Message found;
        for (const auto& m : service.messages(chat))
            if (m.keyboard().has_inline_() && m.keyboard().inline_().rows_size() > 0)
                found = m;
        return found;
    }
    void say(const QString& text) {
        // The counter gives each message of a test its own id, "c-1", "c-2" and so on, so that no
        // two sends share one.
        runTask(alice->sendMessage(chat, QStringLiteral("c-%1").arg(++sent), text, std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
    }
    std::vector<QString> buttonTexts(const v1::Message& m) const {
        std::vector<QString> out;
        for (const auto& row : m.keyboard().inline_().rows())
            for (const auto& b : row.buttons())
                out.push_back(QString::fromStdString(b.text()));
        return out;
    }

    testsupport::ScopedManualClock clock;
    LoopbackService service;
    std::unique_ptr<ZunoConnection> alice;
    qint64 chat = 0;
    int sent = 0;
};

TEST_F(DemoBotTest, AliceHasAChatShowingBothKeyboardsAndTheBotRepliesToItsKeyTexts) {
    ASSERT_NE(chat, 0);
    const auto history = service.messages(chat);
    ASSERT_EQ(history.size(), 5);
    EXPECT_TRUE(history[0].keyboard().has_reply());
    EXPECT_EQ(history[0].keyboard().reply().rows_size(), 2);

    say(u"Маршрут"_qs);
    EXPECT_TRUE(last().text().starts_with("От станции"));
    say(u"Список вещей"_qs);
    EXPECT_EQ(buttonTexts(last()),
              (std::vector<QString>{u"Палатка"_qs, u"Спальник"_qs, u"Фонарик"_qs, u"Аптечка"_qs, u"Готово"_qs}));
    say(u"что-нибудь ещё"_qs);
    EXPECT_TRUE(last().keyboard().has_reply()) << "anything else brings the keyboard back";
}

TEST_F(DemoBotTest, PressesTickThePackingListInItsMessageAndTheLastButtonSumsUp) {
    say(u"Список вещей"_qs);
    // Kept now, because the ticks change this message in place and later checks look it up again.
    const qint64 seq = last().seq();
    PushLog pushes(*alice);
    // The torch is ticked, the tent is ticked and then unticked, and the last press asks for the
    // sum. One item of four stays packed.
    runTask(alice->sendCallbackQuery(chat, seq, QStringLiteral("pack:torch")));
    runTask(alice->sendCallbackQuery(chat, seq, QStringLiteral("pack:tent")));
    runTask(alice->sendCallbackQuery(chat, seq, QStringLiteral("pack:tent"))); // and back
    runTask(alice->sendCallbackQuery(chat, seq, QStringLiteral("pack:done")));
    ASSERT_TRUE(waitUntil([&] { return pushes.answers().size() == 4; }));
    // Seqs in this chat start at 1 and have no gaps, so the message with seq 6, say, sits at index
    // 5.
    const v1::Message list = service.messages(chat)[int(seq - 1)];
    EXPECT_EQ(buttonTexts(list),
              (std::vector<QString>{u"Палатка"_qs, u"Спальник"_qs, u"✓ Фонарик"_qs, u"Аптечка"_qs, u"Готово"_qs}));
    EXPECT_EQ(pushes.answers()[0].alert_text(), "");
    // Only the last answer has a text. It names the three items without a tick; the "Готово"
    // button is not counted among the four.
    EXPECT_EQ(QString::fromStdString(pushes.answers()[3].alert_text()),
              u"Собрано 1 из 4. Осталось: палатка, спальник, аптечка."_qs);
    // The comparison adds 1 for an update of the list message and 0 for anything else. Three
    // toggles give 3, and the closing press must not change the message.
    int updated = 0;
    for (const auto& e : pushes.all)
        if (e.has_update_batch())
            for (const auto& u : e.update_batch().updates())
                updated += u.kind() == v1::UPDATE_KIND_MESSAGE_UPDATED && u.message().seq() == seq;
    EXPECT_EQ(updated, 3) << "every tick reaches Alice's client";
}

TEST_F(DemoBotTest, TheWeatherComesAfterAWhileWithAnAlertAndARestartedServerAnswersNothingTwice) {
    // No packing list has been asked for yet, so the newest inline keyboard is the one from the
    // seeded history, with the weather buttons.
    const qint64 weather = lastWithInlineKeys().seq();
    PushLog pushes(*alice);
    runTask(alice->sendCallbackQuery(chat, weather, QStringLiteral("weather:sun")));
    // The bot's answer waits on the manual clock, so without this step waitUntil() would give up
    // with no answer.
    clock->advance(testsupport::kDemoBotWeatherDelayMs);
    ASSERT_TRUE(waitUntil([&] { return pushes.answers().size() == 1; }));
    EXPECT_TRUE(QString::fromStdString(pushes.answers()[0].alert_text()).startsWith(u"Воскресенье"));

    // The same world in a new server: the bot starts reading at the end of its log.
    const int before = service.messages(chat).size();
    LoopbackService restarted;
    // Nothing in the restored log may be handled again: the old weather press and the old texts
    // are all in it. A bot reading from the start would post again, and the count would differ
    // from `before`.
    restarted.restoreLastingState(service.lastingState());
    auto again = std::make_unique<ZunoConnection>(restarted.wsUrl());
    runTask(again->connect());
    v1::DeviceInfo device;
    device.set_device_type("linux");
    runTask(again->login(device, std::nullopt, QStringLiteral("alice"), QStringLiteral("alice-demo-pass")));
    EXPECT_EQ(restarted.messages(chat).size(), before);
    runTask(again->sendMessage(chat, QStringLiteral("r-1"), u"Маршрут"_qs, std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
    EXPECT_EQ(restarted.messages(chat).size(), before + 2) << "her message and one reply";
}

} // namespace
