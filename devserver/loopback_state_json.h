#pragma once

// The part of a LoopbackState that outlives the process, as one JSON document:
// the server epoch (the same world keeps its epoch, so clients keep their
// caches), accounts with their salted password hashes (never a password), the
// sign-in sessions with hashes of their refresh and resume tokens (never a token),
// so a client's stored sign-in still works after a restart, chats with members,
// messages and read states, every account's update log, so that a client's
// sync cursor still means the same after a restart, and the users' emoji sets
// with who installed which (the default set is the service's own, never stored).
//
// The access tokens' signing key is not kept: an access token from before a
// restart is refused, and the client resumes or refreshes as it does when one
// expires. The file then holds nothing that signs anyone in by itself.
//
//   {"format": "zuno-devserver-state", "version": 3, "serverEpoch": "…",
//    "accounts": [{"account": {…}, "email": "…", "passwordScheme": "pbkdf2-sha256:10000",
//                  "passwordSalt": "<base64>", "passwordHash": "<base64>"}],
//    "sessions": [{"sessionId": "sess-…", "accountId": 1001, "device": {…},
//                  "createdAt": "2025-01-01T10:00:00.000Z", "lastUsedAt": "…", "revoked": false,
//                  "tokenHashScheme": "sha256", "refreshHash": "<base64>", "refreshExpiresAt": "…",
//                  "resumeHash": "<base64>", "resumeExpiresAt": "…", "resumeEpoch": "…"}],
//    "chats": [{"chat": {…}, "members": [{…}], "messages": [{…}], "readStates": [{…}],
//               "reactions": [{…}]}],
//    "updateLogs": {"1001": [{…}, …]},
//    "emojiSets": [{…}], "emojiInstalls": {"1001": [2, 5]},
//    "callHistory": {"1001": [{…}]},
//    "notifySettings": {"1001": {"mutes": [{"chatId": "5001", "mutedUntilUnix": "-1"}],
//                                "rules": [{…}], "prefs": {…}}},
//    "social": {"1001": {"contacts": [1002], "blocked": [], "settings": {…}}},
//    "polls": [{…}], "taskLists": [{…}], "taskEvents": [{…}], "locations": [{…}],
//    "channels": {"adminLog": {"5001": [{…}]},
//                 "scheduledPosts": [{"id": 1, "chatId": 5001, "authorId": 1001, "kind": 1, "text": "…",
//                                     "attachment": {…}, "createdAt": "…", "publishAt": "…"}],
//                 "suggestedPosts": [{… without "publishAt"}]},
//    "community": {"invites": […], "bans": […], "joinRequests": […], "creationKeys": […], "ownerOffers": […]},
//    "chatTabs": {"1001": {"version": "3", "tabs": [{…}]}},
//    "diagEvents": [{"event": "call.qos.audio", "deviceModel": "linux", …}],
//    "journalGeneration": "7"}
//
// The objects in braces are the contracts' messages in their protobuf JSON form.
// Version 1 files (no "sessions") still load, with nobody signed in; version 1
// and 2 files (no emoji sets) with nobody's sets. Files without "callHistory",
// "notifySettings" or "social" (loopback_social.h) load with no calls, mutes,
// rules, preferences, contacts, blocks or account settings; a chat without
// "reactions" with no reactions; without "channels"
// with no pending posts or admin log. The snapshots beside
// poll, task-list and location messages (polls with every voter) may be missing:
// none are then kept. A file without "community" (loopback_community_json.cpp)
// loads with no invitations, bans, join requests or ownership offers; one without
// "chatTabs" with nobody's chat folders, one without "diagEvents" with no reports.
// "journalGeneration" is the state file's (loopback_state_journal.h): the service's
// own document has none, and reading ignores it.

#include "devserver/loopback_state.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>
#include <stdexcept>

namespace testsupport {

// A state document that cannot be taken: the text says where and what, never a message's text.
struct StateFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QByteArray lastingStateToJson(const LoopbackState& state);

// Pieces of the document, for the journal that follows a state file (loopback_state_journal.h):
// every top-level entry but "chats" and "updateLogs"; one chat's entry without its "messages";
// one record (a message, an update) as the document holds it.
QJsonObject lastingSectionsToJson(const LoopbackState& state);
QJsonObject chatCoreToJson(const LoopbackChats::ChatRecord& record);
QJsonObject recordToJson(const google::protobuf::Message& record);
// The journal generation a file written by LoopbackStateFile names ("journalGeneration").
std::optional<qint64> journalGenerationOf(const QJsonObject& root);

// The lasting part of a state, copied: a copy is much cheaper to take than the
// document is to write, and it can be written on another thread while the
// service goes on changing its own state.
struct LastingStateCopy {
    explicit LastingStateCopy(const LoopbackState& state);

    LoopbackAccounts accounts;
    LoopbackChats chats;
    LoopbackEmojiSets emojiSets;
    LoopbackCallHistory callHistory;
    LoopbackNotifySettings notifySettings;
    LoopbackSocial social;
    LoopbackPolls polls;
    LoopbackChatTabs chatTabs;
    LoopbackDrafts drafts;
    LoopbackCommunity community;
    std::map<qint64, zuno::v1::OwnerTransferOffer> ownerOffers;
    LoopbackChannelPosts channelPosts;
    LoopbackAdminLog adminLog;
    std::vector<zuno::v1::DiagEventRequest> diagEvents;
    QString epoch;
    std::optional<QJsonObject> media; // the store's records, read while copying
    std::optional<qint64> journalGeneration; // written as "journalGeneration" when set
};

// The same document lastingStateToJson(state) gives for the state it was copied from.
QByteArray lastingStateToJson(const LastingStateCopy& copy);

// Replaces the lasting part of `state` with the document's. Anything unreadable or
// inconsistent throws StateFileError and leaves `state` as it was.
void lastingStateFromJson(QByteArray json, LoopbackState& state);
// The same in two steps: the document's tree (StateFileError when it is not JSON or not a
// state document), then the state from a tree.
QJsonObject lastingStateTree(QByteArray json);
void lastingStateFromJson(const QJsonObject& root, LoopbackState& state);

} // namespace testsupport
