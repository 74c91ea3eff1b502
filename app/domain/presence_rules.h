#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include "zuno/v1/presence.pb.h"

namespace zuno {

// Sends at most one typing request per chat in 3 s.
class TypingThrottle {
public:
    static constexpr qint64 intervalMs = 3000;
    // True when a request should go out now (and counts it as sent).
    bool shouldSend(qint64 chatId);

private:
    QHash<qint64, qint64> _lastSentMs; // monotonic
};

// Who is typing where: an account counts while its last typing push is at most
// 5 s old. The user's own account is never listed.
class TypingTracker {
public:
    static constexpr qint64 windowMs = 5000;
    void stamp(const v1::Typing& push);
    QList<qint64> typingIn(qint64 chatId, qint64 ownAccountId) const;

private:
    QHash<qint64, QHash<qint64, qint64>> _stamps; // chat -> account -> monotonic ms
};

// The set of online accounts.
void applyPresence(QSet<qint64>& online, const v1::Presence& presence);

} // namespace zuno
