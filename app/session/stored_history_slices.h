#pragma once

#include "store/local_db.h"

#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zuno {

class ReadModel;

// The rest of the stored history going into the model a slice at a time, so no
// turn of the event loop takes long: the messages chat by chat (a long chat over
// several slices), then the reactions. What the model holds already wins: it is
// newer than the file's copy, and a message it holds as deleted keeps no
// reactions. Every row that enters is recorded in the model's changes with its
// chat, so lists follow them as they follow any other change; a chat's unread
// count is taken again once all its rows are in.
class StoredHistorySlices {
public:
    // `chatRowIds`: the chats the chat list step loaded. One of them the model no
    // longer has was removed meanwhile, and its stored rows stay out.
    // `pagesFrom`: chat → the lowest seq of its page adoptPage brought in. From
    // there up the page was the fresher read of the file and the model holds
    // what came since: this read's rows and reactions there stay out.
    StoredHistorySlices(LoadedModel loaded, std::set<qint64> chatRowIds, std::map<qint64, qint64> pagesFrom = {});

    // A chat's newest page (LocalDb::readChatPage), read while the whole history
    // still loads, into the model at once, under the same rules as the slices:
    // the model's rows win, a deleted message takes no reactions, a chat the
    // model no longer has takes nothing. The unread count stays the chat rows'
    // until the slices bring the rest. The page's lowest seq, when it went in.
    static std::optional<qint64> adoptPage(ReadModel& model, qint64 chatId, LoadedModel page);

    // Applies up to `rows` rows; false once nothing is left. `first`, the chat
    // open on screen, goes before the others still waiting, its reactions
    // first among theirs: a chat reopened at once after a start shows its page
    // on the next slice, not after everything stored before it.
    bool applyNext(ReadModel& model, int rows, std::optional<qint64> first = std::nullopt);
    bool done() const;
    // Every table was read through.
    bool complete() const { return _complete; }

private:
    bool _skipped(const ReadModel& model, qint64 chatId) const;
    static bool _deletedMeanwhile(const ReadModel& model, qint64 chatId, qint64 seq);
    qint64 _pageFrom(qint64 chatId) const;
    void _chatDone(ReadModel& model, qint64 chatId);
    void _bringForward(qint64 chatId);

    std::vector<std::pair<qint64, std::map<qint64, v1::Message>>> _messages; // by chat
    std::vector<std::pair<qint64, std::map<qint64, v1::MessageReactions>>> _reactions;
    size_t _chat = 0;     // the chat of _messages under way
    size_t _reacted = 0;  // the chat of _reactions under way
    std::set<qint64> _chatRowIds;
    std::map<qint64, qint64> _pagesFrom;
    bool _complete = false;
};

} // namespace zuno
