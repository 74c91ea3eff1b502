#pragma once

// Ann's conversation with a bot on the development server: the bot's
// account and script, its messages with keyboards, and the painted keys of
// the feed to press.
#include "chat_screen_fixture.h"

#include "models/message_feed_model.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/bot_keys_presses.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"

#include "kit/snack_bar.h"

#include <QTest>

namespace chatscreentest {

using Rows = std::vector<std::vector<const char*>>;

// Buttons of rows, each with its text as its callback data.
inline zuno::v1::Keyboard inlineKeyboard(const Rows& rows) {
    zuno::v1::Keyboard keyboard;
    for (const auto& row : rows) {
        auto* r = keyboard.mutable_inline_()->add_rows();
        for (const char* text : row) {
            auto* b = r->add_buttons();
            b->set_text(text);
            b->set_callback_data(text);
        }
    }
    return keyboard;
}

inline zuno::v1::Keyboard replyKeyboard(const Rows& rows) {
    zuno::v1::Keyboard keyboard;
    for (const auto& row : rows) {
        auto* r = keyboard.mutable_reply()->add_rows();
        for (const char* text : row)
            r->add_buttons()->set_text(text);
    }
    return keyboard;
}

class BotFixture : public ChatScreenFixture {
protected:
    BotFixture() {
        bot = service.addBot(QStringLiteral("quiz_bot"), QStringLiteral("Quiz"));
        chat = service.addChat(zuno::v1::CHAT_TYPE_PRIVATE, {ann, bot});
    }
    qint64 botSays(const char* text, const zuno::v1::Keyboard& keyboard, qint64 where = 0) {
        return service.postBotMessage(where ? where : chat, bot, QString::fromUtf8(text), keyboard).seq();
    }
    // Ann signed in (unless she is) with the chat's messages loaded, its page open.
    void openChat(size_t messages, QSize size = {800, 600}) {
        if (!session)
            signInAnn(chat, messages);
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->messagesOf(chat).size() >= messages; }));
        open(chat, size);
        settle();
        screen->feed()->jumpToEnd();
        testsupport::processQueuedEvents();
    }

    zuno::FeedView* list() const { return screen->feed()->list(); }
    zuno::BotKeyPresses& presses() const { return *screen->botKeys(); }
    QString keyOf(qint64 seq, const char* data, qint64 where = 0) const {
        return QStringLiteral("%1:%2:%3").arg(where ? where : chat).arg(seq).arg(QString::fromUtf8(data));
    }
    // The middle of the key with this data under message `seq`, in the list's viewport.
    QPoint keyPoint(qint64 seq, const char* data) const {
        const int row = screen->feed()->model().rowOfSeq(seq);
        EXPECT_GE(row, 0);
        const auto top = list()->rowTop(row);
        EXPECT_TRUE(top) << "the message is off screen";
        const auto& keyboard = list()->blockLayout(row).keyboard;
        EXPECT_TRUE(keyboard);
        if (!top || !keyboard)
            return {};
        for (const auto& key : keyboard->keys)
            if (key.callbackData == QString::fromUtf8(data))
                return (key.rect.center() + QPointF(0, *top)).toPoint();
        ADD_FAILURE() << "no key " << data;
        return {};
    }
    void tapKey(qint64 seq, const char* data) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, keyPoint(seq, data));
    }
    // Taps and waits until the server took the press.
    void press(qint64 seq, const char* data) {
        const int before = count(B::kCallbackQuery);
        tapKey(seq, data);
        ASSERT_TRUE(testsupport::waitUntil([&] { return count(B::kCallbackQuery) == before + 1; }));
        settle();
    }
    kit::SnackBarHost& snacks() const { return *kit::SnackBarHost::of(window.get()); }
    QString snackText() const { return snacks().currentText().value_or(QString()); }

    qint64 bot = 0;
    qint64 chat = 0;
};

} // namespace chatscreentest
