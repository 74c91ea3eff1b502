/*
 * Checks how a block of chat entries is arranged as a bubble: which parts a row has, where they
 * sit, and what a tap or tooltip at a point refers to. A test fills the context and the entries,
 * calls lay(), and reads rectangles from the returned BlockLayout. Whatever the layout looks up,
 * such as quoted messages, members or the amount of text to show, comes through callbacks in the
 * context, so they have to be set before lay(). Points taken from a layout's rectangles are passed
 * back to feedTapAt and feedToolTipAt with that same layout.
 */
#include "ui/bubbles/message_bubble_layout.h"

#include "kit/theme.h"
#include "ui/media/pending_upload_status.h"
#include "ui/bubbles/special_bubble_layout.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using zuno::BlockLayout;
using zuno::BubbleContext;
using zuno::ChatEntry;
using zuno::MessageBlock;
using zuno::SendStatus;
namespace v1 = zuno::v1;

// A fixed moment keeps the times independent of the clock; text() adds one second per seq, so a
// higher seq is also later.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// Own entries come from sender 1, others from sender 2, and the member lookup below depends on
// that. An own entry without a given status counts as sent, while another's stays without one.
ChatEntry text(qint64 seq, const QString& body, bool mine = false, std::optional<SendStatus> status = std::nullopt) {
    ChatEntry e;
    e.seq = seq;
    e.senderId = mine ? 1 : 2;
    e.mine = mine;
    e.text = body;
    e.createdAt = kStart.addSecs(seq);
    e.status = mine ? status.value_or(SendStatus::sent) : status;
    return e;
}

// GoogleTest builds a new fixture for each test, so changes to context and loaded do not carry
// over to the next one.
class BubbleLayoutTest : public ::testing::Test {
protected:
    BubbleLayoutTest() {
        // The theme is global state: it is applied first, so that the pointer taken on the next
        // line refers to a light theme with the default accent, whatever ran before.
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        context.theme = &kit::theme();
        // Finds a quoted message by seq. Null means that it is not loaded, and the reply is then
        // laid out without a quote. The pointer leads into loaded, so changing that vector makes
        // earlier results stale.
        context.quoted = [this](qint64 seq) -> const ChatEntry* {
            for (const auto& e : loaded)
                if (e.seq == seq)
                    return &e;
            return nullptr;
        };
    }
    // Puts all entries into one block, so they share one bubble and only the last of them is the
    // block's last row.
    std::unique_ptr<BlockLayout> lay(const std::vector<ChatEntry>& entries, int width = 800) {
        return zuno::layoutBlock(MessageBlock{entries}, context, width);
    }

    BubbleContext context;
    std::vector<ChatEntry> loaded;
};

TEST_F(BubbleLayoutTest, MetaShowsOnTheLastRowAndOnOwnRowsStillSendingOrFailed) {
    // The first row is sent and not the last, so it hides its time. The second shows it because it
    // is still sending, the third because it ends the block.
    const std::vector<ChatEntry> entries = {text(1, QStringLiteral("один"), true),
                                            text(2, QStringLiteral("два"), true, SendStatus::sending),
                                            text(3, QStringLiteral("три"), true)};
    const auto b = lay(entries);
    ASSERT_EQ(b->rows.size(), 3u);
    EXPECT_FALSE(b->rows[0].showMeta);
    EXPECT_TRUE(b->rows[1].showMeta);
    EXPECT_EQ(b->rows[1].status, SendStatus::sending);
    EXPECT_TRUE(b->rows[2].showMeta);
}

TEST_F(BubbleLayoutTest, TimeSitsAfterAShortTextAndBelowALongOne) {
    const auto shortOne = lay({text(1, QStringLiteral("Привет"), true)});
    const auto& s = shortOne->rows[0];
    // The body knows its size but not its place; the rectangle in the bubble's coordinates is put
    // together from both.
    const QRectF body(s.bodyPos, s.body->size());
    EXPECT_EQ(s.body->lineCount(), 1);
    // The time starts to the right of the last line and stays within the height of the text, so a
    // short message needs no extra line for it.
    EXPECT_GE(s.metaRect.left(), body.left() + s.body->lastLineWidth());
    EXPECT_LE(s.metaRect.bottom(), body.bottom() + 0.5);

    const QString paragraph = QStringLiteral("Длинная строка, которая точно не поместится в одну ").repeated(4);
    // The unbroken run of 60 letters at the end makes the last line hard to predict, which is why
    // either place for the time is accepted below.
    const auto longOne = lay({text(1, paragraph.trimmed() + QStringLiteral(" ") + QStringLiteral("ш").repeated(60), true)});
    const auto& l = longOne->rows[0];
    EXPECT_GT(l.body->lineCount(), 1);
    // Whether inline or below, the time never overlaps the text's last line.
    const QRectF lastBody(l.bodyPos, l.body->size());
    EXPECT_TRUE(l.metaRect.top() >= lastBody.bottom() - 0.5 ||
                l.metaRect.left() >= lastBody.left() + l.body->lastLineWidth());

    auto reacted = text(1, QStringLiteral("Привет"), true);
    // One empty group is enough for the entry to count as reacted. The time then moves below the
    // text even though it would fit beside it.
    reacted.reactions.emplace().add_groups();
    const auto r = lay({reacted});
    EXPECT_GE(r->rows[0].metaRect.top(), r->rows[0].bodyPos.y() + r->rows[0].body->size().height());
}

TEST_F(BubbleLayoutTest, ALongTextShowsASliceAndMoreOfItOnEachTap) {
    // 2 MiB of words from a peer, bold from start to end, and a quote of it.
    QString body = QStringLiteral("слово и ещё одно ").repeated(2 * 1024 * 1024 / 34);
    ChatEntry longOne = text(1, body);
    // The offset is left unset and reads as 0, so the bold covers the whole text and has to be cut
    // together with it.
    v1::Entity bold;
    bold.set_type("bold");
    bold.set_length(quint32(body.size()));
    longOne.entities = {bold};
    loaded = {longOne};
    ChatEntry reply = text(2, QStringLiteral("прочитал"), true);
    reply.replyToSeq = 1;
    std::map<QString, int> shown;
    // Stands in for the stored state of expanded texts. A key that is not there gives 0, for which
    // the layout shows its first slice.
    context.shownText = [&](const QString& key) { return shown.count(key) ? shown[key] : 0; };

    const auto first = lay({longOne});
    const auto& row = first->rows[0];
    ASSERT_TRUE(row.body);
    EXPECT_LE(row.body->text().size(), zuno::kTextSliceLength) << "a bounded slice is laid out, not the whole text";
    EXPECT_TRUE(body.startsWith(row.body->text()));
    EXPECT_EQ(row.shownEnd, row.body->text().size());
    ASSERT_FALSE(row.moreRect.isEmpty()) << "a cut text offers the rest";
    EXPECT_GE(row.moreRect.top(), row.bodyPos.y() + row.body->size().height());
    EXPECT_LE(row.moreRect.bottom(), first->bubble.bottom());
    const auto tap = zuno::feedTapAt(*first, row.moreRect.center());
    ASSERT_TRUE(tap);
    EXPECT_EQ(*tap, zuno::textMoreTap(row));
    // The tap carries the position up to which the text is shown, so its receiver can work out the
    // next limit without the layout.
    EXPECT_EQ(tap->index, row.shownEnd);
    EXPECT_EQ(row.body->plainText(0, 5), body.left(5)) << "selection and copy read the shown text";

    // A tap asks for one slice more than is shown.
    shown[row.key] = int(tap->index) + zuno::kTextSliceLength;
    const auto second = lay({longOne});
    const auto& more = second->rows[0];
    EXPECT_GT(more.body->text().size(), row.body->text().size());
    EXPECT_LE(more.body->text().size(), shown[row.key]);
    EXPECT_GT(more.bodyPos.y() + more.body->size().height(), row.bodyPos.y() + row.body->size().height());

    // With a limit equal to the length nothing is cut, so there is neither an area to tap nor a
    // tap to build.
    shown[row.key] = int(body.size());
    const auto whole = lay({longOne});
    EXPECT_EQ(whole->rows[0].body->text().size(), body.size());
    EXPECT_TRUE(whole->rows[0].moreRect.isEmpty());
    EXPECT_FALSE(zuno::textMoreTap(whole->rows[0]));

    // The quoted message is the long one in loaded; its full text must not be measured just to
    // draw a short quote.
    const auto quoting = lay({reply});
    ASSERT_TRUE(quoting->rows[0].quote);
    EXPECT_LT(quoting->rows[0].quote->text.size(), 1000) << "a quote measures only its first words";
}

TEST_F(BubbleLayoutTest, WidthCapAndPlacementBySide) {
    const QString wide = QStringLiteral("слово ").repeated(200);
    for (int width : {600, 800, 1280}) {
        const auto mine = lay({text(1, wide, true)}, width);
        const auto theirs = lay({text(1, wide, false)}, width);
        // At 600 pixels the share decides: 0.75 * 576 = 432. At 800 and 1280 it would be 582 and
        // 942, so the fixed 480 applies.
        const qreal cap = std::min(0.75 * (width - 24), 480.0);
        EXPECT_LE(mine->bubble.width(), cap + 0.5) << width;
        // Own bubbles end 12 pixels before the right edge, others start 12 pixels from the left
        // one; the half pixel allows for rounding.
        EXPECT_NEAR(mine->bubble.right(), width - 12, 0.5) << width;
        EXPECT_NEAR(theirs->bubble.left(), 12, 0.5) << width;
    }
    const auto narrow = lay({text(1, QStringLiteral("ок"), false)});
    // The cap is an upper bound, not a fixed width: a bubble with a short text shrinks to it.
    EXPECT_LT(narrow->bubble.width(), 120);
}

TEST_F(BubbleLayoutTest, QuoteOnlyForLoadedMessagesAndKeptOnDeletedOnes) {
    loaded = {text(10, QStringLiteral("исходное"))};
    auto reply = text(11, QStringLiteral("ответ"), true);
    reply.replyToSeq = 10;
    auto orphan = text(12, QStringLiteral("ответ на старое"), true);
    // No entry with seq 3 is in loaded, so the lookup returns null and this reply has no quote.
    orphan.replyToSeq = 3;
    // The copy keeps replyToSeq, so the deleted row still has its quote, while a notice takes the
    // place of its body.
    auto deleted = reply;
    deleted.deleted = true;

    const auto a = lay({reply});
    ASSERT_TRUE(a->rows[0].quote);
    EXPECT_EQ(a->rows[0].quote->seq, 10);
    EXPECT_LT(a->rows[0].quoteRect.bottom(), a->rows[0].bodyPos.y());
    EXPECT_FALSE(lay({orphan})->rows[0].quote);

    const auto d = lay({deleted});
    EXPECT_TRUE(d->rows[0].quote);
    EXPECT_FALSE(d->rows[0].body);
    EXPECT_FALSE(d->rows[0].deletedText.isEmpty());
}

TEST_F(BubbleLayoutTest, AuthorsOnlyForOthersInGroups) {
    zuno::ChatMemberInfo anna{.accountId = 2, .displayName = QStringLiteral("Анна")};
    // Knows only account 2, the sender that text() gives to entries of others.
    context.memberOf = [&](qint64 id) -> const zuno::ChatMemberInfo* { return id == 2 ? &anna : nullptr; };
    context.chatType = v1::CHAT_TYPE_GROUP;
    const auto other = lay({text(1, QStringLiteral("привет"))});
    EXPECT_EQ(other->authorName, QStringLiteral("Анна"));
    EXPECT_FALSE(other->avatarCircle.isEmpty());
    // The bubble moves right by 40 pixels beyond the usual margin of 12, which leaves room for the
    // avatar.
    EXPECT_GE(other->bubble.left(), 12 + 40 - 0.5);
    EXPECT_FALSE(lay({text(1, QStringLiteral("привет"), true)})->authorName);
    // The member lookup still finds the name, so the chat type alone is what removes the author
    // here.
    context.chatType = v1::CHAT_TYPE_PRIVATE;
    EXPECT_FALSE(lay({text(1, QStringLiteral("привет"))})->authorName);
}

TEST_F(BubbleLayoutTest, FailedOwnRowsCanBeResent) {
    auto failed = text(0, QStringLiteral("не ушло"), true, SendStatus::failed);
    // text() has set a seq, so it is cleared again: the entry is then known only by its
    // clientMsgId.
    failed.seq.reset();
    failed.clientMsgId = QStringLiteral("c1");
    const auto b = lay({failed});
    EXPECT_TRUE(b->rows[0].resendable);
    EXPECT_TRUE(b->rows[0].showMeta);
}

TEST_F(BubbleLayoutTest, BubbleColours) {
    zuno::FeedLook look;
    // The first argument says whether the bubble is one's own, the last whether the theme is dark.
    EXPECT_EQ(zuno::bubbleColor(false, look, true), QColor(0xFF182533u));
    EXPECT_EQ(zuno::bubbleColor(false, look, false), QColor(Qt::white));
    EXPECT_EQ(zuno::bubbleColor(true, look, true), QColor(0xFF2B5278u));
    EXPECT_EQ(zuno::bubbleColor(true, look, false), QColor(0xFFEFFDDEu));
    // The chosen colour replaces the default for own bubbles; those of others stay as they were.
    look.ownBubble = QColor(0xFF123456u);
    EXPECT_EQ(zuno::bubbleColor(true, look, false), QColor(0xFF123456u));
    EXPECT_EQ(zuno::bubbleColor(false, look, false), QColor(Qt::white));
}

} // namespace

namespace {

TEST_F(BubbleLayoutTest, PhotosFitIntoTheirBoxAndAreNeverEnlarged) {
    struct Case {
        int width, height;
        QSizeF shown;
    };
    // The expected sizes fit a box of 220 by 200 with the proportions kept. 4000 x 3000 is limited
    // by its width: 220 / 4000 * 3000 = 165. 1000 x 2000 is limited by its height: 200 / 2000 *
    // 1000 = 100. 100 x 50 fits already and keeps its size.
    const std::vector<Case> cases = {
        {4000, 3000, {220, 165}},
        {100, 50, {100, 50}},
        {1000, 2000, {100, 200}},
        {600, 400, {220, 220.0 * 400 / 600}},
    };
    for (const auto& c : cases) {
        auto e = text(1, QString());
        e.kind = v1::MESSAGE_KIND_PHOTO;
        e.attachment.emplace();
        e.attachment->set_width(c.width);
        e.attachment->set_height(c.height);
        const auto b = lay({e});
        EXPECT_NEAR(b->rows[0].mediaRect.width(), c.shown.width(), 0.01) << c.width << "x" << c.height;
        EXPECT_NEAR(b->rows[0].mediaRect.height(), c.shown.height(), 0.01) << c.width << "x" << c.height;
        EXPECT_FALSE(b->rows[0].body); // no caption without text
    }
    // A caption wraps at the photo's width.
    auto captioned = text(1, QStringLiteral("Подпись к фотографии, достаточно длинная, чтобы переноситься"));
    captioned.kind = v1::MESSAGE_KIND_PHOTO;
    captioned.attachment.emplace();
    // The photo is shown at 100 pixels, much narrower than a bubble may be, so the caption can
    // only wrap this early because of the photo.
    captioned.attachment->set_width(100);
    captioned.attachment->set_height(50);
    const auto b = lay({captioned});
    ASSERT_TRUE(b->rows[0].body);
    EXPECT_LE(b->rows[0].body->size().width(), 100);
    EXPECT_GT(b->rows[0].body->lineCount(), 1);
}

} // namespace

namespace {

// An entry whose file is still on its way: it has a clientMsgId and pending media but no seq.
// Unlike in text(), the status is taken as given, so an own entry without one stays without one.
ChatEntry pendingFile(const char* id, std::optional<SendStatus> status, bool mine = true) {
    ChatEntry e;
    e.clientMsgId = QString::fromLatin1(id);
    e.mine = mine;
    e.senderId = mine ? 1 : 2;
    e.kind = v1::MESSAGE_KIND_DOCUMENT;
    e.createdAt = kStart;
    e.status = status;
    zuno::PendingMedia m;
    m.name = QStringLiteral("report.pdf");
    m.mime = QStringLiteral("application/pdf");
    m.size = 5 << 20;
    e.pendingMedia = m;
    return e;
}

TEST_F(BubbleLayoutTest, AnOwnPendingUploadHasAStatusLineWhoseButtonsFollowTheSendState) {
    // The tooltips are compared with English words, so the locale has to be set before they are
    // asked for.
    testsupport::ScopedLocale en(QStringLiteral("en"));
    struct Case {
        const char* name;
        ChatEntry entry;
        bool line, retry;
    };
    // The line needs an own entry with a pending upload: the same kind of file from someone else
    // and an own sent text both have none. Retry is added only after a failure.
    const Case cases[] = {
        {"sending", pendingFile("c1", SendStatus::sending), true, false},
        {"failed", pendingFile("c2", SendStatus::failed), true, true},
        {"someone else's", pendingFile("c3", std::nullopt, false), false, false},
        {"sent", text(4, QStringLiteral("hi"), true), false, false},
    };
    for (const Case& c : cases) {
        const auto layout = lay({c.entry});
        const zuno::EntryRowLayout& row = layout->rows.front();
        // Asserting the presence first lets the loop skip the entries without a line; the checks
        // after it need a real rectangle.
        ASSERT_EQ(!row.uploadLine.isEmpty(), c.line) << c.name;
        if (!c.line)
            continue;
        EXPECT_TRUE(layout->bubble.contains(row.uploadLine)) << c.name;
        EXPECT_GE(row.uploadLine.top(), row.mediaRect.bottom()) << c.name << ": under the file";
        // The button areas are computed again from the line and the failed state, not read from
        // the layout. Taps at their centres therefore show that drawing positions and hit-testing
        // agree.
        const auto buttons = zuno::pendingUploadButtons(row.uploadLine, row.status == SendStatus::failed);
        ASSERT_EQ(buttons.retry.has_value(), c.retry) << c.name;
        const auto cancel = zuno::feedTapAt(*layout, buttons.cancel.center());
        ASSERT_TRUE(cancel) << c.name;
        EXPECT_EQ(cancel->value, QString::fromLatin1(zuno::kUploadCancelTap));
        // The row has no seq, so the clientMsgId tells the receiver which upload is meant.
        EXPECT_EQ(cancel->clientMsgId, *c.entry.clientMsgId);
        EXPECT_EQ(zuno::feedToolTipAt(*layout, buttons.cancel.center()), QStringLiteral("Cancel upload")) << c.name;
        if (c.retry) {
            const auto retry = zuno::feedTapAt(*layout, buttons.retry->center());
            ASSERT_TRUE(retry);
            EXPECT_EQ(retry->value, QString::fromLatin1(zuno::kUploadRetryTap));
            EXPECT_EQ(zuno::feedToolTipAt(*layout, buttons.retry->center()), QStringLiteral("Retry"));
        }
        // A point near the left end of the line, on its text and away from the buttons, must give
        // neither a tap nor a tooltip.
        EXPECT_FALSE(zuno::feedTapAt(*layout, row.uploadLine.topLeft() + QPointF(4, 14))) << c.name << ": the text";
        EXPECT_EQ(zuno::feedToolTipAt(*layout, row.uploadLine.topLeft() + QPointF(4, 14)), QString()) << c.name;
    }
}

} // namespace
