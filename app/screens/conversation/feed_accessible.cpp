/*
 * Puts a chat message into words for a screen reader and answers the reader's questions about the
 * feed's rows. The free functions each give one part of a message, or an empty string when it has
 * none, and feedMessageName joins those that are there. FeedAccessible keeps no state of its own:
 * it looks each row up in the FeedView by key at the moment it is asked, and passes presses, menus
 * and focus back to the view.
 */
#include "screens/conversation/feed_accessible.h"

#include "l10n/formatted_texts.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "screens/conversation/feed_view.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/bubbles/reaction_chips.h"

namespace zuno {

namespace {

// Kinds without a name, plain text among them, give an empty string, and feedMessageName then
// leaves the part out.
QString kindName(v1::MessageKind kind) {
    switch (kind) {
    case v1::MESSAGE_KIND_PHOTO: return L::a11yKindPhoto();
    case v1::MESSAGE_KIND_VIDEO: return L::a11yKindVideo();
    case v1::MESSAGE_KIND_AUDIO: return L::a11yKindVoice();
    case v1::MESSAGE_KIND_VIDEO_NOTE: return L::a11yKindVideoNote();
    case v1::MESSAGE_KIND_DOCUMENT: return L::chatsKindDocument();
    case v1::MESSAGE_KIND_POLL: return L::poll2();
    case v1::MESSAGE_KIND_TASK_LIST: return L::taskList2();
    case v1::MESSAGE_KIND_LOCATION: return L::location2();
    case v1::MESSAGE_KIND_CALL: return L::callsCall();
    default: return {};
    }
}

QString statusName(SendStatus status) {
    switch (status) {
    case SendStatus::sending: return L::a11ySending();
    case SendStatus::sent: return L::a11ySent();
    case SendStatus::delivered: return L::a11yDelivered();
    case SendStatus::read: return L::a11yRead();
    case SendStatus::failed: return L::a11yNotSent();
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status is not handled.
    return {};
}

// Tried in order: nothing for a system message, "you" for one's own, the member's display name or
// else @username, then the chat's title in a private chat. An unknown sender in any other chat
// stays unnamed.
QString senderName(const ChatEntry& entry, const BubbleContext& context) {
    if (entry.kind == v1::MESSAGE_KIND_SYSTEM)
        return {};
    if (entry.mine)
        return L::a11yYou();
    if (context.memberOf)
        if (const ChatMemberInfo* member = context.memberOf(entry.senderId))
            return member->displayName.isEmpty() ? QStringLiteral("@") + member->username : member->displayName;
    // A private chat's other side is the chat itself.
    return context.chatType == v1::CHAT_TYPE_PRIVATE ? context.chatTitle : QString();
}

// The part of a long text the bubble shows, and an ellipsis where it is cut.
int shownEnd(const ChatEntry& entry, const BubbleContext& context) {
    // Zero from the callback, or no callback, means that no length was asked for, and the default
    // slice applies. Name and description both take their cut from here, so the ellipsis and the
    // "show more" hint appear together.
    const int asked = context.shownText ? context.shownText(rowKey(entry)) : 0;
    return textSliceEnd(entry.text, asked > 0 ? asked : kTextSliceLength);
}

QString shownText(const ChatEntry& entry, const BubbleContext& context) {
    const int end = shownEnd(entry, context);
    return end < entry.text.size() ? entry.text.left(end) + QChar(0x2026) : entry.text;
}

// What it answers, as its quote says it.
QString quoteName(const ChatEntry& entry, const BubbleContext& context) {
    // The quoted message may not be at hand; the answer is then read without a quote.
    if (!entry.replyToSeq || !context.quoted)
        return {};
    const ChatEntry* quoted = context.quoted(*entry.replyToSeq);
    if (!quoted)
        return {};
    const auto author = quoteAuthorOf(*quoted, context.chatType, context.discussionOfChannel, context.memberOf);
    return quoteTextOf(*quoted, author, false).accessibleLabel;
}

QString reactionsName(const ChatEntry& entry) {
    if (!entry.reactions || entry.deleted)
        return {};
    QStringList items;
    // A group nobody is left in is skipped, so counts of 3 and 0 read out the first emoji with 3
    // and nothing for the second.
    for (const auto& group : entry.reactions->groups()) {
        if (group.account_ids_size() == 0)
            continue;
        const QString emoji = QString::fromStdString(group.emoji());
        // A custom reaction is stored as a reference to a file, which would be meaningless when
        // read aloud, so a general word stands in for it.
        const QString shown = customReactionFileId(emoji).isEmpty() ? emoji : L::a11yCustomReaction();
        items << shown + u' ' + QString::number(group.account_ids_size());
    }
    return items.isEmpty() ? QString() : L::a11yReactions(items.join(QStringLiteral(", ")));
}

} // namespace

// The order is sender, quote, kind, text, reactions, time and send state, parted by commas. A
// deleted message keeps its sender, time and state, but its quote, kind, text and reactions are
// replaced by the one word that it was deleted.
QString feedMessageName(const ChatEntry& entry, const BubbleContext& context) {
    QStringList parts;
    if (const QString who = senderName(entry, context); !who.isEmpty())
        parts << who;
    // A message without a seq cannot have been revealed, so its spoiler counts as hidden.
    const bool revealed = entry.seq && context.revealed && context.revealed(*entry.seq);
    if (!entry.deleted)
        if (const QString quote = quoteName(entry, context); !quote.isEmpty())
            parts << quote;
    if (entry.deleted) {
        parts << L::chatsDeleted();
    } else {
        if (const QString kind = kindName(entry.kind); !kind.isEmpty())
            parts << kind;
        // A hidden spoiler stays hidden from the ear too, until it is shown.
        if (hasHiddenSpoiler(entry, revealed))
            parts << L::a11yHiddenText();
        else if (!entry.text.isEmpty())
            parts << shownText(entry, context);
    }
    if (const QString reactions = reactionsName(entry); !reactions.isEmpty())
        parts << reactions;
    if (entry.createdAt.isValid())
        parts << L::messageTime(entry.createdAt.toLocalTime());
    if (entry.mine && entry.status)
        parts << statusName(*entry.status);
    return parts.join(QStringLiteral(", "));
}

QString feedPlaybackName(bool playing, std::chrono::microseconds at) {
    // The cast drops the fraction, so 3.9 seconds reads as 0:03 and 65 seconds as 1:05. Minutes
    // are not carried into hours: 3725 seconds reads as 62:05.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(at).count();
    const QString clock = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return playing ? L::a11yPlayingAt(clock) : L::a11yPausedAt(clock);
}

FeedAccessible::FeedAccessible(FeedView* view) : PaintedListAccessible(view) {}

void FeedAccessible::install() { installAccessibleFactory<FeedView, FeedAccessible>(); }

// The cast holds because the constructor takes nothing but a FeedView.
FeedView* FeedAccessible::view() const { return static_cast<FeedView*>(widget()); }

QStringList FeedAccessible::rowKeys() const { return view()->shownMessages(); }

QString FeedAccessible::rowName(const QString& key) const {
    // The reader can ask about a row that has left the feed since it was listed; it then gets an
    // empty name.
    const ChatEntry* entry = view()->messageEntry(key);
    return entry ? feedMessageName(*entry, view()->context()) : QString();
}

QString FeedAccessible::rowDescription(const QString& key) const {
    const ChatEntry* entry = view()->messageEntry(key);
    if (!entry)
        return {};
    // Its player's state, then the bot's buttons under it, which Tab reaches.
    QStringList parts{view()->playbackText(*entry)};
    if (!entry->deleted && shownEnd(*entry, view()->context()) < entry->text.size())
        parts << L::showMore(); // what activating the message does
    // Button texts are listed row by row, in the order they have in the keyboard.
    if (MessageBlocks::hasInlineKeyboard(*entry)) {
        QStringList names;
        for (const auto& row : entry->keyboard->inline_().rows())
            for (const auto& button : row.buttons())
                names << QString::fromStdString(button.text());
        if (!names.isEmpty())
            parts << L::a11yButtons(names.join(QStringLiteral(", ")));
    }
    // A message without a player can leave an empty first part, which would otherwise begin the
    // text with a stray semicolon.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("; "));
}

QRect FeedAccessible::rowRect(const QString& key) const {
    const auto box = view()->messageRect(key);
    // The view gives the box relative to its viewport. Adding the viewport's position makes it
    // relative to the view, the widget this object stands for. A message without a box gives a
    // null rectangle.
    return box ? box->translated(view()->viewport()->pos()) : QRect();
}

bool FeedAccessible::rowFocused(const QString& key) const {
    // The view remembers a focused message even without the keyboard focus, so both are needed;
    // focusRow sets both.
    return view()->hasFocus() && view()->focusedMessage() == key;
}

void FeedAccessible::pressRow(const QString& key) { view()->activateMessage(key); }

void FeedAccessible::showRowMenu(const QString& key) { view()->openMessageMenu(key); }

void FeedAccessible::focusRow(const QString& key) {
    view()->setFocus(Qt::OtherFocusReason);
    view()->focusMessage(key);
}

} // namespace zuno
