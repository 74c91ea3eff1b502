#pragma once

// The loopback service's call history: every account's finished calls, the
// entries the calls tab lists. The service has no call signalling yet, so calls
// are filed by scripting (tests, the demo world); call handling files its calls
// here once it exists. Plain state; the request is in loopback_call_history_requests.cpp.

#include "zuno/v1/calls.pb.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <vector>

namespace testsupport {

class LoopbackCallHistory {
public:
    static constexpr int kDefaultLimit = 50;
    static constexpr int kMaxLimit = 200;

    // A call that has ended, as both sides' histories file it.
    struct FinishedCall {
        qint64 chatId = 0;
        qint64 callerId = 0;
        QList<qint64> calleeIds; // the other members that were rung
        zuno::v1::CallType type = zuno::v1::CALL_TYPE_AUDIO;
        zuno::v1::CallEndReason reason = zuno::v1::CALL_END_REASON_HUNG_UP;
        qint64 durationMs = 0;
        QDateTime startedAt;
        bool isGroup = false;
        QString chatTitle; // groups only
    };

    // An entry for the caller (outgoing) and one for every callee (incoming), all
    // under one new call id; the id.
    qint64 file(const FinishedCall& call);
    // Newest first; `limit` 0 or less takes the default, more than kMaxLimit is cut.
    zuno::v1::CallHistory list(qint64 accountId, bool missedOnly, int limit) const;

    // ---- what outlives the process (loopback_state_json.h) ----
    // Every account's entries in the order filed.
    const std::map<qint64, std::vector<zuno::v1::CallHistoryEntry>>& all() const { return _entries; }
    // Replaces every history; new call ids continue after the highest.
    void restore(std::map<qint64, std::vector<zuno::v1::CallHistoryEntry>> entries);

private:
    std::map<qint64, std::vector<zuno::v1::CallHistoryEntry>> _entries;
    qint64 _nextCallId = 1;
};

} // namespace testsupport
