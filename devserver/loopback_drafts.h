#pragma once

// Every account's composer drafts, one per chat, the same on all its devices.
// A chat's draft has a version that only grows (a removal is a version too); a
// write names the version it is based on, and one based on another version is
// not stored and gets the current draft back as a conflict. Plain state; the
// requests are in loopback_draft_requests.cpp.

#include "zuno/v1/drafts.pb.h"

#include <QJsonObject>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace testsupport {

class LoopbackDrafts {
public:
    struct Draft {
        qint64 version = 0;                            // 0: never written
        std::optional<zuno::v1::ComposerDraft> content; // none: removed
    };
    using Key = std::pair<qint64, qint64>; // account id, chat id

    // The chat's draft as the account has it; version 0 and no content when never written.
    zuno::v1::ComposerDraftResult read(qint64 accountId, qint64 chatId) const;
    // Stores `content` (none removes the draft) as the next version when `expectedVersion`
    // is the current one, else answers the current draft with `conflict` set.
    zuno::v1::ComposerDraftResult write(qint64 accountId, qint64 chatId, qint64 expectedVersion,
                                        std::optional<zuno::v1::ComposerDraft> content);
    // Writes refused as conflicts since the start (for tests).
    int conflicts() const { return _conflicts; }

    // ---- what outlives the process (loopback_state_json.h) ----
    // {"1001": {"7": {"version": "3", "content": {…}}}}; a removed draft has no "content".
    QJsonObject toJson() const;
    // Throws StateFileError for anything unreadable or of an unknown account or chat.
    static std::map<Key, Draft> fromJson(const QJsonObject& json, const std::set<qint64>& accounts,
                                         const std::set<qint64>& chats);
    void restore(std::map<Key, Draft> drafts) { _drafts = std::move(drafts); }

private:
    std::map<Key, Draft> _drafts;
    int _conflicts = 0;
};

} // namespace testsupport
