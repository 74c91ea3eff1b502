/*
 * Checks which view a chat entry gets, what the special views and link cards look like once laid
 * out, and where taps on them lead. Plain functions are tested by tables of cases. Layout tests go
 * through a fixture whose lay() turns one entry into a block layout, which is then measured,
 * probed with points or painted into an image. The fixture's context supplies chat type, previews
 * and callbacks, so a test sets these before it calls lay(). Several tests lay the same entry out
 * twice with one thing changed and compare the results.
 */
#include "ui/bubbles/channel_post_layout.h"
#include "ui/bubbles/special_bubble_layout.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "ui/call_event_text.h"
#include "ui/bubbles/link_card_layout.h"

#include "support/scoped_locale.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using zuno::BlockLayout;
using zuno::BubbleContext;
using zuno::ChatEntry;
using zuno::FeedTap;
using zuno::MessageBlock;
using zuno::SendStatus;
using zuno::SpecialView;
namespace v1 = zuno::v1;

// A fixed start in UTC gives entries the same times on each run and in each time zone.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
constexpr qint64 kMe = 1;

// An entry without a seq is one not yet accepted by the server: if it is mine, its status is
// sending instead of sent. Seq also sets the time, so seq 5 is created five seconds after kStart
// and a missing seq at kStart itself.
ChatEntry entry(v1::MessageKind kind, std::optional<qint64> seq, const QString& text = {}, bool mine = false) {
    ChatEntry e;
    e.kind = kind;
    e.seq = seq;
    e.senderId = mine ? kMe : 2;
    e.mine = mine;
    e.text = text;
    e.createdAt = kStart.addSecs(seq.value_or(0));
    if (mine)
        e.status = seq ? SendStatus::sent : SendStatus::sending;
    return e;
}

// The name is the same for photos and circles alike; tests tell attachments apart by file id.
v1::Attachment attachment(const char* fileId) {
    v1::Attachment a;
    a.set_file_id(fileId);
    a.set_name("clip.mp4");
    return a;
}

TEST(SpecialViewTest, RoutesEachEntryToItsViewFirstMatchWinning) {
    struct Case {
        const char* name;
        v1::ChatType chat;
        v1::MessageKind kind;
        // True gives the entry seq 5, false leaves it unset as for a message still being sent.
        bool seq;
        bool attached;
        bool pending;
        SpecialView view;
    };
    // In a channel a system line and a sent location keep their own views, and the other kinds
    // listed become posts, even calls and circles. Elsewhere polls, task lists and locations need
    // a seq for their card and are plain bubbles until then. A circle needs an attachment or
    // pending media; with neither it falls back to a bubble. Changing the order of the checks
    // would break the channel rows first.
    const Case cases[] = {
        {"channel text", v1::CHAT_TYPE_CHANNEL, v1::MESSAGE_KIND_TEXT, true, false, false, SpecialView::channelPost},
        {"channel poll", v1::CHAT_TYPE_CHANNEL, v1::MESSAGE_KIND_POLL, true, false, false, SpecialView::channelPost},
        {"channel call", v1::CHAT_TYPE_CHANNEL, v1::MESSAGE_KIND_CALL, true, false, false, SpecialView::channelPost},
        {"channel circle", v1::CHAT_TYPE_CHANNEL, v1::MESSAGE_KIND_VIDEO_NOTE, true, true, false,
         SpecialView::channelPost},
        {"channel system", v1::CHAT_TYPE_CHANNEL, v1::MESSAGE_KIND_SYSTEM, true, false, false, SpecialView::systemPill},
        {"channel location", v1::CHAT_TYPE_CHANNEL, v1::MESSAGE_KIND_LOCATION, true, false, false,
         SpecialView::location},
        {"channel location being sent", v1::CHAT_TYPE_CHANNEL, v1::MESSAGE_KIND_LOCATION, false, false, false,
         SpecialView::channelPost},
        {"sent poll", v1::CHAT_TYPE_GROUP, v1::MESSAGE_KIND_POLL, true, false, false, SpecialView::poll},
        {"unsent poll", v1::CHAT_TYPE_GROUP, v1::MESSAGE_KIND_POLL, false, false, false, SpecialView::bubble},
        {"sent task list", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_TASK_LIST, true, false, false,
         SpecialView::taskList},
        {"unsent task list", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_TASK_LIST, false, false, false,
         SpecialView::bubble},
        {"sent location", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_LOCATION, true, false, false, SpecialView::location},
        {"unsent location", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_LOCATION, false, false, false,
         SpecialView::bubble},
        {"system line", v1::CHAT_TYPE_GROUP, v1::MESSAGE_KIND_SYSTEM, false, false, false, SpecialView::systemPill},
        {"call event", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_CALL, true, false, false, SpecialView::callPill},
        {"circle", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_VIDEO_NOTE, true, true, false, SpecialView::videoCircle},
        {"uploading circle", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_VIDEO_NOTE, false, false, true,
         SpecialView::pendingCircle},
        {"circle with neither", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_VIDEO_NOTE, true, false, false,
         SpecialView::bubble},
        {"unspecified kind", v1::CHAT_TYPE_PRIVATE, v1::MESSAGE_KIND_UNSPECIFIED, true, false, false,
         SpecialView::bubble},
        {"text", v1::CHAT_TYPE_GROUP, v1::MESSAGE_KIND_TEXT, true, false, false, SpecialView::bubble},
    };
    for (const Case& c : cases) {
        ChatEntry e = entry(c.kind, c.seq ? std::optional<qint64>(5) : std::nullopt);
        if (c.attached)
            e.attachment = attachment("f1");
        // An empty PendingMedia is enough, since routing looks at whether it is present.
        if (c.pending)
            e.pendingMedia = zuno::PendingMedia{};
        EXPECT_EQ(zuno::specialViewOf(e, c.chat), c.view) << c.name;
    }
}

TEST(CallEventTextTest, TheCalledOneReadsACancelledCallAsMissed) {
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    // The flag is false for the one who was called. The leading word is replaced and the rest of
    // the line is kept.
    EXPECT_EQ(zuno::callEventTextFor(QStringLiteral("Отменённый аудиозвонок"), false),
              QStringLiteral("Пропущенный аудиозвонок"));
    EXPECT_EQ(zuno::callEventTextFor(QStringLiteral("Отменённый аудиозвонок"), true),
              QStringLiteral("Отменённый аудиозвонок"));
    // Only a text that starts with the word changes.
    EXPECT_EQ(zuno::callEventTextFor(QStringLiteral("Аудиозвонок · Отменённый"), false),
              QStringLiteral("Аудиозвонок · Отменённый"));
    // The video word is found both inside the line in lower case and at its start with a capital.
    EXPECT_TRUE(zuno::isVideoCallText(QStringLiteral("Отменённый видеозвонок")));
    EXPECT_TRUE(zuno::isVideoCallText(QStringLiteral("Видеозвонок · 3 мин")));
    EXPECT_FALSE(zuno::isVideoCallText(QStringLiteral("Аудиозвонок · 3 мин")));

    // The English scope opens while the Russian one is still alive; the two end in reverse order
    // when the test returns.
    testsupport::ScopedLocale en(QStringLiteral("en"));
    EXPECT_EQ(zuno::callEventTextFor(QStringLiteral("Cancelled video call"), false), QStringLiteral("Missed video call"));
    EXPECT_TRUE(zuno::isVideoCallText(QStringLiteral("Cancelled video call")));
}

// Shared ground for the layout tests: a light theme, a context with link lookups and a record of
// the tokens those lookups were asked for. A test that wants a loaded preview puts it in previews
// before calling lay().
class SpecialLayoutTest : public ::testing::Test {
protected:
    SpecialLayoutTest() {
        // The theme is applied before its address goes into the context, so layout and painting
        // work with the same one.
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        context.theme = &kit::theme();
        context.myAccountId = kMe;
        context.links.invitePreview = [this](const QString& token) -> std::optional<v1::InvitePreview> {
            asked.push_back(token);
            // find() is used because operator[] would insert an empty preview and make an unknown
            // token look loaded.
            if (const auto it = previews.find(token); it != previews.end())
                return it->second;
            return std::nullopt;
        };
        // Set names are reported as not loaded for any token, so an emoji set card has to show its
        // general title.
        context.links.emojiSetName = [this](const QString& token) -> std::optional<QString> {
            asked.push_back(token);
            return std::nullopt;
        };
    }
    std::unique_ptr<BlockLayout> lay(const ChatEntry& e, int width = 800) {
        // Each call replaces held, yet tests go on to paint layouts from earlier calls. A layout
        // therefore has to carry what it paints and must not refer back to this vector.
        held = {e};
        return zuno::layoutBlock(MessageBlock{held}, context, width);
    }
    // Paints the item once, so that a fault in a painter shows under the sanitisers.
    void paint(const BlockLayout& layout) {
        // A QImage of zero height is null and cannot be painted on, so the height is at least one
        // pixel.
        QImage image(layout.width, std::max(layout.height, 1), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        zuno::paintBlock(p, layout, kit::theme());
    }

    BubbleContext context;
    std::vector<ChatEntry> held;
    std::map<QString, v1::InvitePreview> previews;
    std::vector<QString> asked;
};

TEST_F(SpecialLayoutTest, ChannelPostsSitLeftWithinTheirWidthCapAndADeletedOneKeepsOnlyItsFrame) {
    context.chatType = v1::CHAT_TYPE_CHANNEL;
    context.chatTitle = QStringLiteral("Новости");
    auto own = entry(v1::MESSAGE_KIND_PHOTO, 4, QStringLiteral("Вышла версия"), true);
    own.attachment = attachment("p1");
    // In the narrow window the 86% share is the limit: 0.86 * 500 is 430 even before the padding
    // comes off, which is below the fixed 480.
    for (const int width : {1280, 500}) {
        const auto post = lay(own, width);
        ASSERT_TRUE(post->special);
        EXPECT_TRUE(post->rows.empty());
        // The post is the user's own, yet it stays on the left; channel posts do not move to the
        // sender's side.
        EXPECT_EQ(post->bubble.left(), zuno::kFeedPadding) << width;
        // The extra half pixel allows for rounding of the card's width.
        EXPECT_LE(post->bubble.width(), std::min(0.86 * (width - 2 * zuno::kFeedPadding), 480.0) + 0.5) << width;
        paint(*post);
    }
    const auto shown = lay(own);
    auto deleted = own;
    deleted.deleted = true;
    const auto gone = lay(deleted);
    // No media, only the "post deleted" line where the text was: a much shorter card.
    EXPECT_LT(gone->height + 150, shown->height);
    paint(*gone);
    // An empty deleted post is shorter still: header and time only.
    deleted.text.clear();
    EXPECT_LT(lay(deleted)->height, gone->height);
}

TEST(PostCommentsLabel, AButtonForEveryPostWithAThreadCountingItsComments) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    struct Case {
        const char* name;
        std::optional<qint64> threadChat; // none: no meta cached yet
        int comments;
        bool deleted;
        std::optional<QString> label;
    };
    // The thread id must be above zero: 1 is the smallest that gives a button, while 0 and -5 give
    // none. A count of zero still gives a button, and a deleted post has none even with a live
    // thread.
    const Case cases[] = {
        {"four comments", 900, 4, false, QStringLiteral("Comments (4)")},
        {"none yet", 900, 0, false, QStringLiteral("Comments (0)")},
        {"the first thread id", 1, 2, false, QStringLiteral("Comments (2)")},
        {"discussion unlinked", 0, 4, false, std::nullopt},
        {"a negative thread id", -5, 4, false, std::nullopt},
        {"deleted post", 900, 4, true, std::nullopt},
        {"meta not cached", std::nullopt, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        auto post = entry(v1::MESSAGE_KIND_TEXT, 7, QStringLiteral("Вышла версия"), true);
        post.deleted = c.deleted;
        v1::ChannelPostMeta meta;
        // Without a thread id the function below receives null, so the meta built here is not
        // looked at.
        if (c.threadChat)
            meta.set_thread_chat_id(*c.threadChat);
        meta.set_comments_count(c.comments);
        EXPECT_EQ(zuno::postCommentsLabel(post, c.threadChat ? &meta : nullptr), c.label) << c.name;
    }
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    v1::ChannelPostMeta meta;
    meta.set_thread_chat_id(900);
    meta.set_comments_count(12);
    EXPECT_EQ(zuno::postCommentsLabel(entry(v1::MESSAGE_KIND_TEXT, 7), &meta), QStringLiteral("Комментарии (12)"));
}

TEST_F(SpecialLayoutTest, ThePostsCommentsButtonSitsInItsFooterBesideTheTime) {
    context.chatType = v1::CHAT_TYPE_CHANNEL;
    const auto post = entry(v1::MESSAGE_KIND_TEXT, 7, QStringLiteral("Вышла версия"), true);
    // Laid out before postMeta is set, this is the same post without a thread and serves as the
    // baseline for the height checks.
    const auto plain = lay(post);
    v1::ChannelPostMeta meta;
    meta.set_thread_chat_id(900);
    meta.set_thread_seq(3);
    meta.set_comments_count(4);
    // The callback returns a pointer to the local meta, so a later change to meta is seen by the
    // next lay() without setting the callback again.
    context.postMeta = [&](qint64 seq) { return seq == 7 ? &meta : nullptr; };
    const auto threaded = lay(post);
    paint(*threaded);
    ASSERT_TRUE(threaded->special);
    // Where a tap opens the comments, found by probing the card.
    const auto commentsArea = [](const BlockLayout& item) {
        // The card is probed on a grid of two pixels and the hits are joined into one rectangle,
        // so its edges are exact to about two pixels. An empty rectangle means that no probed
        // point opens the comments.
        QRectF area;
        for (qreal y = item.bubble.top(); y < item.bubble.bottom(); y += 2)
            for (qreal x = item.bubble.left(); x < item.bubble.right(); x += 2)
                if (const auto tap = item.special->tapAt(QPointF(x, y));
                    tap && tap->value == QLatin1String(zuno::kPostCommentsTap)) {
                    EXPECT_EQ(tap->seq, 7);
                    area = area.united(QRectF(x, y, 1, 1));
                }
        return area;
    };
    const QRectF button = commentsArea(*threaded);
    ASSERT_FALSE(button.isEmpty());
    // At the start of the last row, not a strip across the card under the time.
    EXPECT_LT(button.left() - threaded->bubble.left(), 16);
    // Less than half the card's width rules out a button that spans the footer and would take taps
    // meant for the time.
    EXPECT_LT(button.width(), threaded->bubble.width() / 2);
    EXPECT_LT(threaded->bubble.bottom() - button.bottom(), 16);
    // The footer row only grows to the button's height.
    EXPECT_LE(threaded->height - plain->height, 20);
    EXPECT_TRUE(commentsArea(*plain).isEmpty());
    // A thread whose discussion was unlinked offers nothing.
    meta.set_thread_chat_id(0);
    // With the thread id at 0 the post must return to exactly the baseline height, with no gap
    // left where the button was.
    EXPECT_EQ(lay(post)->height, plain->height);
    EXPECT_TRUE(commentsArea(*lay(post)).isEmpty());
}

TEST_F(SpecialLayoutTest, APostsCustomEmojiArePicturesAsInMessages) {
    context.chatType = v1::CHAT_TYPE_CHANNEL;
    auto post = entry(v1::MESSAGE_KIND_TEXT, 8, QStringLiteral("Новость \uFFFC"), true);
    v1::Entity emoji;
    emoji.set_type("custom_emoji");
    // The word has 7 letters and a space follows, so the placeholder character is at offset 8 and
    // is one unit long.
    emoji.set_offset(8);
    emoji.set_length(1);
    emoji.set_value("emoji-file");
    post.entities = {emoji};
    std::vector<QString> drawn;
    // The callback records file ids instead of drawing. It is set before lay() and paint(), so the
    // picture path is taken.
    context.paintEmoji = [&](QPainter&, const QRectF&, const QString& fileId) { drawn.push_back(fileId); };
    paint(*lay(post));
    // Comparing the whole list also proves that the emoji is drawn once and not repeated.
    EXPECT_EQ(drawn, std::vector<QString>{QStringLiteral("emoji-file")});
}

TEST_F(SpecialLayoutTest, CardsAndCirclesTakeTheSenderSideAndPillsTheMiddle) {
    const int width = 800;
    const auto pollMine = lay(entry(v1::MESSAGE_KIND_POLL, 3, QStringLiteral("Что готовим?"), true), width);
    // A card of mine ends one padding short of the right edge, with half a pixel allowed for
    // rounding; the task list from someone else starts one padding from the left.
    EXPECT_NEAR(pollMine->bubble.right(), width - zuno::kFeedPadding, 0.5);
    EXPECT_LE(pollMine->bubble.width(), 420.5);
    const auto taskTheirs = lay(entry(v1::MESSAGE_KIND_TASK_LIST, 4, QStringLiteral("Что взять")), width);
    EXPECT_EQ(taskTheirs->bubble.left(), zuno::kFeedPadding);

    auto circle = entry(v1::MESSAGE_KIND_VIDEO_NOTE, 5, {}, true);
    circle.attachment = attachment("c1");
    const auto sent = lay(circle, width);
    EXPECT_NEAR(sent->bubble.right(), width - zuno::kFeedPadding, 0.5);

    const auto pill = lay(entry(v1::MESSAGE_KIND_SYSTEM, 6, QStringLiteral("Анна вступила в группу")), width);
    // Pills ignore the sender: in a window 800 wide the centre must be at 400, give or take one
    // pixel.
    EXPECT_NEAR(pill->bubble.center().x(), width / 2.0, 1);
    const auto call = lay(entry(v1::MESSAGE_KIND_CALL, 7, QStringLiteral("Видеозвонок · 3 мин")), width);
    EXPECT_NEAR(call->bubble.center().x(), width / 2.0, 1);
    // A long system line wraps inside the pill instead of running off the screen.
    const auto longPill = lay(entry(v1::MESSAGE_KIND_SYSTEM, 8, QStringLiteral("очень длинная строка ").repeated(20)), 400);
    // Twenty repeats of 21 characters make 420, far too many for one line in this window, so the
    // pill has to grow in height.
    EXPECT_LE(longPill->bubble.width(), 400 - 2 * zuno::kFeedPadding);
    EXPECT_GT(longPill->height, pill->height);
    for (const auto* l : {pollMine.get(), taskTheirs.get(), sent.get(), pill.get(), call.get(), longPill.get()})
        paint(*l);
}

TEST_F(SpecialLayoutTest, AnUploadingCircleIsTwoHundredAcrossAndAFailedOneHasARedRing) {
    // An entry of mine without a seq starts with status sending, and the pending media turns it
    // into an uploading circle.
    auto pending = entry(v1::MESSAGE_KIND_VIDEO_NOTE, std::nullopt, {}, true);
    pending.clientMsgId = QStringLiteral("c-1");
    pending.pendingMedia = zuno::PendingMedia{};
    const auto uploading = lay(pending);
    ASSERT_TRUE(uploading->special);
    EXPECT_EQ(uploading->bubble.width(), 200);
    paint(*uploading);

    // Only the status changes, so a difference between the two pictures comes from the failure.
    pending.status = SendStatus::failed;
    const auto failed = lay(pending);
    // The copy shares its pixels with the first image until one is written to; the fills below
    // separate them. They also matter because a new QImage holds undefined pixels.
    QImage a(800, uploading->height, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    {
        // The inner block ends both painters before the pixels are read.
        QPainter pa(&a), pb(&b);
        zuno::paintBlock(pa, *uploading, kit::theme());
        zuno::paintBlock(pb, *failed, kit::theme());
    }
    // The circle is 200 across, so 100 back from its right edge is the middle, and one pixel below
    // the top lands on the ring.
    const QPoint edge(int(failed->bubble.right()) - 100, int(failed->bubble.top()) + 1);
    const QColor error = kit::theme().color(kit::ColorRole::error);
    EXPECT_NE(a.pixelColor(edge).rgb(), b.pixelColor(edge).rgb());
    // Smooth edges blend the ring with what lies behind it, so the colour only has to be near: red
    // and green together may differ by less than 120, and blue is not compared.
    EXPECT_LT(std::abs(b.pixelColor(edge).red() - error.red()) + std::abs(b.pixelColor(edge).green() - error.green()),
              120);
}

TEST_F(SpecialLayoutTest, OnlyTheInviteCardShowsWhenBothLinksAreInTheText) {
    // The invite wins when a text holds both kinds of link, and the row carries a single card.
    const auto both = lay(entry(v1::MESSAGE_KIND_TEXT, 9,
                                QStringLiteral("вступай zuno://join/abc-123 и ставь zuno://set/party_set")));
    ASSERT_EQ(both->rows.size(), 1u);
    ASSERT_TRUE(both->rows[0].linkCard);
    EXPECT_EQ(both->rows[0].linkCard->tap, (FeedTap{FeedTap::Kind::invite, QStringLiteral("abc-123")}));
    EXPECT_EQ(both->rows[0].linkCard->title, zuno::L::communityInvite()); // not loaded yet
    EXPECT_EQ(both->rows[0].linkCard->subtitle, QStringLiteral("zuno://join/abc-123"));
    // The emoji set's token is missing from the record, so no lookup is made for a card that will
    // not be shown.
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("abc-123")});

    const auto emoji = lay(entry(v1::MESSAGE_KIND_TEXT, 10, QStringLiteral("набор: zuno://set/party_set")));
    ASSERT_TRUE(emoji->rows[0].linkCard);
    EXPECT_EQ(emoji->rows[0].linkCard->tap.kind, FeedTap::Kind::emojiSet);
    // This test does not fix a language, so the expected title goes through pick() and follows
    // whichever one is active.
    EXPECT_EQ(emoji->rows[0].linkCard->title, zuno::pick(u"Установить набор", u"Install a set"));

    // The card is below the text and inside the bubble, and a tap on it names its token.
    const auto& row = emoji->rows[0];
    // The body's top plus its height is the lowest line of text; the card must start there or
    // further down.
    EXPECT_GE(row.linkCard->rect.top(), row.bodyPos.y() + row.body->size().height());
    EXPECT_TRUE(emoji->bubble.contains(row.linkCard->rect));
    EXPECT_EQ(zuno::feedTapAt(*emoji, row.linkCard->rect.center()), row.linkCard->tap);
    // Two pixels into the body is the plain word before the link, which must not react although
    // the card below it does.
    EXPECT_FALSE(zuno::feedTapAt(*emoji, row.bodyPos + QPointF(2, 2)));
    paint(*both);
    paint(*emoji);

    // In a narrow window the card shrinks with the bubble instead of running out of it.
    for (const int width : {320, 800, 1280}) {
        const auto narrow = lay(entry(v1::MESSAGE_KIND_TEXT, 9, QStringLiteral("zuno://join/abc-123")), width);
        ASSERT_TRUE(narrow->rows[0].linkCard);
        EXPECT_TRUE(narrow->bubble.contains(narrow->rows[0].linkCard->rect)) << width;
    }

    // A web address with a similar join path is an ordinary link and gets no card.
    EXPECT_FALSE(lay(entry(v1::MESSAGE_KIND_TEXT, 11, QStringLiteral("https://example.com/join/x")))->rows[0].linkCard);
    auto removed = entry(v1::MESSAGE_KIND_TEXT, 12, QStringLiteral("zuno://join/abc-123"));
    // A deleted message must not go on offering the invitation that was in its text.
    removed.deleted = true;
    EXPECT_FALSE(lay(removed)->rows[0].linkCard);
}

TEST_F(SpecialLayoutTest, ALoadedPreviewNamesTheCommunityAndItsKind) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    v1::InvitePreview group;
    group.set_type(v1::CHAT_TYPE_GROUP);
    group.set_title("Hikers");
    group.set_is_public(true);
    group.set_member_count(1234);
    // A public group shows its kind and member count. Once it is private the count disappears from
    // the subtitle, although the preview still holds 1234.
    EXPECT_EQ(zuno::invitePreviewSubtitle(group), zuno::L::group() + QStringLiteral(" · ") + zuno::L::membersCount(1234));
    group.set_is_public(false);
    EXPECT_EQ(zuno::invitePreviewSubtitle(group), zuno::L::group());
    v1::InvitePreview channel;
    channel.set_type(v1::CHAT_TYPE_CHANNEL);
    channel.set_is_public(true); // no members: no count
    EXPECT_EQ(zuno::invitePreviewSubtitle(channel), QStringLiteral("Channel"));

    // The key is the token as it stands in the link, without scheme or path. The group was made
    // private above, so the card's subtitle is expected to be the kind alone.
    previews[QStringLiteral("tok")] = group;
    // The layout is a temporary that ends with this statement, so the card is copied out of it and
    // not held by reference.
    const auto card = lay(entry(v1::MESSAGE_KIND_TEXT, 3, QStringLiteral("zuno://join/tok")))->rows[0].linkCard;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Hikers"));
    EXPECT_EQ(card->subtitle, zuno::L::group());
    EXPECT_EQ(card->buttonText, zuno::L::permOpen());
}

TEST_F(SpecialLayoutTest, ALinkInAPostOrCardTextIsTappable) {
    context.chatType = v1::CHAT_TYPE_CHANNEL;
    const auto post = lay(entry(v1::MESSAGE_KIND_TEXT, 2, QStringLiteral("https://example.com/")));
    ASSERT_TRUE(post->special);
    // The text's line sits between the header and the time; scan it for the link.
    std::optional<FeedTap> found;
    for (qreal y = post->bubble.top(); y < post->bubble.bottom() && !found; y += 2)
        found = zuno::feedTapAt(*post, QPointF(post->bubble.left() + 20, y));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind, FeedTap::Kind::link);
    EXPECT_TRUE(found->value.startsWith(u"https://example.com"));
    // Five pixels beyond the corner is outside the card, where a tap must find nothing.
    EXPECT_FALSE(zuno::feedTapAt(*post, post->bubble.bottomRight() + QPointF(5, 5)));
}

} // namespace
