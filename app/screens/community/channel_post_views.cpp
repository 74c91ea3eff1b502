/*
 * Holds the parts that channel posts and their comments share: text views with working links, the
 * reaction strip, the post menu, and the ways into the editor and the comments. The strip copies
 * the session's reactions into chips when it is built, and layout, painting and clicks all work
 * from that list. A click starts a coroutine that nobody awaits, so these tasks swallow their own
 * failures or check that the widget still lives. The functions that open screens first find the
 * navigator around the calling widget and only log when there is none.
 */
#include "screens/community/channel_post_views.h"

#include "core/logging.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_community_posts.h"
#include "media/audio_file.h"
#include "screens/community/channel_comments_screen.h"
#include "screens/community/post_editor_screen.h"
#include "screens/conversation/reaction_picker_sheet.h"
#include "screens/conversation/text_link_actions.h"
#include "session/session.h"
#include "ui/bubbles/reaction_chips.h"
#include "ui/rich_text_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace zuno {

namespace {

constexpr int kChipGap = 4;
constexpr int kChipHeight = 26;
constexpr int kAddIcon = 16;

// Takes the emoji by value, so the coroutine keeps its own copy while it waits, whatever happens
// to the chip it came from. The session is held by reference and must outlive the call.
QCoro::Task<> toggleQuietly(ZunoSession& session, qint64 chatId, qint64 seq, QString emoji) {
    try {
        auto toggling = session.toggleReaction(chatId, seq, emoji);
        co_await std::move(toggling);
    } catch (...) {
        // The strip shows the read model's reactions as they are.
    }
}

// The strip can be destroyed while the picker is open, so the guarded pointer is tested again
// after the wait. A picker closed without a choice gives no reaction, and nothing is toggled.
QCoro::Task<> pickAndToggle(QPointer<QWidget> context, ZunoSession& session, qint64 chatId, qint64 seq) {
    if (!context)
        co_return;
    auto picking = showReactionPicker(context, session);
    const std::optional<QString> reaction = co_await std::move(picking);
    if (reaction && context)
        co_await toggleQuietly(session, chatId, seq, *reaction);
}

} // namespace

// The view has no parent here; the caller puts it into a layout. Both connections use the view as
// their context, so they end with it, but the session they capture by reference must outlive the
// view.
RichTextView* richMessageText(ZunoSession& session, const QString& text, const std::vector<v1::Entity>& entities,
                              EmojiPictures* pictures, kit::TextStyle style) {
    auto* view = new RichTextView(text, entities);
    view->setTextStyle(style);
    view->setEmojiPictures(pictures);
    QObject::connect(view, &RichTextView::linkActivated, view, [view, &session](const TextLink& link) {
        openTextLink(view, link, session); // not awaited: it ends quietly once the view is gone
    });
    QObject::connect(view, &RichTextView::linkMenuRequested, view, [view, &session](const TextLink& link, QPoint at) {
        showTextLinkMenu(view, link, at, session); // not awaited, as above
    });
    return view;
}

// The kind alone decides for AUDIO; for a document the file's name and MIME type decide. Without
// an attachment the answer is no, whatever the kind.
bool hasAudio(const ChatEntry& entry) {
    if (!entry.attachment)
        return false;
    if (entry.kind == v1::MESSAGE_KIND_AUDIO)
        return true;
    return entry.kind == v1::MESSAGE_KIND_DOCUMENT &&
           isAudioFile(QString::fromStdString(entry.attachment->name()), QString::fromStdString(entry.attachment->mime()));
}

// Sorts a copy, so the session's own data keeps its order. Null gives an empty list. Groups of 2,
// 5 and 2 accounts come out as 5, 2, 2, with the two equal ones in their first order.
std::vector<v1::ReactionGroup> sortedReactionGroups(const v1::MessageReactions* reactions) {
    std::vector<v1::ReactionGroup> groups;
    if (reactions)
        groups.assign(reactions->groups().begin(), reactions->groups().end());
    std::stable_sort(groups.begin(), groups.end(), [](const v1::ReactionGroup& a, const v1::ReactionGroup& b) {
        return a.account_ids_size() > b.account_ids_size();
    });
    return groups;
}

ReactionStrip::ReactionStrip(ZunoSession& session, qint64 chatId, qint64 seq, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId), _seq(seq) {
    setObjectName(QStringLiteral("reactionStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // 0 stands for no account, and then no chip is marked as the user's own.
    const qint64 me = session.myAccountId().value_or(0);
    for (const v1::ReactionGroup& group : sortedReactionGroups(session.reactionsOf(chatId, seq))) {
        Chip chip{.emoji = QString::fromStdString(group.emoji()), .count = group.account_ids_size()};
        chip.mine = me != 0 && std::find(group.account_ids().begin(), group.account_ids().end(), me) != group.account_ids().end();
        _chips.push_back(std::move(chip));
    }
    // The chip without an emoji is the add-reaction chip. Painting, sizing and clicks recognise it
    // by that alone, so a reaction chip must never have an empty emoji. It also means the list is
    // never empty.
    _chips.push_back(Chip{});
    // Gives the chips positions before the first resize; the resize event then lays them out for
    // the real width.
    _place(300);
}

QSize ReactionStrip::_chipSize(const Chip& chip) const {
    if (chip.emoji.isEmpty())
        return {kAddIcon + 12, kChipHeight};
    const QFontMetrics fm(kit::theme().font(kit::TextStyle::labelMedium));
    // A custom reaction's string is an identifier, not a glyph, so a star stands in for it. The
    // painting code builds the same label; if the two differ, the text no longer fits the measured
    // chip.
    const QString label = chip.emoji.startsWith(kCustomReactionPrefix) ? QStringLiteral("★") : chip.emoji;
    return {fm.horizontalAdvance(label + QLatin1Char(' ') + QString::number(chip.count)) + 16, kChipHeight};
}

// Fills each row from the left and starts a new one when the next chip would pass the width. With
// a width of 100 and chips of 40, 40 and 28, the first two start at 0 and 44; the third would end
// at 116, so it moves to y = 30, and the height is 56. The test for x > 0 keeps a chip wider than
// the strip on the row it starts, instead of leaving an empty row above it.
int ReactionStrip::_place(int width) {
    int x = 0, y = 0;
    for (Chip& chip : _chips) {
        const QSize size = _chipSize(chip);
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        chip.rect = QRect(QPoint(x, y), size);
        x += size.width() + kChipGap;
    }
    return y + kChipHeight;
}

// A width of zero or less counts as 1, which puts each chip on its own row. The call also rewrites
// the chips' rectangles, since measuring and placing are one pass.
int ReactionStrip::heightForWidth(int width) const { return const_cast<ReactionStrip*>(this)->_place(std::max(width, 1)); }

// The width of all chips on one row, with a gap counted after the last one too: chips of 40 and 28
// give 76.
QSize ReactionStrip::sizeHint() const {
    int w = 0;
    for (const Chip& chip : _chips)
        w += _chipSize(chip).width() + kChipGap;
    return {w, kChipHeight};
}

void ReactionStrip::resizeEvent(QResizeEvent*) { _place(width()); }

void ReactionStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::Theme& theme = kit::theme();
    const QFont font = theme.font(kit::TextStyle::labelMedium);
    p.setFont(font);
    for (const Chip& chip : _chips) {
        // The user's own reactions get a stronger fill in the primary colour, the others a faint
        // neutral one.
        QColor fill = theme.color(chip.mine ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant);
        fill.setAlphaF(chip.mine ? 0.22 : 0.10);
        QPainterPath path;
        path.addRoundedRect(QRectF(chip.rect), kChipHeight / 2.0, kChipHeight / 2.0);
        p.fillPath(path, fill);
        if (chip.emoji.isEmpty()) {
            const QRect icon(chip.rect.center() - QPoint(kAddIcon / 2, kAddIcon / 2), QSize(kAddIcon, kAddIcon));
            p.drawPixmap(icon, kit::iconPixmap(QStringLiteral("add_reaction"), theme.color(kit::ColorRole::onSurfaceVariant),
                                               kAddIcon, devicePixelRatioF()));
            continue;
        }
        const QString label = chip.emoji.startsWith(kCustomReactionPrefix) ? QStringLiteral("★") : chip.emoji;
        p.setPen(theme.color(chip.mine ? kit::ColorRole::primary : kit::ColorRole::onSurface));
        p.drawText(chip.rect, Qt::AlignCenter, label + QLatin1Char(' ') + QString::number(chip.count));
    }
}

void ReactionStrip::activate(const Chip& chip) {
    if (chip.emoji.isEmpty())
        pickAndToggle(QPointer<QWidget>(this), _session, _chatId, _seq); // not awaited: the read model redraws the strip
    else
        toggleQuietly(_session, _chatId, _seq, chip.emoji); // not awaited, as above
}

// Chips don't overlap, so the first hit is the only one. A click in a gap does nothing.
void ReactionStrip::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    for (const Chip& chip : _chips)
        if (chip.rect.contains(e->position().toPoint())) {
            activate(chip);
            return;
        }
}

// The right to publish is read once, when the menu is built.
MessageMenuOptions channelPostMenuOptions(ZunoSession& session, const ChatEntry& entry, QWidget* context) {
    const bool canPublish = session.canPublishIn(entry.chatId);
    MessageMenuOptions options;
    options.allowReply = false;
    options.reactionCount = 6;
    options.allowPin = canPublish;
    options.showEdit = canPublish;
    options.editLabel = L::edit2();
    // The edit action can run after the caller's entry and page are gone, so it captures copies of
    // the ids and a guarded pointer. It does nothing without a page or a sequence number.
    const QPointer<QWidget> page(context);
    const qint64 chatId = entry.chatId;
    const std::optional<qint64> seq = entry.seq;
    options.onEdit = [page, &session, chatId, seq] {
        if (page && seq)
            openPostEditor(page, session, chatId, seq, false);
    };
    return options;
}

void showChannelPostMenu(QWidget* context, ZunoSession& session, const ChatEntry& entry, std::optional<QPoint> position,
                         std::optional<QString> selectedText) {
    MessageMenuOptions options = channelPostMenuOptions(session, entry, context);
    options.selectedText = std::move(selectedText);
    showMessageContextMenu(context, entry, position, session, std::move(options));
}

// The navigator is checked before the screen is created, so an early return leaves no screen
// without an owner.
void openPostEditor(QWidget* context, ZunoSession& session, qint64 chatId, std::optional<qint64> editingSeq, bool suggest) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "posts: no navigator to show the editor on";
        return;
    }
    nav->pushDetached(new PostEditorScreen(session, chatId, editingSeq, suggest));
}

void openChannelComments(QWidget* context, ZunoSession& session, qint64 channelChatId, qint64 postSeq) {
    kit::Navigator* nav = kit::Navigator::of(context);
    qint64 discussion = 0;
    qint64 thread = 0;
    // The post's own metadata wins, even when its thread chat is 0; the channel's discussion chat
    // is used only when there is no metadata at all. In that case the thread number stays 0 and is
    // passed on so.
    if (const v1::ChannelPostMeta* meta = session.postMeta(channelChatId, postSeq)) {
        discussion = meta->thread_chat_id();
        thread = meta->thread_seq();
    } else if (const v1::Chat* chat = session.chatOf(channelChatId)) {
        discussion = chat->discussion_chat_id();
    }
    if (!nav || discussion == 0) {
        qCInfo(lcScreens) << "posts: the post has no comment thread";
        return;
    }
    nav->pushDetached(new ChannelCommentsScreen(session, {.channelChatId = channelChatId,
                                                          .postSeq = postSeq,
                                                          .discussionChatId = discussion,
                                                          .threadSeq = thread}));
}

} // namespace zuno
