/*
 * Loads older messages, comment threads and member lists from the server into the shared model.
 * Each load takes a ReplyGuard before its request and asks it again after the await, so a late
 * reply changes nothing. Message pages go through the applier in a batch opened after the await.
 * Member lists go straight into the model and may also correct the other party of a private chat.
 * Request errors pass through the two message loads, while loadMembers turns them into an empty
 * result.
 */
#include "session/messages/history_loader.h"

#include "core/logging.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/session_context.h"
#include "session/sync/update_applier.h"
#include "store/local_db.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>

namespace zuno {

namespace {

using google::protobuf::util::MessageDifferencer;

// Two missing metas count as the same, a missing and a present one do not; the fields are compared
// only when both are there.
bool sameMeta(const v1::ChannelPostMeta* a, const v1::ChannelPostMeta* b) {
    if (!a || !b)
        return a == b;
    return MessageDifferencer::Equals(*a, *b);
}

} // namespace

// Taken before the request, as it pins the connection current at this moment; the request then
// goes out on that same connection.
ReplyGuard HistoryLoader::_guard() const { return ReplyGuard(_connection, _scope, _state, _connection.current()); }

// A deletion itself passes, so the model can learn of it; only a live copy of a message the model
// holds as deleted is refused.
bool HistoryLoader::_ingestable(const v1::Message& message) const {
    if (message.deleted())
        return true;
    const auto* known = _state.model().cachedMessage(message.chat_id(), message.seq());
    return !(known && known->deleted());
}

QCoro::Task<bool> HistoryLoader::loadHistory(qint64 chatId, qint64 beforeSeq) {
    if (!_connection.online())
        co_return false;
    const ReplyGuard taken = _guard();
    std::map<qint64, v1::ChannelPostMeta> metasBefore;
    // A copy, since updates may change the model's metas while the request is out; the comparison
    // below needs their state from before.
    if (auto it = _state.model().postMetas.find(chatId); it != _state.model().postMetas.end())
        metasBefore = it->second;

    ZunoConnection::HistoryOptions options;
    options.limit = kPageSize;
    options.beforeSeq = beforeSeq;
    auto request = taken.connection()->history(chatId, options);
    const v1::MessagePage page = co_await std::move(request);
    if (!taken.stillCurrent())
        co_return false;

    int ingested = 0;
    UpdateApplier::Batch batch(_applier);
    for (const v1::Message& received : page.messages()) {
        v1::Message message = received;
        if (!message.deleted()) {
            // Meta pushed while the page was on its way is newer than the page's copy.
            const auto* now = _state.model().postMeta(message.chat_id(), message.seq());
            const auto before = metasBefore.find(message.seq());
            const auto* then = before == metasBefore.end() ? nullptr : &before->second;
            // Say the model held meta A before the request and holds B now: the page's copy gives
            // way to B. If A is gone by now, the page's is cleared. When both are equal, or both
            // missing, the page's own meta stands.
            if (message.chat_id() == chatId && !sameMeta(now, then)) {
                if (now)
                    *message.mutable_post_meta() = *now;
                else
                    message.clear_post_meta();
            }
        }
        if (!_ingestable(message))
            continue;
        _applier.ingestServerMessage(message, false);
        ++ingested;
    }
    if (ingested > 0)
        batch.force();
    co_return ingested > 0;
}

// Unlike loadHistory, this sets no limit of its own and returns the whole page, including messages
// that were not taken into the model.
QCoro::Task<std::optional<v1::MessagePage>> HistoryLoader::loadCommentHistory(qint64 chatId, qint64 threadSeq,
                                                                              std::optional<qint64> beforeSeq) {
    const ReplyGuard taken = _guard();
    if (!_connection.online())
        co_return std::nullopt;
    ZunoConnection::HistoryOptions options;
    options.threadSeq = threadSeq;
    options.beforeSeq = beforeSeq;
    auto request = taken.connection()->history(chatId, options);
    v1::MessagePage page = co_await std::move(request);
    if (!taken.stillCurrent())
        co_return std::nullopt;

    UpdateApplier::Batch batch(_applier);
    for (const v1::Message& message : page.messages())
        if (_ingestable(message))
            _applier.ingestServerMessage(message, false);
    // The comments view re-reads even when every message was skipped.
    if (page.messages_size() > 0)
        batch.force();
    co_return page;
}

// The cached pointer is used only before the await, as the model may change while a request runs.
QCoro::Task<std::optional<std::vector<ChatMemberInfo>>> HistoryLoader::loadMembers(qint64 chatId, bool force) {
    const auto* cached = _state.model().cachedMembers(chatId);
    if (cached && !force)
        co_return *cached;
    if (!_connection.online())
        co_return cached ? std::optional(*cached) : std::nullopt;
    co_return co_await _fetchMembers(chatId);
}

// A failed request and a late reply both end as no list and leave the cached one in place.
QCoro::Task<std::optional<std::vector<ChatMemberInfo>>> HistoryLoader::_fetchMembers(qint64 chatId) {
    const ReplyGuard taken = _guard();
    try {
        auto request = taken.connection()->chatMembers(chatId);
        const v1::MemberList reply = co_await std::move(request);
        if (!taken.stillCurrent())
            co_return std::nullopt;
        std::vector<ChatMemberInfo> members;
        members.reserve(size_t(reply.members_size()));
        for (const auto& info : reply.members())
            members.push_back(ChatMemberInfo::fromProto(info));
        _state.model().members[chatId] = members;
        _repairPeer(chatId, members);
        co_return members;
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "member list of" << chatId << "not loaded:" << e.what();
    } catch (...) {
        qCDebug(lcSession) << "member list of" << chatId << "not loaded";
    }
    co_return std::nullopt;
}

void HistoryLoader::_repairPeer(qint64 chatId, const std::vector<ChatMemberInfo>& members) {
    auto& model = _state.model();
    if (model.chatTypeOf(chatId) != v1::CHAT_TYPE_PRIVATE || members.size() != 2)
        return;
    const auto me = _scope.myAccountId();
    // Picks the member who is not me: with my id 7 and rows 7 and 9 it is 9. The first row is
    // taken when my id is not known, or when both rows carry it.
    auto row = std::find_if(members.begin(), members.end(), [&](const auto& m) { return !me || m.accountId != *me; });
    if (row == members.end())
        row = members.begin();
    // Only a missing peer or one with another id is replaced.
    if (const auto* peer = model.peerOf(chatId); peer && peer->id() == row->accountId)
        return;
    const v1::Account account = peerFromMember(*row);
    model.peers[chatId] = account;
    model.changes.chat(ModelChanges::Kind::changed, chatId);
    if (auto* db = _scope.db())
        db->upsertPeer(chatId, account);
    _notifier.notify();
}

v1::Account HistoryLoader::peerFromMember(const ChatMemberInfo& row) {
    v1::Account account;
    account.set_id(row.accountId);
    account.set_username(row.username.toStdString());
    account.set_display_name(row.displayName.toStdString());
    account.set_avatar_file_id(row.avatarFileId.toStdString());
    account.set_type(row.isBot ? v1::ACCOUNT_TYPE_BOT : v1::ACCOUNT_TYPE_UNSPECIFIED);
    return account;
}

} // namespace zuno
