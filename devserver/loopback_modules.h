#pragma once

// The request modules of the loopback service, one per domain. Each adds the
// request kinds it answers to the table; its handlers work on the shared state.

#include "devserver/loopback_request_table.h"
#include "devserver/loopback_state.h"
#include "domain/message_rules.h"

#include <string>

namespace testsupport {

// A message text longer than a client is asked to show is refused whole.
inline void refuseOverlongText(const std::string& utf8) {
    // A UTF-8 text has at least as many bytes as UTF-16 code units.
    if (utf8.size() > size_t(zuno::maxMessageTextLength) &&
        QString::fromStdString(utf8).size() > zuno::maxMessageTextLength)
        throw ServiceError{zuno::v1::ERROR_CODE_BAD_REQUEST,
                           QStringLiteral("текст сообщения длиннее %1 знаков").arg(zuno::maxMessageTextLength)};
}

// hello (with resume) and heartbeat (loopback_handshake_requests.cpp).
void addHandshakeRequests(RequestTable& table, LoopbackState& state);
// register, login, token sign-in and refresh, the sign-in sessions (loopback_account_requests.cpp).
void addAccountRequests(RequestTable& table, LoopbackState& state);
// chats, history, sending, sync and read states (loopback_chat_requests.cpp).
void addChatRequests(RequestTable& table, LoopbackState& state);
// editing and deleting sent messages, and reactions (loopback_message_requests.cpp).
void addMessageRequests(RequestTable& table, LoopbackState& state);
// pinning a message and typing marks (loopback_pin_requests.cpp).
void addPinAndTypingRequests(RequestTable& table, LoopbackState& state);
// one-to-one calls: their ICE configuration, offers, answers and the relayed
// signals between the two sides (loopback_call_requests.cpp).
void addCallRequests(RequestTable& table, LoopbackState& state);
// the group call running in a chat (loopback_conference_requests.cpp).
void addConferenceRequests(RequestTable& table, LoopbackState& state);
// a chat's automatic deletion period and its countdown (loopback_auto_delete_requests.cpp).
void addAutoDeleteRequests(RequestTable& table, LoopbackState& state);
// custom emoji sets and the default set (loopback_emoji_requests.cpp).
void addEmojiSetRequests(RequestTable& table, LoopbackState& state);
// member lists (loopback_member_requests.cpp).
void addMemberRequests(RequestTable& table, LoopbackState& state);
// getFile: file facts and explicit-open reports (loopback_media_requests.cpp).
void addMediaRequests(RequestTable& table, LoopbackState& state);
// a chat's audio playlist, page by page (loopback_audio_requests.cpp).
void addAudioRequests(RequestTable& table, LoopbackState& state);
// the media store: upload negotiation, multipart status, abort, and its HTTP bytes (loopback_media_requests_store.cpp).
void addMediaStoreRequests(RequestTable& table, LoopbackState& state);
// diagnostic events and crash reports (loopback_report_requests.cpp).
void addReportRequests(RequestTable& table, LoopbackState& state);
// the call history (loopback_call_history_requests.cpp).
void addCallHistoryRequests(RequestTable& table, LoopbackState& state);
// chat mutes, notification preferences and rules (loopback_notify_requests.cpp).
void addNotifyRequests(RequestTable& table, LoopbackState& state);
// contacts, blocked users, account search and profiles by user name (loopback_contact_requests.cpp).
void addContactRequests(RequestTable& table, LoopbackState& state);
// the own profile, account settings and QR sign-in confirmation (loopback_profile_requests.cpp).
void addProfileRequests(RequestTable& table, LoopbackState& state);
// polls and locations, with their messages (loopback_poll_requests.cpp).
void addPollRequests(RequestTable& table, LoopbackState& state);
// task lists, their tasks and task histories (loopback_task_requests.cpp).
void addTaskListRequests(RequestTable& table, LoopbackState& state);
// finding and joining channels, their discussion group, scheduled and suggested posts,
// the moderation log and statistics (loopback_channel_requests.cpp).
void addChannelRequests(RequestTable& table, LoopbackState& state);
// adding channel subscribers by user name (loopback_channel_admin_requests.cpp).
void addChannelAdminRequests(RequestTable& table, LoopbackState& state);
// groups and channels: creation, settings, members, rights, bans, join requests
// (loopback_community_requests.cpp).
void addCommunityRequests(RequestTable& table, LoopbackState& state);
// invitation links and the ownership transfer (loopback_invite_requests.cpp).
void addInviteRequests(RequestTable& table, LoopbackState& state);
// the chat folders, one versioned list per account (loopback_chat_tab_requests.cpp).
void addChatTabRequests(RequestTable& table, LoopbackState& state);
// the composer drafts, one versioned draft per account and chat (loopback_draft_requests.cpp).
void addDraftRequests(RequestTable& table, LoopbackState& state);
// presses of bots' inline buttons, and the bots the service runs (loopback_bot_requests.cpp).
void addBotRequests(RequestTable& table, LoopbackState& state);
// the bots a user owns: listing, creating and a new token (loopback_owned_bot_requests.cpp).
void addOwnedBotRequests(RequestTable& table, LoopbackState& state);

} // namespace testsupport
