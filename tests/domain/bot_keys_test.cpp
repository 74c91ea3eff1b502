// The identity of a press of a bot's inline button, and of the answer that frees it.
#include "domain/bot_keys.h"

#include <gtest/gtest.h>

namespace {

using zuno::bot_keys::callbackKey;
namespace v1 = zuno::v1;

TEST(BotKeys, APressIsTheChatTheSeqAndTheDataInDecimal) {
    struct Case {
        qint64 chat;
        qint64 seq;
        const char* data;
        const char* key;
    };
    const Case cases[] = {
        {5001, 7, "pack:tent", "5001:7:pack:tent"}, // the data may hold colons itself
        {5001, 0, "yes", "5001:0:yes"},              // an unsent message
        {-42, 3, "", "-42:3:"},
        {9007199254740993, 1, "данные", "9007199254740993:1:данные"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(callbackKey(c.chat, c.seq, QString::fromUtf8(c.data)), QString::fromUtf8(c.key));
    }
}

TEST(BotKeys, AnAnswerFindsItsPressAndNoOtherMessagesPress) {
    v1::CallbackAnswered answer;
    answer.set_chat_id(5001);
    answer.set_message_seq(7);
    answer.set_callback_data("pack:tent");
    answer.set_alert_text("ignored");
    EXPECT_EQ(callbackKey(answer), callbackKey(5001, 7, QStringLiteral("pack:tent")));
    // The same data under another message of the chat is another press.
    EXPECT_NE(callbackKey(answer), callbackKey(5001, 8, QStringLiteral("pack:tent")));
    // Without a seq the answer names the press made before the message had one.
    answer.clear_message_seq();
    EXPECT_EQ(callbackKey(answer), callbackKey(5001, 0, QStringLiteral("pack:tent")));
}

} // namespace
