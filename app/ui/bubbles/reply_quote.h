#pragma once

#include "session/chat_entry.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace zuno {

// The colour of a sender's name, from a palette of seven by the account id.
QColor senderColor(qint64 accountId, bool dark);
// The display name, else "@" and the user name, else an empty text.
QString messageAuthorTitle(const ChatMemberInfo& member);

// What the quote of a replied-to message says.
struct QuoteText {
    qint64 seq = 0;
    std::optional<QString> author; // shown only in groups and channel discussions
    QColor authorColor;
    bool document = false;
    // A document: its name (and size) on the first line, the text on the second.
    // Anything else: the text, or "(media)", over at most two lines.
    QString title;
    QString sizeText;
    QString text;
    // For screen readers: "Reply to: " with the author and the description.
    QString accessibleLabel;
};

// The author line of a quote: "You" for my own message, else the member's
// title; none outside groups and channel discussions or for an unknown member.
std::optional<QString> quoteAuthorOf(const ChatEntry& quoted, v1::ChatType chatType, bool discussionOfChannel,
                                     const std::function<const ChatMemberInfo*(qint64)>& memberOf);

QuoteText quoteTextOf(const ChatEntry& quoted, std::optional<QString> author, bool dark);

// "512 B", "2.0 MB": a document's size as its tile shows it.
QString documentSizeText(qint64 bytes);

} // namespace zuno
