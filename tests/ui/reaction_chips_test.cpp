// The reaction chips under a message: which show, how they wrap, what a tap hits.
#include "ui/bubbles/reaction_chips.h"

#include "kit/theme.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/bubbles/special_bubble_layout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
namespace v1 = zuno::v1;
constexpr qint64 kMe = 42;

// Builds a sent message from pairs of an emoji and the accounts that chose it. An empty list of
// accounts still adds its group, and with no groups at all the reactions are set but hold nothing.
ChatEntry reacted(std::vector<std::pair<const char*, std::vector<qint64>>> groups) {
    ChatEntry e;
    e.chatId = 3;
    e.seq = 9;
    e.senderId = 7;
    e.text = QStringLiteral("hi");
    e.createdAt = QDateTime::fromMSecsSinceEpoch(1766200000000);
    v1::MessageReactions r;
    r.set_chat_id(3);
    // The reactions carry the same chat and seq as the entry itself.
    r.set_seq(9);
    for (const auto& [emoji, ids] : groups) {
        auto* g = r.add_groups();
        g->set_emoji(emoji);
        for (qint64 id : ids)
            g->add_account_ids(id);
    }
    e.reactions = r;
    return e;
}

class ReactionChipsTest : public ::testing::Test {
protected:
    ReactionChipsTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        context.theme = &kit::theme();
        context.myAccountId = kMe;
    }
    BubbleContext context;
};

TEST_F(ReactionChipsTest, OneChipPerReactedGroupInOrderThenTheAddButton) {
    const ChatEntry e = reacted({{"👍", {1, kMe}}, {"🔥", {}}, {"custom:em-5", {2}}});
    const auto chips = special::reactionChipsOf(e, context, 400);
    // Stops here on a wrong count, since the checks below index both chips.
    ASSERT_EQ(chips.chips.size(), 2u) << "a group nobody is in shows no chip";
    EXPECT_EQ(chips.seq, 9);
    EXPECT_EQ(chips.chips[0].emoji, u"👍"_qs);
    EXPECT_EQ(chips.chips[0].count, 2);
    EXPECT_TRUE(chips.chips[0].mine);
    EXPECT_EQ(chips.chips[1].emoji, u"custom:em-5"_qs);
    EXPECT_FALSE(chips.chips[1].mine);
    EXPECT_GT(chips.addButton.left(), chips.chips[1].rect.right()) << "the add button comes last";
    EXPECT_EQ(chips.rect.height(), 24) << "one row";

    // Taps: each chip, the add button, and the gap between them, which is nothing.
    EXPECT_EQ(chips.tapAt(chips.chips[0].rect.center())->emoji, u"👍"_qs);
    // The add button answers with a tap whose emoji is empty, while a miss gives no tap at all.
    EXPECT_EQ(chips.tapAt(chips.addButton.center())->emoji, QString());
    // A chip row is 24 px high, so y = 12 runs through its middle, and 2 px past the first chip is
    // still the gap.
    EXPECT_FALSE(chips.tapAt(QPointF(chips.chips[0].rect.right() + 2, 12)).has_value());

    // Without a signed-in account nothing is mine, even where an id is 0.
    context.myAccountId = 0;
    // The group holds account 0 and so does the context, so comparing the ids alone would wrongly
    // mark the chip as one's own.
    EXPECT_FALSE(special::reactionChipsOf(reacted({{"👍", {0}}}), context, 400).chips[0].mine);
}

TEST_F(ReactionChipsTest, NoChipsForUnsentDeletedOrUnreactedMessages) {
    ChatEntry unsent = reacted({{"👍", {1}}});
    // An entry without a seq has not been sent yet.
    unsent.seq.reset();
    ChatEntry deleted = reacted({{"👍", {1}}});
    deleted.deleted = true;
    ChatEntry none = reacted({});
    ChatEntry plain = reacted({});
    // Unlike the entry before it, which holds an empty set of reactions, this one has none at all.
    // Both must come out the same.
    plain.reactions.reset();
    for (const ChatEntry* e : {&unsent, &deleted, &none, &plain}) {
        const auto chips = special::reactionChipsOf(*e, context, 400);
        EXPECT_FALSE(chips);
        EXPECT_TRUE(chips.addButton.isEmpty());
    }
}

TEST_F(ReactionChipsTest, ChipsWrapIntoRowsAndTheBubbleMakesRoomForThem) {
    std::vector<std::pair<const char*, std::vector<qint64>>> many;
    for (const char* emoji : {"👍", "👎", "😂", "😮", "😢", "😡", "🔥", "👏", "🎉"})
        many.push_back({emoji, {1, 2, 3}});
    const ChatEntry e = reacted(many);
    const auto chips = special::reactionChipsOf(e, context, 150);
    // Two rows of 24 px would already take 48, so anything higher means at least a third row.
    EXPECT_GT(chips.rect.height(), 24 * 2) << "three or more rows at 150 px";
    for (const auto& chip : chips.chips)
        EXPECT_LE(chip.rect.right(), 150);

    // In a bubble, the chips sit below the text and above the time, inside the bubble.
    std::vector<ChatEntry> held{e};
    auto layout = layoutBlock(MessageBlock{held}, context, 800);
    const auto all = layout->reactionChips();
    ASSERT_EQ(all.size(), 1u);
    const EntryRowLayout& row = layout->rows.front();
    // Chips, body, time and bubble are all measured in the block's coordinates, so their edges can
    // be compared directly.
    EXPECT_GE(all[0]->rect.top(), row.bodyPos.y() + row.body->size().height());
    EXPECT_LE(all[0]->rect.bottom(), row.metaRect.top());
    EXPECT_TRUE(layout->bubble.contains(all[0]->rect));

    QImage image(800, layout->height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // Nothing is compared after this; the block and a single chip only have to paint without
    // failing.
    paintBlock(p, *layout, kit::theme());
    special::paintChip(p, *all[0], all[0]->chips.front(), kit::theme(), 1.2);
}

TEST_F(ReactionChipsTest, SpecialItemsOfferTheirChipsToo) {
    ChatEntry post = reacted({{"👍", {kMe}}});
    post.kind = v1::MESSAGE_KIND_TEXT;
    // In a channel even a plain text message is laid out as a special item, and its chips must
    // still come out of the same reactionChips() call.
    context.chatType = v1::CHAT_TYPE_CHANNEL;
    std::vector<ChatEntry> held{post};
    auto layout = layoutBlock(MessageBlock{held}, context, 800);
    ASSERT_TRUE(layout->special);
    const auto all = layout->reactionChips();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0]->chips.front().mine);
}

TEST_F(ReactionChipsTest, ACustomReactionDrawsThePictureWhenOneIsAtHand) {
    QStringList asked;
    // Records what it is asked for and answers with a solid red picture, which is easy to tell
    // from the white canvas.
    context.customEmojiImage = [&](const QString& fileId) {
        asked << fileId;
        QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    };
    const auto chips = special::reactionChipsOf(reacted({{"custom:em-5", {1}}}), context, 400);
    QImage canvas(200, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    special::paintChips(p, chips, kit::theme());
    // Painting must be finished before the canvas is read.
    p.end();
    // One request for building and painting together, and with the bare file id: the "custom:"
    // prefix is cut off before the call.
    EXPECT_EQ(asked, QStringList{u"em-5"_qs});
    // 17 px right of the chip's left edge and 12 px below its top, half of its height; this spot
    // must lie inside the picture.
    const QPoint inPicture = (chips.chips[0].rect.topLeft() + QPointF(8 + 9, 12)).toPoint();
    EXPECT_EQ(canvas.pixelColor(inPicture), QColor(Qt::red));
    EXPECT_EQ(customReactionFileId(u"custom:em-5"_qs), u"em-5"_qs);
    // An ordinary emoji has no file, which an empty id expresses.
    EXPECT_EQ(customReactionFileId(u"👍"_qs), QString());
}

} // namespace
