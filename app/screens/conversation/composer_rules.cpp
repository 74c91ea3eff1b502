/*
 * Holds the composer's text rules as plain functions that work on their arguments alone and keep
 * no composer state. A draft is built from the text as typed, while the outgoing message is
 * trimmed and its entities shifted to match. The mention functions build on each other: one finds
 * the token before the caret, the others filter the members by it. Positions are QString indexes,
 * that is, UTF-16 units.
 */
#include "screens/conversation/composer_rules.h"

#include "domain/formatting.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuno::composer {

std::optional<v1::ComposerDraft> snapshotDraft(const QString& text, const Entities& entities, const Targets& targets) {
    // A reply preview or emoji ids alone do not make a draft, but a text of spaces does.
    if (text.isEmpty() && !targets.replyTo && !targets.editingSeq)
        return std::nullopt;
    v1::ComposerDraft draft;
    draft.set_text(text.toStdString());
    for (const auto& e : entities)
        *draft.add_entities() = e;
    if (targets.replyTo)
        draft.set_reply_to_seq(*targets.replyTo);
    if (targets.replyPreview)
        draft.set_reply_preview(targets.replyPreview->toStdString());
    if (targets.editingSeq)
        draft.set_editing_seq(*targets.editingSeq);
    for (const QString& id : targets.emojiFileIds)
        draft.add_emoji_file_ids(id.toStdString());
    return draft;
}

Outgoing trimmedForSend(const QString& typed, const Entities& entities) {
    qsizetype lead = 0;
    while (lead < typed.size() && typed.at(lead).isSpace())
        ++lead;
    Outgoing out{typed.trimmed(), {}};
    const qint64 length = out.text.size();
    for (const auto& e : entities) {
        // Widened to signed before subtracting, as an unsigned offset would wrap below zero. In "
        // hi all " lead is 2 and the length 6: an entity at 0 with length 4 becomes 0 to 2,
        // covering "hi", while one on the final space, at 8, shrinks to 6 to 6 and is dropped.
        const qint64 start = std::clamp<qint64>(qint64(e.offset()) - lead, 0, length);
        const qint64 end = std::clamp<qint64>(qint64(e.offset()) + e.length() - lead, 0, length);
        if (start >= end)
            continue;
        v1::Entity moved = e;
        moved.set_offset(quint32(start));
        moved.set_length(quint32(end - start));
        out.entities.push_back(std::move(moved));
    }
    return out;
}

std::optional<MentionToken> mentionTokenBefore(const QString& text, qsizetype caret) {
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    // The pattern is anchored at the caret, so a space after the name ends the token. "hi @an"
    // with the caret at 6 gives start 3 and "an"; a bare "@" gives an empty token.
    static const QRegularExpression pattern(QStringLiteral("@([A-Za-z0-9_]*)\\z"));
    const auto match = pattern.match(QStringView(text).left(caret));
    if (!match.hasMatch())
        return std::nullopt;
    return MentionToken{match.capturedStart(0), match.captured(1)};
}

bool mentionMatches(const ChatMemberInfo& member, const QString& token) {
    const QString t = token.toLower();
    // An empty token matches every member, so typing "@" alone offers the whole list.
    return member.username.toLower().startsWith(t) || member.displayName.toLower().contains(t);
}

std::vector<ChatMemberInfo> mentionSuggestions(const std::vector<ChatMemberInfo>& members, const QString& token) {
    std::vector<ChatMemberInfo> out;
    for (const auto& m : members)
        if (mentionMatches(m, token))
            out.push_back(m);
    return out;
}

bool formattableSelection(qsizetype start, qsizetype end, qsizetype length) {
    // The end may equal the length: in a text of 5, the range 2 to 5 passes, while 2 to 6 and 3 to
    // 3 are refused.
    return start >= 0 && end >= 0 && start != end && end <= length;
}

} // namespace zuno::composer
