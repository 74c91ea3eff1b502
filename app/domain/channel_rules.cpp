/*
 * Decides what a channel action may do, without sending anything: each function maps plain inputs
 * to a verdict, a value or a ready decision. The publish-time check comes in two forms, and the
 * one without a time reads the clock and hands over to the other. The upper limit comes from
 * latestPublishTime, so the range offered and the range accepted share one source.
 */
#include "domain/channel_rules.h"

#include "core/clock.h"
#include "domain/group_rules.h"

namespace zuno::channels {

QString searchQuery(const QString& typed) {
    return normalizedAddress(typed);
}

PublishTime checkPublishTime(const QDateTime& publishAt, const QDateTime& now) {
    // secsTo drops the fraction, so 60.9 s ahead counts as 60 and is refused. An invalid date
    // gives 0 and lands here too.
    if (now.secsTo(publishAt) <= minLeadSeconds)
        return PublishTime::tooSoon;
    // Exactly 365 days ahead still passes.
    if (publishAt > latestPublishTime(now))
        return PublishTime::tooFar;
    return PublishTime::ok;
}

PublishTime checkPublishTime(const QDateTime& publishAt) {
    return checkPublishTime(publishAt, core::Clock::I().now());
}

QDateTime firstOfferedPublishTime(const QDateTime& now) {
    return now.addSecs(3600);
}

QDateTime latestPublishTime(const QDateTime& now) {
    return now.addDays(maxAheadDays);
}

v1::MessageKind postKind(bool hasMedia, v1::MessageKind mediaKind) {
    return hasMedia ? mediaKind : v1::MESSAGE_KIND_TEXT;
}

std::optional<SuggestionDecision> decideSuggestion(SuggestionChoice choice, const QString& editedText,
                                                   bool suggestionHasMedia) {
    switch (choice) {
    case SuggestionChoice::publishUnchanged:
        return SuggestionDecision{true, QString()};
    case SuggestionChoice::reject:
        return SuggestionDecision{false, QString()};
    case SuggestionChoice::editAndPublish: {
        const QString text = editedText.trimmed();
        // Media can carry the post alone, so an empty text is refused only without it.
        if (text.isEmpty() && !suggestionHasMedia)
            return std::nullopt;
        return SuggestionDecision{true, text};
    }
    }
    return std::nullopt;
}

QString commentBanReason(qint64 commentSeq, bool russian) {
    return (russian ? QStringLiteral("за комментарий (seq %1)") : QStringLiteral("for the comment (seq %1)"))
        .arg(commentSeq);
}

bool joinAddsChat(const v1::JoinChannelResult& result, bool chatAlreadyKnown) {
    return result.joined() && result.has_chat() && !chatAlreadyKnown;
}

} // namespace zuno::channels
