// Chats and their messages: the chat list, opening a chat, history, sending,
// the update log (sync) and read states.
#include "devserver/loopback_modules.h"
#include "devserver/loopback_post_threads.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// Caps one page both in getMessages and in threadPage, so a request for 5000 messages gets at most
// 100.
constexpr int kMaxHistoryPage = 100;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Each public method answers one request kind for the client passed in, so the object holds
// nothing about a caller except the _visible cache. Refusals leave as a thrown ServiceError rather
// than a return value.
class ChatRequests {
public:
    explicit ChatRequests(LoopbackState& state) : _s(state) {}

    v1::ChatList listChats(const Client& client) {
        v1::ChatList list;
        for (const auto* chat : _s.chats.chatsOf(client.accountId)) {
            // The item is filled from the same update that chatAdded builds, so the list and that
            // update describe a chat alike for this account.
            const v1::Update added = _s.chatAdded(*chat, client.accountId);
            auto* item = list.add_items();
            *item->mutable_chat() = added.chat();
            if (added.has_counterparty())
                *item->mutable_counterparty() = added.counterparty();
            // A pending offer is shown only to the account it is addressed to; other members get
            // the chat without it.
            if (auto offer = _s.ownerOffers.find(chat->chat.id());
                offer != _s.ownerOffers.end() && offer->second.to_account() == client.accountId)
                *item->mutable_pending_owner_offer() = offer->second;
        }
        return list;
    }

    v1::PrivateChatInfo openPrivateChat(const Client& client, const v1::GetOrCreatePrivateChatRequest& request) {
        auto* peer = _s.accounts.findByUsername(text(request.peer_username()));
        // A banned account gets the same answer as an unknown name, so the caller cannot tell the
        // two apart.
        if (!peer || peer->account.banned())
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("пользователь не найден")};
        const qint64 peerId = peer->account.id();
        // Must come before the lookup below: favorites() uses privateChat with the same id twice
        // to find the account's own chat, and a self request would run into that one.
        if (peerId == client.accountId)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нельзя открыть чат с собой")};
        v1::PrivateChatInfo info;
        auto* chat = _s.chats.privateChat(client.accountId, peerId);
        // Has to be read before chat is reassigned, because afterwards the pointer is non-null in
        // both cases.
        info.set_created(chat == nullptr);
        if (!chat) {
            chat = &_s.createChat(v1::CHAT_TYPE_PRIVATE, {client.accountId, peerId}, {});
            // Runs before the chat is copied into info, so the reply already carries the default
            // period.
            _applyDefaultAutoDelete(client.accountId, *chat);
        }
        *info.mutable_chat() = chat->chat;
        *info.mutable_peer() = peer->account;
        return info;
    }

    // The lookup passes the account as both sides of a private chat, while creation makes a chat
    // of the favorites type with a single member.
    qint64 favorites(const Client& client) {
        if (auto* chat = _s.chats.privateChat(client.accountId, client.accountId))
            return chat->chat.id();
        return _s.createChat(v1::CHAT_TYPE_FAVORITES, {client.accountId}, {}).chat.id();
    }

    // The order of the checks matters: membership first, then the resend lookup, then blocks,
    // channel rights and content. Nothing is stored until all of them have passed.
    v1::MessageAccepted sendMessage(const Client& client, const v1::SendMessageRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const QString clientMsgId = text(request.client_msg_id());

        v1::MessageAccepted accepted;
        accepted.set_client_msg_id(request.client_msg_id());
        // Without a client id there is nothing to match, so two identical sends become two
        // messages.
        if (!clientMsgId.isEmpty()) {
            // Looked up before the block and rights checks, so a client that lost the first answer
            // still gets it on retry, even if it has been blocked or lost its rights since. The
            // pair holds the chat id and the seq.
            if (const auto earlier = _s.chats.sentWith(client.accountId, clientMsgId)) {
                // A resend of the same message: the first answer again, nothing new.
                if (earlier->first != chat.chat.id())
                    throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("clientMsgId уже использован")};
                const v1::Message& first = *chat.message(earlier->second);
                accepted.set_chat_id(first.chat_id());
                accepted.set_seq(first.seq());
                *accepted.mutable_created_at() = first.created_at();
                return accepted;
            }
        }
        // Only the other member's block on the sender is tested, not the reverse, and group or
        // channel sends skip this test.
        if (chat.chat.type() == v1::CHAT_TYPE_PRIVATE)
            for (qint64 peer : chat.memberIds())
                if (peer != client.accountId && _s.social.blocks(peer, client.accountId))
                    throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("пользователь ограничил вам отправку сообщений")};
        const quint64 rights = chat.members.at(client.accountId).rights();
        // One of the three bits is enough: rights of 130 leave a non-zero result and pass, while
        // rights of 4 give 0 and are refused. Other chat types are not tested for rights here.
        if (chat.chat.type() == v1::CHAT_TYPE_CHANNEL && (rights & (1u | 2u | 128u)) == 0)
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("публиковать в канале могут только редакторы")};
        if (request.text().empty() && !request.has_attachment())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("пустое сообщение")};
        refuseOverlongText(request.text());
        // A reply seq of 0 means no reply, the same as leaving the field out; any other value must
        // name a message in this same chat.
        if (request.has_reply_to_seq() && request.reply_to_seq() != 0 && !chat.message(request.reply_to_seq()))
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("сообщение для ответа не найдено")};

        v1::Message message;
        // The sender comes from the connection, never from the request.
        message.set_sender_id(client.accountId);
        message.set_client_msg_id(request.client_msg_id());
        message.set_kind(request.kind() == v1::MESSAGE_KIND_UNSPECIFIED ? v1::MESSAGE_KIND_TEXT : request.kind());
        message.set_text(request.text());
        *message.mutable_entities() = request.entities();
        message.set_reply_to_seq(request.reply_to_seq());
        if (request.has_attachment())
            *message.mutable_attachment() = request.attachment();
        // The message is moved away here, so the answer is read from the stored record, which also
        // supplies the chat id, seq and creation time not set above.
        const v1::Message& stored = _s.store(chat, std::move(message));
        accepted.set_chat_id(stored.chat_id());
        accepted.set_seq(stored.seq());
        *accepted.mutable_created_at() = stored.created_at();
        return accepted;
    }

    // Membership is checked before any branch, so it covers threads too. A thread request wins
    // over a seq list, and a seq list wins over the before, after and newest ranges.
    v1::MessagePage getMessages(const Client& client, const v1::GetMessagesRequest& request) {
        const auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        if (request.has_thread_seq())
            return threadPage(_s, chat, request);
        v1::MessagePage page;
        page.set_last_seq(chat.chat.last_seq());
        // Listed seqs come back in the order asked, with unknown ones skipped and repeated ones
        // repeated; the limit does not apply.
        if (request.seqs_size() > 0) {
            for (qint64 seq : request.seqs())
                if (const auto* message = chat.message(seq))
                    *page.add_messages() = *message;
            return page;
        }
        // A missing, zero or negative limit becomes 0 and yields an empty page that still reports
        // last_seq, unlike threadPage, which falls back to 50.
        const int limit = std::clamp(request.limit(), 0, kMaxHistoryPage);
        const qint64 last = chat.chat.last_seq();
        qint64 from = 1;
        qint64 to = last;
        if (request.has_before_seq()) {
            // With last 250, before_seq 201 and limit 50 this gives 151 to 200. A before_seq of 1
            // makes to 0, below from, so the page is empty.
            to = std::min<qint64>(last, request.before_seq() - 1);
            from = std::max<qint64>(1, to - limit + 1);
        } else if (request.has_after_seq()) {
            // With last 250, after_seq 200 and limit 100 the range is 201 to 250, cut off at the
            // end of the chat.
            from = std::max<qint64>(1, request.after_seq() + 1);
            to = std::min<qint64>(last, from + limit - 1);
        } else {
            from = std::max<qint64>(1, last - limit + 1);
        }
        // The lookup is dereferenced unchecked, so this relies on every seq from 1 to last_seq
        // having a record. The seqs branch does check, since its numbers come from the client.
        for (qint64 seq = from; seq <= to && limit > 0; ++seq)
            *page.add_messages() = *chat.message(seq);
        return page;
    }

    // A comment thread: the messages that answer the thread's seq, or one of its comments, oldest first.
    static v1::MessagePage threadPage(const LoopbackState& state, const LoopbackChats::ChatRecord& chat,
                                      const v1::GetMessagesRequest& request) {
        // Limits of 0 or less become 50 and 300 becomes 100.
        const int limit = std::clamp(request.limit() > 0 ? request.limit() : 50, 0, kMaxHistoryPage);
        std::vector<const v1::Message*> thread;
        for (const auto& message : chat.messages)
            if ((message.reply_to_seq() == request.thread_seq() ||
                 post_threads::threadOf(state, chat, message) == request.thread_seq()) &&
                (!request.has_before_seq() || message.seq() < request.before_seq()))
                thread.push_back(&message);
        v1::MessagePage page;
        page.set_last_seq(chat.chat.last_seq());
        page.set_thread_seq(request.thread_seq());
        // Keeps the newest matches: 130 matches with limit 50 start at index 80. The size test
        // comes first because the unsigned subtraction would wrap for a shorter thread. Older
        // comments are reached by passing the lowest seq received as before_seq.
        const size_t from = thread.size() > size_t(limit) ? thread.size() - size_t(limit) : 0;
        for (size_t i = from; i < thread.size(); ++i)
            *page.add_messages() = *thread[i];
        return page;
    }

    v1::UpdateBatch sync(const Client& client, const v1::SyncRequest& request) {
        const auto& log = _s.chats.updates(client.accountId);
        const qint64 head = qint64(log.size());
        // Ids are positions in the log (1, 2, …), so the page starts at the cursor.
        const qint64 after = std::clamp<qint64>(request.last_update_id(), 0, head);
        // With 250 entries, a page size of 100 and cursor 200, indexes 200 to 249 are sent, which
        // are ids 201 to 250; the next cursor is 250 and nothing more remains.
        const qint64 end = std::min(head, after + _s.syncPageSize);
        v1::UpdateBatch batch;
        for (qint64 i = after; i < end; ++i)
            *batch.add_updates() = log[size_t(i)];
        // An empty page names the head of the log, also when the client's cursor is past it.
        batch.set_next_cursor(end > after ? end : head);
        batch.set_has_more(end < head);

        // Presence is not part of the log: it is the state at the moment of the call, and the
        // account itself is not listed.
        for (qint64 id : _visibleTo(client.accountId)) {
            auto* presence = batch.add_presence();
            presence->set_account_id(id);
            presence->set_online(_s.online(id));
        }
        return batch;
    }

    v1::UpdateReadStateAck updateReadState(const Client& client, const v1::UpdateReadStateRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        // Only a change that raiseReadState reports is logged and pushed, so repeating the same
        // request sends nothing. The loop does not leave out the caller, who gets the update as
        // well.
        if (_s.chats.raiseReadState(chat, client.accountId, request.delivered_seq(), request.read_seq())) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_READ_STATE);
            update.set_chat_id(chat.chat.id());
            *update.mutable_read_state() = chat.readStates.at(client.accountId);
            for (qint64 member : chat.memberIds())
                _s.logAndPush(member, update);
        }
        v1::UpdateReadStateAck ack;
        // The answer gives the stored state, not the requested numbers, and zeros for a member
        // with no entry yet.
        const auto it = chat.readStates.find(client.accountId);
        ack.set_delivered_seq(it == chat.readStates.end() ? 0 : it->second.delivered_seq());
        ack.set_read_seq(it == chat.readStates.end() ? 0 : it->second.read_seq());
        return ack;
    }

private:
    // Everyone who shares a chat with the account. Every page of a catch-up names
    // their presence, and walking every chat for each page of a large account cost
    // more than the pages did.
    const std::set<qint64>& _visibleTo(qint64 accountId) {
        // A first lookup creates an empty entry with revision 0. References into a std::map
        // survive later insertions, so the returned set stays valid while other accounts are
        // added.
        auto& known = _visible[accountId];
        if (known.revision == _s.chats.membershipRevision())
            return known.accounts; // revision 0: nobody joined anything yet
        // Cleared before refilling, otherwise people who no longer share a chat would stay
        // visible. The set also folds someone met in several chats into one entry.
        known.accounts.clear();
        for (const auto* chat : _s.chats.chatsOf(accountId))
            for (const auto& [id, member] : chat->members)
                if (id != accountId)
                    known.accounts.insert(id);
        known.revision = _s.chats.membershipRevision();
        return known.accounts;
    }

    // A new private chat starts with the default period of the one who opened it.
    void _applyDefaultAutoDelete(qint64 opener, LoopbackChats::ChatRecord& chat) {
        // An account with no social record, or with a period of 0, leaves the new chat untouched
        // and announces no change.
        const auto* ties = _s.social.find(opener);
        if (!ties || ties->settings.auto_delete_private_after() == 0)
            return;
        // Set before chatChanged, which is handed the chat with the new period already in it.
        chat.chat.set_auto_delete_after(ties->settings.auto_delete_private_after());
        _s.chatChanged(chat);
    }

    // The revision is the membership revision the set was built at; when the two differ, the set
    // is rebuilt on the next sync.
    struct Visible {
        quint64 revision = 0;
        std::set<qint64> accounts;
    };

    // Held by reference, so the state must outlive the handlers registered in the table.
    LoopbackState& _s;
    std::map<qint64, Visible> _visible; // by account
};

} // namespace

// All handlers share one ChatRequests, which lives as long as any of them does. That sharing is
// what lets the _visible cache last from one sync page to the next.
void addChatRequests(RequestTable& table, LoopbackState& state) {
    auto requests = std::make_shared<ChatRequests>(state);
    // The right side of the assignment is evaluated first, so when the method throws, the reply's
    // field has not been created. An empty list still marks the field as present.
    table.add(Envelope::kListChats, [requests](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_chat_list() = requests->listChats(client);
    });
    table.add(Envelope::kGetOrCreatePrivateChat, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_private_chat_info() = requests->openPrivateChat(client, request.get_or_create_private_chat());
    });
    table.add(Envelope::kGetOrCreateFavorites, [requests](Client& client, const Envelope&, Envelope& reply) {
        reply.mutable_favorites_chat()->set_chat_id(requests->favorites(client));
    });
    table.add(Envelope::kSendMessage, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_message_accepted() = requests->sendMessage(client, request.send_message());
    });
    table.add(Envelope::kGetMessages, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_message_page() = requests->getMessages(client, request.get_messages());
    });
    table.add(Envelope::kSync, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_update_batch() = requests->sync(client, request.sync());
    });
    table.add(Envelope::kUpdateReadState, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_update_read_state_ack() = requests->updateReadState(client, request.update_read_state());
    });
}

} // namespace testsupport
