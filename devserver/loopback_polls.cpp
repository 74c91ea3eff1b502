/*
 * Decides when a poll is over, makes the copy of a poll that one viewer may see, and turns saved
 * lists back into maps keyed by chat id and seq. Restoring replaces everything held before and
 * sets the id counters past the restored ids.
 */
#include "devserver/loopback_polls.h"

#include "domain/wire_time.h"

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;

bool LoopbackPolls::pollOver(const v1::PollResults& poll, const QDateTime& now) {
    // A poll is over from the exact moment of its expiry, even if its closed flag was not set yet.
    return poll.closed() || (poll.has_expires_at() && zuno::fromTimestamp(poll.expires_at()) <= now);
}

bool LoopbackPolls::hasVoted(const v1::PollResults& poll, qint64 voter) {
    return std::any_of(poll.results().begin(), poll.results().end(), [voter](const v1::PollOptionResult& option) {
        return std::find(option.voter_ids().begin(), option.voter_ids().end(), voter) != option.voter_ids().end();
    });
}

v1::PollResults LoopbackPolls::pollViewFor(const v1::PollResults& poll, qint64 viewer, qint64 creatorId,
                                           const QDateTime& now) {
    v1::PollResults view = poll;
    view.clear_my_idx();
    for (auto& option : *view.mutable_results()) {
        const auto& voters = option.voter_ids();
        // Must come before the ids are cleared below, or an anonymous poll could not show viewers
        // their own choice.
        if (std::find(voters.begin(), voters.end(), viewer) != voters.end())
            view.add_my_idx(option.idx());
        // Only the ids go; the option's count stays visible.
        if (poll.anonymous())
            option.clear_voter_ids();
    }
    const bool over = pollOver(poll, now);
    view.set_closed(over);
    // Asks the stored poll, not the view, whose voter ids may just have been cleared. Until the
    // quiz ends, only its creator and those who answered see the correct options.
    if (poll.quiz() && !over && viewer != creatorId && !hasVoted(poll, viewer))
        view.clear_correct_idx();
    return view;
}

void LoopbackPolls::restore(std::vector<v1::PollResults> restoredPolls, std::vector<v1::TaskListSnapshot> lists,
                            std::vector<v1::TaskHistory> events, std::vector<v1::LocationSnapshot> restoredLocations) {
    polls.clear();
    taskLists.clear();
    taskEvents.clear();
    locations.clear();
    // Counters start at 1 and are raised past each restored id: polls 3 and 7 make the next one 8.
    _nextPollId = _nextListId = _nextTaskId = _nextEventId = 1;
    for (auto& poll : restoredPolls) {
        // The id is read before the poll is moved away.
        _nextPollId = std::max<qint64>(_nextPollId, poll.poll_id() + 1);
        polls[{poll.chat_id(), poll.seq()}] = std::move(poll);
    }
    for (auto& list : lists) {
        _nextListId = std::max<qint64>(_nextListId, list.list_id() + 1);
        for (const auto& task : list.tasks())
            _nextTaskId = std::max<qint64>(_nextTaskId, task.task_id() + 1);
        taskLists[{list.chat_id(), list.seq()}] = std::move(list);
    }
    for (const auto& history : events) {
        auto& entries = taskEvents[{history.chat_id(), history.seq()}];
        for (const auto& entry : history.entries()) {
            _nextEventId = std::max<qint64>(_nextEventId, entry.event_id() + 1);
            // The history may name a task that its list no longer has, and that id must not be
            // given out again.
            _nextTaskId = std::max<qint64>(_nextTaskId, entry.task_id() + 1);
            entries.push_back(entry);
        }
    }
    for (auto& location : restoredLocations)
        locations[{location.chat_id(), location.seq()}] = std::move(location);
}

std::vector<v1::TaskHistory> LoopbackPolls::eventLists() const {
    std::vector<v1::TaskHistory> out;
    for (const auto& [key, entries] : taskEvents) {
        v1::TaskHistory history;
        history.set_chat_id(key.first);
        history.set_seq(key.second);
        for (const auto& entry : entries)
            *history.add_entries() = entry;
        out.push_back(std::move(history));
    }
    return out;
}

} // namespace testsupport
