/*
 * Answers questions about one message, reaction set, entity or draft from the arguments alone, and
 * tracks inline-button presses that still wait for an answer. The free functions can be called in
 * any order. PendingCallbacks does keep state: a key enters its map through begin() and leaves it
 * through answered(), failed() or the timer that succeeded() starts.
 */
#include "domain/message_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuno {

QString reactionToSend(const v1::MessageReactions& reactions, const QString& tapped, qint64 ownAccountId) {
    const std::string emoji = tapped.toStdString();
    for (const v1::ReactionGroup& group : reactions.groups()) {
        if (group.emoji() != emoji)
            continue;
        const auto& ids = group.account_ids();
        // Only the group of the tapped emoji counts, so the user's reactions with other emoji do
        // not turn this tap into a clearing one.
        if (std::find(ids.begin(), ids.end(), ownAccountId) != ids.end())
            return QString();
    }
    return tapped;
}

bool reportReasonFits(const QString& reason) {
    return reason.size() <= maxReportReasonLength;
}

bool isVoiceMessage(const v1::Message& message) {
    return message.has_attachment() && message.attachment().waveform_size() > 0;
}

bool isMissedCallSummary(const v1::Message& message) {
    // Anchored at the start only, so whatever follows these words does not matter. Being static,
    // the pattern is built once.
    static const QRegularExpression missed(QStringLiteral("^Пропущенный (аудио|видео)звонок"));
    return message.kind() == v1::MESSAGE_KIND_CALL
           && missed.match(QString::fromStdString(message.text()).trimmed()).hasMatch();
}

bool isEdited(const v1::Message& message) {
    return message.has_edited_at();
}

bool entityApplies(const v1::Entity& entity, qsizetype textLengthUtf16) {
    // Both numbers are widened before the addition, so two large 32-bit values cannot wrap round
    // and pass. Offset 5 with length 3 fits a text of 8 units but not one of 7.
    return entity.length() > 0 && qint64(entity.offset()) + qint64(entity.length()) <= textLengthUtf16;
}

ReplyKeyboardChange replyKeyboardChange(const v1::Message& message) {
    // A message without a reply keyboard leaves the bar alone, while one whose reply keyboard has
    // no rows takes the bar away.
    if (!message.has_keyboard() || !message.keyboard().has_reply())
        return ReplyKeyboardChange::none;
    return message.keyboard().reply().rows_size() > 0 ? ReplyKeyboardChange::replace
                                                      : ReplyKeyboardChange::remove;
}

bool isEmptyDraft(const v1::ComposerDraft& draft) {
    return draft.text().empty() && draft.reply_to_seq() == 0 && draft.editing_seq() == 0;
}

QString PendingCallbacks::keyFor(qint64 chatId, qint64 seq, const QString& callbackData) {
    // The free-form data comes last, after two numbers that cannot hold a colon, so different
    // buttons never share a key: chat 5, message 12 and data "a:b" give "5:12:a:b".
    return QStringLiteral("%1:%2:").arg(chatId).arg(seq) + callbackData;
}

bool PendingCallbacks::begin(const QString& key) {
    // try_emplace leaves an existing entry untouched, so a second press does not disturb a
    // clearing timer that already runs. The null handle means no timer yet.
    return _pending.try_emplace(key, nullptr).second;
}

void PendingCallbacks::succeeded(const QString& key) {
    auto it = _pending.find(key);
    if (it == _pending.end())
        return; // already answered
    // The timer is owned by the map: clearing the key cancels it.
    it->second = core::Clock::I().singleShot(clearAfterSuccessMs, [this, key] { _pending.erase(key); });
}

void PendingCallbacks::failed(const QString& key) {
    _pending.erase(key);
}

void PendingCallbacks::answered(const QString& key) {
    // Dropping the timer with the key also keeps an old timer from clearing a later press of the
    // same button.
    _pending.erase(key);
}

bool PendingCallbacks::isPending(const QString& key) const {
    return _pending.count(key) > 0;
}

} // namespace zuno
