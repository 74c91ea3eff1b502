#pragma once

// The changing state beside poll, task-list and location messages, keyed by
// chat and seq. Polls are kept whole (every voter's choices, also of anonymous
// polls); what one member may see of them is `pollViewFor`. Plain state: the
// rules and who hears of a change live in the request modules.

#include "zuno/v1/envelope.pb.h"
#include "zuno/v1/model.pb.h"

#include <QDateTime>

#include <map>
#include <utility>
#include <vector>

namespace testsupport {

class LoopbackPolls {
public:
    using Key = std::pair<qint64, qint64>; // chat id, seq

    std::map<Key, zuno::v1::PollResults> polls;
    std::map<Key, zuno::v1::TaskListSnapshot> taskLists;
    // Every task's events of one list, oldest first.
    std::map<Key, std::vector<zuno::v1::TaskHistoryEntry>> taskEvents;
    std::map<Key, zuno::v1::LocationSnapshot> locations;

    qint64 nextPollId() { return _nextPollId++; }
    qint64 nextListId() { return _nextListId++; }
    qint64 nextTaskId() { return _nextTaskId++; }
    qint64 nextEventId() { return _nextEventId++; }

    // The poll as `viewer` sees it: their own choices, no voter ids of an
    // anonymous poll, a quiz's answer only once they answered or it closed,
    // and closed once its time is over.
    static zuno::v1::PollResults pollViewFor(const zuno::v1::PollResults& poll, qint64 viewer, qint64 creatorId,
                                             const QDateTime& now);
    static bool pollOver(const zuno::v1::PollResults& poll, const QDateTime& now);
    static bool hasVoted(const zuno::v1::PollResults& poll, qint64 voter);

    // ---- what outlives the process (loopback_state_json.h) ----
    // Replaces everything; new ids continue after the highest restored.
    void restore(std::vector<zuno::v1::PollResults> polls, std::vector<zuno::v1::TaskListSnapshot> lists,
                 std::vector<zuno::v1::TaskHistory> events, std::vector<zuno::v1::LocationSnapshot> locations);
    // The events of each list as one TaskHistory (task id 0).
    std::vector<zuno::v1::TaskHistory> eventLists() const;

private:
    qint64 _nextPollId = 1;
    qint64 _nextListId = 1;
    qint64 _nextTaskId = 1;
    qint64 _nextEventId = 1;
};

} // namespace testsupport
