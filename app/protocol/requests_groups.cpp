// Typed requests: groups, channels, their administration, scheduled and suggested posts.
#include "protocol/request_call.h"

namespace zuno {

using namespace requests;

// ---- groups, members, invitations and bans ----

QCoro::Task<v1::MemberList> ZunoConnection::chatMembers(qint64 chatId) {
    // The envelope is local to the call, so two requests in progress share no message state here.
    // The coroutine keeps only a reference to the connection, which means the connection has to
    // outlive the pending task.
    v1::Envelope env;
    // Calling the mutable accessor is what selects the request: protobuf creates the submessage
    // and marks it present in the envelope, even before a field is set.
    env.mutable_get_chat_members()->set_chat_id(chatId);
    // The member pointer names the reply field to hand back, so it has to agree with the type in
    // the declared Task. Change the two together.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::member_list);
}

// Adding goes by username, while removeMember, setGroupBan and setMemberRights take a numeric
// account id. A caller that only has the name cannot use those methods directly.
QCoro::Task<v1::MemberInfo> ZunoConnection::addMember(qint64 chatId, QString username) {
    v1::Envelope env;
    // This reference points into env, so fill every field through it before env is moved into the
    // call. After the move it must not be used.
    auto& r = *env.mutable_add_member();
    r.set_chat_id(chatId);
    r.set_username(utf8(username));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::member_info);
}

// No reply field is named for send(), so the task finishes without a value. A caller that needs
// the new member list has to ask for it with chatMembers.
QCoro::Task<> ZunoConnection::removeMember(qint64 chatId, qint64 accountId) {
    v1::Envelope env;
    auto& r = *env.mutable_remove_member();
    r.set_chat_id(chatId);
    r.set_account_id(accountId);
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::GroupInfo> ZunoConnection::createGroup(QString title, QList<QString> memberUsernames,
                                                       std::optional<QString> clientMsgId) {
    v1::Envelope env;
    auto& r = *env.mutable_create_group();
    r.set_title(utf8(title));
    append(r.mutable_member_usernames(), memberUsernames);
    // A missing id and an empty one are treated alike: with nullopt or an empty string the field
    // is left unset, and "a1" is copied into it. The presence test has to come first, because the
    // second operand dereferences the optional.
    if (clientMsgId && !clientMsgId->isEmpty())
        r.set_client_msg_id(utf8(*clientMsgId));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::group_info);
}

// Builds a partial update in which nullopt means the argument is left out of the request. With
// only title given as "News", the request holds the chat id and the title and nothing else.
QCoro::Task<v1::GroupInfo> ZunoConnection::updateGroup(qint64 chatId, std::optional<QString> avatarFileId,
                                                       std::optional<QString> description,
                                                       std::optional<bool> joinRequestsRequired,
                                                       std::optional<QString> title, std::optional<QString> username,
                                                       std::optional<QString> welcomeMessage) {
    v1::Envelope env;
    auto& r = *env.mutable_update_group();
    r.set_chat_id(chatId);
    // Only presence is tested here, not content. Unlike the client id in createGroup, a present
    // but empty string still reaches its setter, and the same goes for the other strings below.
    if (avatarFileId)
        r.set_avatar_file_id(utf8(*avatarFileId));
    if (description)
        r.set_description(utf8(*description));
    // This asks whether a value was given, not whether it is true. An optional holding false
    // passes the test and sets the field to false, so testing the inner bool instead would make it
    // impossible to send false.
    if (joinRequestsRequired)
        r.set_join_requests_required(*joinRequestsRequired);
    if (title)
        r.set_title(utf8(*title));
    if (username)
        r.set_username(utf8(*username));
    if (welcomeMessage)
        r.set_welcome_message(utf8(*welcomeMessage));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::group_info);
}

QCoro::Task<> ZunoConnection::deleteGroup(qint64 chatId) {
    v1::Envelope env;
    env.mutable_delete_group()->set_chat_id(chatId);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::leaveGroup(qint64 chatId) {
    v1::Envelope env;
    env.mutable_leave_group()->set_chat_id(chatId);
    co_await send(*this, std::move(env));
}

// The two limits are independent. With 3600 seconds and no maxUses, the request carries the chat
// id and the duration only; with neither, just the chat id. Given values are forwarded as they
// are.
QCoro::Task<v1::InviteInfo> ZunoConnection::createInvite(qint64 chatId, std::optional<qint32> durationSeconds,
                                                         std::optional<qint32> maxUses) {
    v1::Envelope env;
    auto& r = *env.mutable_create_invite();
    r.set_chat_id(chatId);
    if (durationSeconds)
        r.set_duration_seconds(*durationSeconds);
    if (maxUses)
        r.set_max_uses(*maxUses);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::invite_info);
}

QCoro::Task<v1::InviteList> ZunoConnection::listInvites(qint64 chatId) {
    v1::Envelope env;
    env.mutable_list_invites()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::invite_list);
}

// Revoking needs the chat id as well as the token, whereas getInvitePreview and joinByInvite work
// from the token alone and can be called before the chat id is known.
QCoro::Task<> ZunoConnection::revokeInvite(qint64 chatId, QString token) {
    v1::Envelope env;
    auto& r = *env.mutable_revoke_invite();
    r.set_chat_id(chatId);
    r.set_token(utf8(token));
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::InvitePreview> ZunoConnection::getInvitePreview(QString token) {
    v1::Envelope env;
    env.mutable_get_invite_preview()->set_token(utf8(token));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::invite_preview);
}

// Answers with the same reply field as createGroup and updateGroup, so a caller can handle the
// result of joining, creating and updating through one GroupInfo path.
QCoro::Task<v1::GroupInfo> ZunoConnection::joinByInvite(QString token) {
    v1::Envelope env;
    env.mutable_join_by_invite()->set_token(utf8(token));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::group_info);
}

QCoro::Task<v1::JoinRequestList> ZunoConnection::listJoinRequests(qint64 chatId) {
    v1::Envelope env;
    env.mutable_list_join_requests()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::join_request_list);
}

// Approval and refusal share this request. False is a decision that gets sent, so calling this
// with approve unset is not a way to postpone the answer.
QCoro::Task<> ZunoConnection::decideJoinRequest(qint64 chatId, qint64 accountId, bool approve) {
    v1::Envelope env;
    auto& r = *env.mutable_decide_join_request();
    r.set_chat_id(chatId);
    r.set_account_id(accountId);
    r.set_approve(approve);
    co_await send(*this, std::move(env));
}

// The flag selects between placing a ban and lifting it. Callers cannot supply a reason here, in
// contrast to setChannelBan.
QCoro::Task<> ZunoConnection::setGroupBan(qint64 chatId, qint64 accountId, bool banned) {
    v1::Envelope env;
    auto& r = *env.mutable_set_group_ban();
    r.set_chat_id(chatId);
    r.set_account_id(accountId);
    r.set_banned(banned);
    r.set_reason(std::string());
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::GroupBanList> ZunoConnection::listGroupBans(qint64 chatId) {
    v1::Envelope env;
    env.mutable_list_group_bans()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::group_ban_list);
}

QCoro::Task<v1::MemberInfo> ZunoConnection::setMemberRights(qint64 chatId, qint64 accountId, v1::MemberAction action,
                                                            std::optional<quint64> rightsMask) {
    v1::Envelope env;
    auto& r = *env.mutable_set_member_rights();
    r.set_chat_id(chatId);
    r.set_account_id(accountId);
    r.set_action(action);
    // A mask of 0 is a given value and is set, while nullopt leaves the field out. Keep the
    // optional rather than using 0 as a marker for "no mask".
    if (rightsMask)
        r.set_rights_mask(*rightsMask);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::member_info);
}

// First half of a two-step exchange: the offer names the account and the answer goes through
// respondOwnershipOffer. Completion of this task therefore does not mean that ownership has
// changed hands.
QCoro::Task<> ZunoConnection::offerOwnership(qint64 chatId, qint64 accountId, bool stayAdmin) {
    v1::Envelope env;
    auto& r = *env.mutable_owner_transfer_offer();
    r.set_chat_id(chatId);
    r.set_account_id(accountId);
    r.set_stay_admin(stayAdmin);
    co_await send(*this, std::move(env));
}

// The request holds only the chat and the answer. It does not name the answering account or the
// one that made the offer.
QCoro::Task<> ZunoConnection::respondOwnershipOffer(qint64 chatId, bool accept) {
    v1::Envelope env;
    auto& r = *env.mutable_owner_transfer_respond();
    r.set_chat_id(chatId);
    r.set_accept(accept);
    co_await send(*this, std::move(env));
}

// ---- channels, discovery and administration ----

QCoro::Task<v1::ChannelInfo> ZunoConnection::createChannel(QString title, std::optional<QString> clientMsgId,
                                                           QString description, bool isPublic,
                                                           bool joinRequestsRequired, QString username) {
    // Only the client id is conditional, by the same rule as in createGroup. Description and
    // username are plain strings and are set even when empty, unlike the optional ones in
    // updateGroup.
    v1::Envelope env;
    auto& r = *env.mutable_create_channel();
    r.set_title(utf8(title));
    if (clientMsgId && !clientMsgId->isEmpty())
        r.set_client_msg_id(utf8(*clientMsgId));
    r.set_description(utf8(description));
    r.set_is_public(isPublic);
    r.set_join_requests_required(joinRequestsRequired);
    r.set_username(utf8(username));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::channel_info);
}

QCoro::Task<v1::ChannelPreview> ZunoConnection::previewChannel(QString username) {
    v1::Envelope env;
    env.mutable_preview_channel()->set_username(utf8(username));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::channel_preview);
}

QCoro::Task<v1::JoinChannelResult> ZunoConnection::joinChannel(QString username) {
    v1::Envelope env;
    env.mutable_join_channel()->set_username(utf8(username));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::join_channel_result);
}

QCoro::Task<v1::SearchChannelsResult> ZunoConnection::searchChannels(QString query) {
    v1::Envelope env;
    env.mutable_search_channels()->set_query(utf8(query));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::search_channels_result);
}

// Takes one role value, where setMemberRights takes an action with an optional mask. Both answer
// with MemberInfo, as do addMember and addChannelSubscriber.
QCoro::Task<v1::MemberInfo> ZunoConnection::setChannelMemberRole(qint64 chatId, qint64 accountId,
                                                                 v1::ChannelRole role) {
    v1::Envelope env;
    auto& r = *env.mutable_set_channel_member_role();
    r.set_chat_id(chatId);
    r.set_account_id(accountId);
    r.set_role(role);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::member_info);
}

QCoro::Task<v1::MemberInfo> ZunoConnection::addChannelSubscriber(qint64 chatId, QString username) {
    v1::Envelope env;
    auto& r = *env.mutable_add_channel_subscriber();
    r.set_chat_id(chatId);
    r.set_username(utf8(username));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::member_info);
}

// The reason is copied whatever the flag says, so it also travels with a request that lifts a ban.
QCoro::Task<> ZunoConnection::setChannelBan(qint64 chatId, qint64 accountId, bool banned, QString reason) {
    v1::Envelope env;
    auto& r = *env.mutable_set_channel_ban();
    r.set_chat_id(chatId);
    r.set_account_id(accountId);
    r.set_banned(banned);
    r.set_reason(utf8(reason));
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::ChannelBanList> ZunoConnection::listChannelBans(qint64 chatId) {
    v1::Envelope env;
    env.mutable_list_channel_bans()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::channel_ban_list);
}

QCoro::Task<v1::ChannelStats> ZunoConnection::channelStats(qint64 chatId) {
    v1::Envelope env;
    env.mutable_channel_stats()->set_chat_id(chatId);
    // The reply getter carries an _event suffix because channel_stats is the request filled above.
    // Dropping the suffix would name the request's own field and the wrong type.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::channel_stats_event);
}

QCoro::Task<v1::AdminLog> ZunoConnection::getAdminLog(qint64 chatId) {
    v1::Envelope env;
    env.mutable_get_admin_log()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::admin_log_event);
}

// Both ids are qint64, so the compiler cannot catch swapped arguments. The chat being configured
// comes first and the discussion chat second.
QCoro::Task<> ZunoConnection::linkDiscussion(qint64 chatId, qint64 discussionChatId) {
    v1::Envelope env;
    auto& r = *env.mutable_link_discussion();
    r.set_chat_id(chatId);
    r.set_discussion_chat_id(discussionChatId);
    co_await send(*this, std::move(env));
}

// ---- scheduled and suggested posts ----

QCoro::Task<v1::ScheduledPostInfo> ZunoConnection::schedulePost(std::optional<v1::Attachment> attachment,
                                                                qint64 chatId, v1::MessageKind kind,
                                                                QDateTime publishAt, QString text) {
    // The publish time is itself a message in the protocol, so the QDateTime is converted with
    // toTimestamp and assigned through a mutable accessor rather than passed to a plain setter.
    v1::Envelope env;
    auto& r = *env.mutable_schedule_post();
    // The accessor is called only when there is an attachment, since calling it alone would mark
    // an empty one as present. Moving out of the parameter is fine because the coroutine owns it
    // and does not read it again.
    if (attachment)
        *r.mutable_attachment() = std::move(*attachment);
    r.set_chat_id(chatId);
    r.set_kind(kind);
    *r.mutable_publish_at() = toTimestamp(publishAt);
    r.set_text(utf8(text));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::scheduled_post_info);
}

QCoro::Task<v1::ScheduledPostList> ZunoConnection::listScheduledPosts(qint64 chatId) {
    v1::Envelope env;
    env.mutable_list_scheduled_posts()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::scheduled_post_list);
}

QCoro::Task<> ZunoConnection::cancelScheduledPost(qint64 chatId, qint64 postId) {
    v1::Envelope env;
    auto& r = *env.mutable_cancel_scheduled_post();
    r.set_chat_id(chatId);
    r.set_post_id(postId);
    co_await send(*this, std::move(env));
}

// Takes the same content as schedulePost but no publish time, and answers with SuggestedPostInfo.
// The post id in that family of calls goes to decideSuggestedPost, not to cancelScheduledPost.
QCoro::Task<v1::SuggestedPostInfo> ZunoConnection::suggestPost(std::optional<v1::Attachment> attachment,
                                                               qint64 chatId, v1::MessageKind kind, QString text) {
    v1::Envelope env;
    auto& r = *env.mutable_suggest_post();
    if (attachment)
        *r.mutable_attachment() = std::move(*attachment);
    r.set_chat_id(chatId);
    r.set_kind(kind);
    r.set_text(utf8(text));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::suggested_post_info);
}

QCoro::Task<v1::SuggestedPostList> ZunoConnection::listSuggestedPosts(qint64 chatId) {
    v1::Envelope env;
    env.mutable_list_suggested_posts()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::suggested_post_list);
}

// One request covers both outcomes. The replacement text is copied regardless of approve, so it is
// part of a refusal too.
QCoro::Task<> ZunoConnection::decideSuggestedPost(qint64 chatId, qint64 postId, bool approve, QString newText) {
    v1::Envelope env;
    auto& r = *env.mutable_decide_suggested_post();
    r.set_chat_id(chatId);
    r.set_post_id(postId);
    r.set_approve(approve);
    r.set_new_text(utf8(newText));
    co_await send(*this, std::move(env));
}

} // namespace zuno
