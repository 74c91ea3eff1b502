#pragma once

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zuno::channels {

// The catalogue search text: trimmed, one leading "@" removed.
QString searchQuery(const QString& typed);

// Scheduled posts: the editor offers times from now to 365 days ahead, starts
// one hour ahead, and refuses anything not more than 60 s in the future.
enum class PublishTime { ok, tooSoon, tooFar };
inline constexpr qint64 minLeadSeconds = 60;
inline constexpr qint64 maxAheadDays = 365;
PublishTime checkPublishTime(const QDateTime& publishAt, const QDateTime& now);
PublishTime checkPublishTime(const QDateTime& publishAt); // against the clock
QDateTime firstOfferedPublishTime(const QDateTime& now);
QDateTime latestPublishTime(const QDateTime& now);

// A text post is MESSAGE_KIND_TEXT; a post with media has the media's kind.
v1::MessageKind postKind(bool hasMedia, v1::MessageKind mediaKind);

// The three choices for a suggested post. nullopt: an edited text that is empty
// after trimming, on a suggestion without media, is refused before sending.
enum class SuggestionChoice { publishUnchanged, editAndPublish, reject };
struct SuggestionDecision {
    bool approve = false;
    QString newText;
};
std::optional<SuggestionDecision> decideSuggestion(SuggestionChoice choice, const QString& editedText,
                                                   bool suggestionHasMedia);

// The ban reason given when a comment's author is banned from the comments.
QString commentBanReason(qint64 commentSeq, bool russian);

// A join adds the channel to the chat list only when the user is now a member
// and the chat is new to the client; a filed join request adds nothing.
bool joinAddsChat(const v1::JoinChannelResult& result, bool chatAlreadyKnown);

} // namespace zuno::channels
