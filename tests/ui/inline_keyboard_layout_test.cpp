// The inline keyboard under a bot's message: where its keys go, which key a
// point hits, the press each key makes, and how a waiting key is drawn.
#include "ui/bubbles/inline_keyboard_layout.h"

#include "domain/bot_keys.h"
#include "kit/theme.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using zuno::ChatEntry;
using zuno::InlineKeyboardLayout;
using zuno::MessageBlock;
namespace v1 = zuno::v1;

// Each inner vector becomes one keyboard row, and an empty one becomes a row without buttons. The
// callback data is always "data:" plus the button's text, so a test can work out the expected
// press from the text alone. A seq of nullopt gives a message that has no number yet.
ChatEntry botMessage(std::optional<qint64> seq, std::vector<std::vector<const char*>> rows) {
    ChatEntry e;
    e.chatId = 5001;
    e.seq = seq;
    e.senderId = 7;
    e.text = QStringLiteral("Выберите");
    e.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    v1::Keyboard keyboard;
    // The mutable call marks the inline part as set even when no row follows, so an empty list of
    // rows still gives a keyboard with inline markup.
    auto* markup = keyboard.mutable_inline_();
    for (const auto& row : rows) {
        auto* r = markup->add_rows();
        for (const char* text : row) {
            auto* b = r->add_buttons();
            b->set_text(text);
            b->set_callback_data(std::string("data:") + text);
        }
    }
    e.keyboard = keyboard;
    return e;
}

class InlineKeyboardLayoutTest : public ::testing::Test {
protected:
    InlineKeyboardLayoutTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    }
    const kit::Theme& theme() const { return kit::theme(); }
};

TEST_F(InlineKeyboardLayoutTest, NothingWithoutAnInlineRowWithButtons) {
    ChatEntry plain = botMessage(3, {});
    EXPECT_FALSE(zuno::layoutInlineKeyboard(plain, theme(), 800, 0));
    plain.keyboard.reset();
    EXPECT_FALSE(zuno::layoutInlineKeyboard(plain, theme(), 800, 0));
    ChatEntry replyOnly = botMessage(3, {});
    // After this the keyboard holds a reply row with a real button, so the empty result must come
    // from the kind of keyboard and not from a lack of buttons.
    replyOnly.keyboard->clear_inline_();
    replyOnly.keyboard->mutable_reply()->add_rows()->add_buttons()->set_text("Да");
    EXPECT_FALSE(zuno::layoutInlineKeyboard(replyOnly, theme(), 800, 0));
}

TEST_F(InlineKeyboardLayoutTest, TheButtonsOfARowShareItsWidthInsideThePanel) {
    // With a width of 800 the panel is 752 wide. Taking off 6 on each side leaves 740 for a row,
    // so three keys get about 246.67 each and the single key gets all of it.
    const auto kb = zuno::layoutInlineKeyboard(botMessage(3, {{"A", "B", "C"}, {}, {"Длинная кнопка"}}), theme(), 800, 40);
    ASSERT_TRUE(kb);
    ASSERT_EQ(kb->keys.size(), 4u) << "an empty row takes no room";
    // The list's 12 pixels and the keyboard's own 12 on each side.
    EXPECT_EQ(kb->panel, QRectF(24, 40, 800 - 48, kb->panel.height()));
    EXPECT_DOUBLE_EQ(kb->height, kb->panel.height() + 6);
    // A key is drawn 2 pixels inside its share on each side: the first key starts at 24 + 6 + 2 =
    // 32 and is about 242.67 wide.
    const qreal share = (kb->panel.width() - 12) / 3;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(kb->keys[size_t(i)].rect.left(), kb->panel.left() + 6 + i * share + 2);
        EXPECT_DOUBLE_EQ(kb->keys[size_t(i)].rect.width(), share - 4);
        EXPECT_DOUBLE_EQ(kb->keys[size_t(i)].rect.top(), 40 + 4 + 2);
    }
    const QRectF wide = kb->keys[3].rect;
    EXPECT_DOUBLE_EQ(wide.width(), kb->panel.width() - 12 - 4);
    // The gap of 4 is the 2 pixel inset of both rows. Room kept for the empty row between them
    // would make it larger.
    EXPECT_DOUBLE_EQ(wide.top(), kb->keys[0].rect.bottom() + 4);
    EXPECT_DOUBLE_EQ(kb->panel.bottom(), wide.bottom() + 2 + 4);
}

TEST_F(InlineKeyboardLayoutTest, APointHitsOnlyTheKeyUnderItAndEachKeyKnowsItsPress) {
    const auto kb = zuno::layoutInlineKeyboard(botMessage(9, {{"Да", "Нет"}}), theme(), 600, 0);
    ASSERT_TRUE(kb);
    const auto& yes = kb->keys[0];
    const auto& no = kb->keys[1];
    // keyAt returns a pointer into kb->keys, so the addresses are compared, and the result is
    // valid only while that layout lives unchanged.
    EXPECT_EQ(kb->keyAt(yes.rect.center()), &yes);
    EXPECT_EQ(kb->keyAt(no.rect.center()), &no);
    // The keys stand 4 pixels apart, so the midpoint is 2 pixels away from both.
    EXPECT_EQ(kb->keyAt(QPointF((yes.rect.right() + no.rect.left()) / 2, yes.rect.center().y())), nullptr)
        << "between the keys";
    EXPECT_EQ(kb->keyAt(kb->panel.topLeft() + QPointF(1, 1)), nullptr);
    EXPECT_EQ(yes.callbackData, u"data:Да"_qs);
    EXPECT_EQ(yes.pressKey, zuno::bot_keys::callbackKey(5001, 9, u"data:Да"_qs));
    EXPECT_EQ(kb->chatId, 5001);
    EXPECT_EQ(kb->seq, 9);

    // Without a seq the layout falls back to 0, and the press key is built from that same 0.
    const auto unsent = zuno::layoutInlineKeyboard(botMessage(std::nullopt, {{"Да"}}), theme(), 600, 0);
    ASSERT_TRUE(unsent);
    EXPECT_EQ(unsent->seq, 0);
    EXPECT_EQ(unsent->keys[0].pressKey, zuno::bot_keys::callbackKey(5001, 0, u"data:Да"_qs));
}

TEST_F(InlineKeyboardLayoutTest, TheBlocksItemGrowsByTheKeyboardUnderItsBubble) {
    zuno::BubbleContext context;
    context.theme = &theme();
    const std::vector<ChatEntry> entries{botMessage(3, {{"A"}, {"B"}})};
    auto layout = zuno::layoutBlock(MessageBlock{entries}, context, 700);
    // Read before attaching, because attachInlineKeyboard changes the layout in place: the old
    // height becomes the panel's top and the keyboard's height is then added to it.
    const int bare = layout->height;
    zuno::attachInlineKeyboard(*layout, MessageBlock{entries}, theme());
    ASSERT_TRUE(layout->keyboard);
    EXPECT_EQ(layout->keyboard->panel.top(), bare);
    // The item's height is a whole number, so a fractional keyboard height is rounded up; rounding
    // down would leave the item shorter than its keyboard.
    EXPECT_EQ(layout->height, bare + int(std::ceil(layout->keyboard->height)));
    EXPECT_GE(layout->keyboard->panel.top(), layout->bubble.bottom());
}

TEST_F(InlineKeyboardLayoutTest, AWaitingKeyShowsTheSpinnerInPlaceOfItsText) {
    // Lays out and paints a row of two keys, with the second one waiting on request, and returns
    // the picture together with the layout so that the caller can cut out single keys.
    const auto paint = [&](const char* second, bool waiting) {
        const auto kb = zuno::layoutInlineKeyboard(botMessage(3, {{"Первая", second}}), theme(), 400, 0);
        QImage image(400, int(kb->height) + 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        zuno::InlineKeyboardMarks marks;
        // The key comes from this run's own layout, since another button text also changes the
        // callback data and with it the press key.
        const QString key = kb->keys[1].pressKey;
        marks.isPending = [key, waiting](const QString& k) { return waiting && k == key; };
        zuno::paintInlineKeyboard(p, *kb, theme(), marks);
        return std::pair{image, *kb};
    };
    const auto [idle, kb] = paint("Вторая", false);
    const auto [waiting, kb2] = paint("Вторая", true);
    const auto [otherText, kb3] = paint("Совсем другая", true);
    // toAlignedRect rounds outwards to whole pixels, so the key's soft edges are part of the
    // comparison.
    const auto region = [](const QImage& image, const QRectF& r) { return image.copy(r.toAlignedRect()); };
    EXPECT_EQ(region(idle, kb.keys[0].rect), region(waiting, kb.keys[0].rect)) << "the other key stays as it was";
    EXPECT_NE(region(idle, kb.keys[1].rect), region(waiting, kb.keys[1].rect));
    EXPECT_EQ(region(waiting, kb.keys[1].rect), region(otherText, kb.keys[1].rect)) << "no text while waiting";
}

} // namespace
