#pragma once

#include "core/clock.h"

#include "zuno/v1/drafts.pb.h"
#include "zuno/v1/model.pb.h"

#include <QString>

#include <map>

namespace zuno {

// The emoji a tap sends: the empty text when the user already reacted with it
// (which clears the reaction), else the emoji.
QString reactionToSend(const v1::MessageReactions& reactions, const QString& tapped, qint64 ownAccountId);

inline constexpr int maxReportReasonLength = 200;
// The longest message text a server takes, in UTF-16 code units: far above
// anything typed, and a bound on what every reader's client has to show.
inline constexpr int maxMessageTextLength = 65536;
bool reportReasonFits(const QString& reason);

// A voice message is an audio message whose attachment has a waveform.
bool isVoiceMessage(const v1::Message& message);
// The call summaries that raise a desktop notification: missed calls.
bool isMissedCallSummary(const v1::Message& message);
// Only the presence of `editedAt` marks an edit, whatever its value.
bool isEdited(const v1::Message& message);
// Readers ignore a range of length 0 or one that ends past the text (UTF-16 units).
bool entityApplies(const v1::Entity& entity, qsizetype textLengthUtf16);

// What a received message does to the chat's reply-keyboard bar.
enum class ReplyKeyboardChange { none, replace, remove };
ReplyKeyboardChange replyKeyboardChange(const v1::Message& message);

// A composer with empty text and neither a reply nor an edit target has no draft.
bool isEmptyDraft(const v1::ComposerDraft& draft);

// Inline-button presses waiting for the bot: one request per button at a time.
// A press is pending from begin() until the answer, a failure, or 6 s after the
// request succeeded.
class PendingCallbacks {
public:
    static QString keyFor(qint64 chatId, qint64 seq, const QString& callbackData);
    static constexpr qint64 clearAfterSuccessMs = 6000;

    // False when the button is already pending: send nothing then.
    bool begin(const QString& key);
    void succeeded(const QString& key);
    void failed(const QString& key);
    void answered(const QString& key);
    bool isPending(const QString& key) const;

private:
    // A pending key maps to its clearing timer once the request succeeded.
    std::map<QString, core::TimerHandle> _pending;
};

} // namespace zuno
