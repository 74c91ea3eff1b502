#pragma once

#include "session/chat_entry.h"

#include "zuno/v1/drafts.pb.h"
#include "zuno/v1/model.pb.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zuno::composer {

using Entities = std::vector<v1::Entity>;

// What the composer holds besides its text and entities.
struct Targets {
    std::optional<qint64> replyTo;
    std::optional<QString> replyPreview;
    std::optional<qint64> editingSeq;
    QStringList emojiFileIds;
};

// The chat's draft for this composer content: none for an empty text with
// neither a reply nor an edit target; else the text as typed (not trimmed)
// and only the targets that are set.
std::optional<v1::ComposerDraft> snapshotDraft(const QString& text, const Entities& entities, const Targets& targets);

// The text as it goes out: trimmed at both ends, with the entities moved by
// what the trim took from the start and cut to the rest (empty ones go).
struct Outgoing {
    QString text;
    Entities entities;
};
Outgoing trimmedForSend(const QString& typed, const Entities& entities);


// The @-token right before the caret: where its "@" stands and the letters
// typed after it (maybe none). None when the caret is not inside the text.
struct MentionToken {
    qsizetype start = 0;
    QString token;
};
std::optional<MentionToken> mentionTokenBefore(const QString& text, qsizetype caret);
// A member is suggested for a token its user name starts with or its display
// name contains, without regard to case.
bool mentionMatches(const ChatMemberInfo& member, const QString& token);
// Every matching member, in member order.
std::vector<ChatMemberInfo> mentionSuggestions(const std::vector<ChatMemberInfo>& members, const QString& token);

// A selection [start, end) that formatting may apply to in a text of `length`.
bool formattableSelection(qsizetype start, qsizetype end, qsizetype length);

} // namespace zuno::composer
