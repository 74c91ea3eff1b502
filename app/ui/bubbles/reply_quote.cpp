/*
 * Builds the words and colours of a reply quote from the quoted entry. The author line is worked
 * out apart by quoteAuthorOf() and handed to quoteTextOf(), which neither looks up members nor
 * checks the chat type. senderColor() and messageAuthorTitle() also serve the author line above
 * special items.
 */
#include "ui/bubbles/reply_quote.h"

#include "l10n/texts_accessibility.h"
#include "ui/bubbles/message_body_layout.h"
#include "l10n/texts_conversation.h"

#include <array>
#include <cstdlib>

namespace zuno {

QColor senderColor(qint64 accountId, bool dark) {
    static constexpr std::array<quint32, 7> darkPalette{0xFFFF8A80, 0xFFFFB74D, 0xFFCE93D8, 0xFFA5D6A7,
                                                        0xFF80CBC4, 0xFF90CAF9, 0xFFF48FB1};
    static constexpr std::array<quint32, 7> lightPalette{0xFFC0392B, 0xFF8A5A00, 0xFF7D3C98, 0xFF17703C,
                                                         0xFF0E6A57, 0xFF1565C0, 0xFFAD1457};
    // The remainder lies between -6 and 6 and its absolute value between 0 and 6, a valid index
    // for both palettes: id -9 leaves -2 and picks entry 2. Using one index for both keeps a
    // sender's place in the palette when the theme changes.
    const size_t i = size_t(std::llabs(accountId % 7));
    return QColor::fromRgba(dark ? darkPalette[i] : lightPalette[i]);
}

QString messageAuthorTitle(const ChatMemberInfo& member) {
    if (!member.displayName.isEmpty())
        return member.displayName;
    if (!member.username.isEmpty())
        return u'@' + member.username;
    return {};
}

// No author is reported as nullopt, never as an empty text, so quoteTextOf() can add ": " whenever
// one is set. Own messages are answered before the lookup and need no member record.
std::optional<QString> quoteAuthorOf(const ChatEntry& quoted, v1::ChatType chatType, bool discussionOfChannel,
                                     const std::function<const ChatMemberInfo*(qint64)>& memberOf) {
    if (chatType != v1::CHAT_TYPE_GROUP && !discussionOfChannel)
        return std::nullopt;
    if (quoted.mine)
        return L::a11yYou();
    const ChatMemberInfo* member = memberOf ? memberOf(quoted.senderId) : nullptr;
    if (!member)
        return std::nullopt;
    QString title = messageAuthorTitle(*member);
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

// Units step by 1024 and carry one decimal from KB up: 1023 gives "1023 B", 1536 gives "1.5 KB".
QString documentSizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    if (bytes < 1024LL * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (1024.0 * 1024 * 1024), 0, 'f', 1);
}

QuoteText quoteTextOf(const ChatEntry& quoted, std::optional<QString> author, bool dark) {
    QuoteText q;
    // An entry without a seq is quoted with 0.
    q.seq = quoted.seq.value_or(0);
    q.author = std::move(author);
    q.authorColor = senderColor(quoted.senderId, dark);
    // A quote shows a line or two of the text: a long one is measured only so far.
    constexpr int kQuotedLength = 512;
    // Trimming comes after the cut, so blanks left at the cut go too.
    const QString text = quoted.text.left(textSliceEnd(quoted.text, kQuotedLength)).trimmed();
    QString description;
    // A document entry without its attachment has no name or size to show and is quoted like any
    // other message.
    if (quoted.kind == v1::MESSAGE_KIND_DOCUMENT && quoted.attachment) {
        q.document = true;
        const QString name = QString::fromStdString(quoted.attachment->name());
        q.title = name.isEmpty() ? L::document() : name;
        if (quoted.attachment->size() > 0)
            q.sizeText = documentSizeText(quoted.attachment->size());
        q.text = text;
        description = text.isEmpty() ? name : name + QStringLiteral(" · ") + text;
    } else {
        q.text = text.isEmpty() ? L::media() : text;
        description = q.text;
    }
    // Reads q.author, since the parameter was moved from above.
    const QString who = q.author ? *q.author + QStringLiteral(": ") : QString();
    q.accessibleLabel = L::replyToReplyPreview(who + description);
    return q;
}

} // namespace zuno
