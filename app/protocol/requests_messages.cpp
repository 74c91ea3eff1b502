// Typed requests: messages, history and sync, the chat list and chat settings,
// drafts and chat folders, task lists, polls and locations.
#include "protocol/request_call.h"

#include <limits>

namespace zuno {

using namespace requests;

// ---- messages and their history ----

QCoro::Task<v1::MessageAccepted> ZunoConnection::sendMessage(qint64 chatId, QString clientMsgId, QString text,
                                                             std::optional<v1::Attachment> attachment,
                                                             QList<v1::Entity> entities, v1::MessageKind kind,
                                                             std::optional<qint64> replyToSeq) {
    // The client id is required and comes from the caller, so a repeated send can carry the same
    // id again. This call also passes its own limit of 5 seconds, while the other calls to
    // expect() here rely on the default.
    v1::Envelope env;
    auto& r = *env.mutable_send_message();
    r.set_chat_id(chatId);
    r.set_client_msg_id(utf8(clientMsgId));
    r.set_text(utf8(text));
    // The optional is moved from, not reset, so it still tests as engaged afterwards. Do not read
    // the attachment again further down.
    if (attachment)
        *r.mutable_attachment() = std::move(*attachment);
    append(r.mutable_entities(), entities);
    r.set_kind(kind);
    // The test is for presence, so a sequence number of 0 would be copied too. Pass nullopt for a
    // message that is not a reply.
    if (replyToSeq)
        r.set_reply_to_seq(*replyToSeq);
    using namespace std::chrono_literals;
    // A send that hangs is retried from the outbox, so it gives up early.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::message_accepted, 5s);
}

// Text and entities are not optional, so an edit that touches only the attachment still has to
// pass the text and entities it wants to send.
QCoro::Task<v1::MessageUpdated> ZunoConnection::editMessage(qint64 chatId, qint64 seq, QString text,
                                                            QList<v1::Entity> entities,
                                                            std::optional<v1::Attachment> attachment,
                                                            bool removeAttachment) {
    v1::Envelope env;
    auto& r = *env.mutable_edit_message();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_text(utf8(text));
    append(r.mutable_entities(), entities);
    if (attachment)
        *r.mutable_attachment() = std::move(*attachment);
    // The field is set only for true. With no attachment and false, the request mentions the
    // attachment in neither way, which keeps "no change asked" distinct from replacing or removing
    // it.
    if (removeAttachment)
        r.set_remove_attachment(true);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::message_updated);
}

QCoro::Task<> ZunoConnection::deleteMessage(qint64 chatId, qint64 seq) {
    v1::Envelope env;
    auto& r = *env.mutable_delete_message();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::pinMessage(qint64 chatId, qint64 seq) {
    v1::Envelope env;
    auto& r = *env.mutable_pin_message();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    co_await send(*this, std::move(env));
}

// Takes no sequence number, in contrast to pinMessage: the chat alone identifies what to unpin.
QCoro::Task<> ZunoConnection::unpinMessage(qint64 chatId) {
    v1::Envelope env;
    env.mutable_unpin_message()->set_chat_id(chatId);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::setReaction(qint64 chatId, qint64 seq, QString emoji) {
    v1::Envelope env;
    auto& r = *env.mutable_set_reaction();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_emoji(utf8(emoji));
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::sendTyping(qint64 chatId) {
    v1::Envelope env;
    env.mutable_typing()->set_chat_id(chatId);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData) {
    v1::Envelope env;
    auto& r = *env.mutable_callback_query();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_callback_data(utf8(callbackData));
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::reportMessage(qint64 chatId, qint64 seq, QString reason) {
    v1::Envelope env;
    auto& r = *env.mutable_report_message();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_reason(utf8(reason));
    co_await send(*this, std::move(env));
}

// Forwards to the overload below with default options, so the default page size is whatever
// HistoryOptions sets for limit and is not repeated here.
QCoro::Task<v1::MessagePage> ZunoConnection::history(qint64 chatId) {
    co_return co_await history(chatId, HistoryOptions{});
}

QCoro::Task<v1::MessagePage> ZunoConnection::history(qint64 chatId, HistoryOptions options) {
    v1::Envelope env;
    auto& r = *env.mutable_get_messages();
    r.set_chat_id(chatId);
    r.set_limit(options.limit);
    // The conditions are independent and may be combined. With beforeSeq 100 and threadSeq 7 both
    // fields are set; with neither, the request is bounded by the limit and any listed sequence
    // numbers.
    if (options.beforeSeq)
        r.set_before_seq(*options.beforeSeq);
    if (options.threadSeq)
        r.set_thread_seq(*options.threadSeq);
    append(r.mutable_seqs(), options.seqs);
    // afterSeq stays unset: history pages only go backwards.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::message_page);
}

QCoro::Task<QList<v1::Message>> ZunoConnection::audioPage(qint64 chatId, std::optional<qint64> afterSeq,
                                                          std::optional<qint64> beforeSeq, qint32 limit,
                                                          std::optional<qint64> shuffleSeed) {
    // Both checks run before an envelope exists, so a rejected call sends nothing. Since this is a
    // coroutine, the exception is stored in the task and reaches the caller when the task is
    // awaited, not at the call itself.
    if (afterSeq && beforeSeq)
        throw ArgumentError(QStringLiteral("beforeSeq and afterSeq are mutually exclusive"));
    // The parameter is 64 bits wide but the request field gets 32. A seed of 2147483647 passes and
    // 2147483648 throws, as does anything below -2147483648.
    if (shuffleSeed && (*shuffleSeed < std::numeric_limits<qint32>::min()
                        || *shuffleSeed > std::numeric_limits<qint32>::max()))
        throw ArgumentError(QStringLiteral("shuffleSeed: %1 is not in the range %2..%3")
                                .arg(*shuffleSeed)
                                .arg(std::numeric_limits<qint32>::min())
                                .arg(std::numeric_limits<qint32>::max()));
    v1::Envelope env;
    auto& r = *env.mutable_get_audio_messages();
    r.set_chat_id(chatId);
    r.set_limit(limit);
    // At most one of these two branches runs, thanks to the check at the top. With neither bound
    // given, the page is requested without a position.
    if (beforeSeq)
        r.set_before_seq(*beforeSeq);
    if (afterSeq)
        r.set_after_seq(*afterSeq);
    // The cast loses nothing, because values outside the qint32 range were rejected above. Without
    // that check a large seed would silently turn into a different one.
    if (shuffleSeed)
        r.set_shuffle_seed(qint32(*shuffleSeed));
    // Uses require() with an explicit presence test and error text, since the method returns the
    // messages rather than the reply type itself. The page is kept in a local so that it is still
    // alive when the list is built.
    const v1::AudioMessagePage page =
        co_await require(*this, std::move(env), &v1::Envelope::has_audio_message_page,
                         &v1::Envelope::audio_message_page, QStringLiteral("Expected audio_message_page"));
    // Only the messages are handed on, as a QList. A caller that needs something else from the
    // page reply has to have the return type changed.
    co_return toList(page.messages());
}

// The position is neither stored nor advanced here. The caller has to remember the last update it
// has handled and pass it in the next time.
QCoro::Task<v1::UpdateBatch> ZunoConnection::sync(qint64 lastUpdateId) {
    v1::Envelope env;
    env.mutable_sync()->set_last_update_id(lastUpdateId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::update_batch);
}

// Both marks travel in one request and are forwarded unchanged. They have the same type, so take
// care with the order: delivered first, read second.
QCoro::Task<v1::UpdateReadStateAck> ZunoConnection::updateReadState(qint64 chatId, qint64 deliveredSeq,
                                                                    qint64 readSeq) {
    v1::Envelope env;
    auto& r = *env.mutable_update_read_state();
    r.set_chat_id(chatId);
    r.set_delivered_seq(deliveredSeq);
    r.set_read_seq(readSeq);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::update_read_state_ack);
}

// ---- chat list, chat settings, drafts and folders ----

QCoro::Task<v1::ChatList> ZunoConnection::listChats() {
    v1::Envelope env;
    // The result is unused on purpose: this request has no fields to fill, and the call alone
    // marks it present. Removing the line would send an envelope that asks for nothing.
    env.mutable_list_chats();
    co_return co_await expect(*this, std::move(env), &v1::Envelope::chat_list);
}

QCoro::Task<v1::PrivateChatInfo> ZunoConnection::openPrivateChat(QString peerUsername) {
    v1::Envelope env;
    env.mutable_get_or_create_private_chat()->set_peer_username(utf8(peerUsername));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::private_chat_info);
}

QCoro::Task<qint64> ZunoConnection::getOrCreateFavorites() {
    v1::Envelope env;
    env.mutable_get_or_create_favorites();
    // The reply is held in a local because only its chat id is returned. Callers can pass that id
    // to the methods that take a chatId.
    const v1::FavoritesChat chat = co_await expect(*this, std::move(env), &v1::Envelope::favorites_chat);
    co_return chat.chat_id();
}

// Takes a point in time, not a length, whereas setChatAutoDelete takes a number of seconds. No
// value gets special treatment here, 0 included.
QCoro::Task<> ZunoConnection::setChatMute(qint64 chatId, qint64 mutedUntilUnix) {
    v1::Envelope env;
    auto& r = *env.mutable_set_chat_mute();
    r.set_chat_id(chatId);
    r.set_muted_until_unix(mutedUntilUnix);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::setChatAutoDelete(qint64 chatId, quint32 seconds) {
    v1::Envelope env;
    auto& r = *env.mutable_set_chat_auto_delete();
    r.set_chat_id(chatId);
    r.set_seconds(seconds);
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::ComposerDraftResult> ZunoConnection::getComposerDraft(qint64 chatId) {
    v1::Envelope env;
    env.mutable_get_composer_draft()->set_chat_id(chatId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::composer_draft_result);
}

// The expected version is passed along without being compared to anything here, so the caller has
// to keep track of it between calls. The reply has the same type as that of getComposerDraft.
QCoro::Task<v1::ComposerDraftResult> ZunoConnection::setComposerDraft(qint64 chatId, qint64 expectedVersion,
                                                                      std::optional<v1::ComposerDraft> draft) {
    v1::Envelope env;
    auto& r = *env.mutable_set_composer_draft();
    r.set_chat_id(chatId);
    r.set_expected_version(expectedVersion);
    // Exactly one of the two is set: the new content, or the removal flag. So nullopt asks for the
    // draft to be removed and does not mean "leave as is", unlike the optionals in updateTask.
    if (draft)
        *r.mutable_content() = std::move(*draft);
    else
        r.set_remove(true);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::composer_draft_result);
}

QCoro::Task<v1::ChatTabsResult> ZunoConnection::getChatTabs() {
    v1::Envelope env;
    env.mutable_get_chat_tabs();
    co_return co_await expect(*this, std::move(env), &v1::Envelope::chat_tabs_result);
}

// Follows the version scheme of setComposerDraft, but there is no removal flag: an empty list
// simply adds no tabs to the request.
QCoro::Task<v1::ChatTabsResult> ZunoConnection::setChatTabs(qint64 expectedVersion, QList<v1::ChatTab> tabs) {
    v1::Envelope env;
    auto& r = *env.mutable_set_chat_tabs();
    r.set_expected_version(expectedVersion);
    append(r.mutable_tabs(), tabs);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::chat_tabs_result);
}

// ---- task lists, polls and locations ----

QCoro::Task<v1::TaskListSnapshot> ZunoConnection::createTaskList(qint64 chatId, QString title, QList<QString> tasks) {
    v1::Envelope env;
    auto& r = *env.mutable_create_task_list();
    r.set_chat_id(chatId);
    r.set_title(utf8(title));
    append(r.mutable_tasks(), tasks);
    // The id is made anew on each call and not returned separately, so calling this again after a
    // failure sends a different id. sendMessage differs in letting the caller choose it.
    r.set_client_msg_id(freshUuid());
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

// A task list is addressed by its chat and sequence number together. The methods below use the
// same pair, with a task id added where a single task is meant.
QCoro::Task<v1::TaskListSnapshot> ZunoConnection::getTaskList(qint64 chatId, qint64 seq) {
    v1::Envelope env;
    auto& r = *env.mutable_get_task_list();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

QCoro::Task<v1::TaskListSnapshot> ZunoConnection::addTask(qint64 chatId, qint64 seq, QString text,
                                                          qint64 assigneeId, qint64 dueAtUnix, QString note,
                                                          qint32 priority) {
    v1::Envelope env;
    auto& r = *env.mutable_add_task();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_text(utf8(text));
    // Zero and negative values stand for "no assignee" and leave the field unset, so 0 is skipped
    // and 42 is set. The due time below follows the same rule.
    if (assigneeId > 0)
        r.set_assignee_id(assigneeId);
    if (dueAtUnix > 0)
        r.set_due_at_unix(dueAtUnix);
    r.set_note(utf8(note));
    r.set_priority(priority);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

// Omitted optionals stay out of the request, so with only priority given as 2, the assignee, due
// time, textNew and note are not mentioned. The base version is always sent and is not checked
// here.
QCoro::Task<v1::TaskListSnapshot> ZunoConnection::updateTask(qint64 chatId, qint64 seq, qint64 taskId, QString text,
                                                             qint32 baseVersion, std::optional<qint64> assigneeId,
                                                             std::optional<qint64> dueAtUnix,
                                                             std::optional<QString> textNew,
                                                             std::optional<QString> note,
                                                             std::optional<qint32> priority) {
    v1::Envelope env;
    auto& r = *env.mutable_update_task();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_task_id(taskId);
    // Set on each call, unlike textNew further down, which fills a separate field and only when
    // given. The two parameters are not interchangeable.
    r.set_text(utf8(text));
    r.set_base_version(baseVersion);
    // Zero is forwarded here, because only presence is tested. addTask, in contrast, drops it, so
    // the same 0 leads to different requests in the two methods.
    if (assigneeId)
        r.set_assignee_id(*assigneeId);
    if (dueAtUnix)
        r.set_due_at_unix(*dueAtUnix);
    if (textNew)
        r.set_text_new(utf8(*textNew));
    if (note)
        r.set_note(utf8(*note));
    if (priority)
        r.set_priority(*priority);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

QCoro::Task<v1::TaskListSnapshot> ZunoConnection::setTaskStatus(qint64 chatId, qint64 seq, qint64 taskId,
                                                                v1::TaskStatus status, qint32 baseVersion) {
    // Reuses the request of updateTask but fills only the status and the identifying fields. Text,
    // assignee and the rest stay unset, so a status change does not carry stale copies of them.
    v1::Envelope env;
    auto& r = *env.mutable_update_task();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_task_id(taskId);
    r.set_status(status);
    r.set_base_version(baseVersion);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

// Goes through a request of its own rather than the update used by setTaskStatus. The flag works
// in both directions, as false is sent too.
QCoro::Task<v1::TaskListSnapshot> ZunoConnection::setTaskDone(qint64 chatId, qint64 seq, qint64 taskId, bool done,
                                                              qint32 baseVersion) {
    v1::Envelope env;
    auto& r = *env.mutable_set_task_done();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_task_id(taskId);
    r.set_done(done);
    r.set_base_version(baseVersion);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

QCoro::Task<v1::TaskListSnapshot> ZunoConnection::deleteTask(qint64 chatId, qint64 seq, qint64 taskId,
                                                             qint32 baseVersion) {
    v1::Envelope env;
    auto& r = *env.mutable_delete_task();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_task_id(taskId);
    r.set_base_version(baseVersion);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

// Takes no base version, unlike the methods that change a single task. Passing false sends the
// opposite request through the same method.
QCoro::Task<v1::TaskListSnapshot> ZunoConnection::closeTaskList(qint64 chatId, qint64 seq, bool closed) {
    v1::Envelope env;
    auto& r = *env.mutable_close_task_list();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_closed(closed);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_list_event);
}

QCoro::Task<v1::TaskHistory> ZunoConnection::getTaskHistory(qint64 chatId, qint64 seq, qint64 taskId) {
    v1::Envelope env;
    auto& r = *env.mutable_get_task_history();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_task_id(taskId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::task_history);
}

// Combinations of the flags are not checked here; each one is copied as given. The duration is the
// only conditional field, and nullopt leaves it out.
QCoro::Task<v1::PollResults> ZunoConnection::createPoll(qint64 chatId, QString question, QList<QString> options,
                                                        bool anonymous, QList<qint32> correctIdx,
                                                        std::optional<qint32> durationSeconds, bool multiple,
                                                        bool quiz, bool suggestOptions) {
    v1::Envelope env;
    auto& r = *env.mutable_create_poll();
    r.set_chat_id(chatId);
    r.set_question(utf8(question));
    append(r.mutable_options(), options);
    r.set_anonymous(anonymous);
    // Added regardless of the quiz flag, so callers creating an ordinary poll should pass an empty
    // list, which adds nothing.
    append(r.mutable_correct_idx(), correctIdx);
    if (durationSeconds)
        r.set_duration_seconds(*durationSeconds);
    r.set_multiple(multiple);
    r.set_quiz(quiz);
    r.set_suggest_options(suggestOptions);
    r.set_client_msg_id(freshUuid());
    co_return co_await expect(*this, std::move(env), &v1::Envelope::poll_results_event);
}

// One call names one option, even when the poll was created with multiple set. The reply is the
// same PollResults type that createPoll and getPoll return.
QCoro::Task<v1::PollResults> ZunoConnection::pollVote(qint64 chatId, qint64 seq, qint32 optionIdx) {
    v1::Envelope env;
    auto& r = *env.mutable_poll_vote();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_option_idx(optionIdx);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::poll_results_event);
}

QCoro::Task<v1::PollResults> ZunoConnection::pollAddOption(qint64 chatId, qint64 seq, QString text) {
    v1::Envelope env;
    auto& r = *env.mutable_poll_add_option();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    r.set_text(utf8(text));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::poll_results_event);
}

QCoro::Task<v1::PollResults> ZunoConnection::getPoll(qint64 chatId, qint64 seq) {
    v1::Envelope env;
    auto& r = *env.mutable_get_poll();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::poll_results_event);
}

QCoro::Task<v1::LocationSnapshot> ZunoConnection::sendLocation(qint64 chatId, v1::GeoPoint point) {
    v1::Envelope env;
    auto& r = *env.mutable_send_location();
    r.set_chat_id(chatId);
    *r.mutable_point() = std::move(point);
    // Generated for each call, so two calls with the same point carry two different ids.
    r.set_client_msg_id(freshUuid());
    co_return co_await expect(*this, std::move(env), &v1::Envelope::location_event);
}

// Differs from sendLocation by the duration, which is mandatory here. Later changes go through
// updateLiveLocation and stopLiveLocation, which need the sequence number of the message.
QCoro::Task<v1::LocationSnapshot> ZunoConnection::startLiveLocation(qint64 chatId, v1::GeoPoint point,
                                                                    qint32 durationSeconds) {
    v1::Envelope env;
    auto& r = *env.mutable_start_live_location();
    r.set_chat_id(chatId);
    *r.mutable_point() = std::move(point);
    r.set_duration_seconds(durationSeconds);
    r.set_client_msg_id(freshUuid());
    co_return co_await expect(*this, std::move(env), &v1::Envelope::location_event);
}

// Refers to an existing message by chat and sequence number and therefore creates no client id.
// The duration cannot be changed through this call, as it carries only the new point.
QCoro::Task<v1::LocationSnapshot> ZunoConnection::updateLiveLocation(qint64 chatId, qint64 seq, v1::GeoPoint point) {
    v1::Envelope env;
    auto& r = *env.mutable_update_live_location();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    *r.mutable_point() = std::move(point);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::location_event);
}

// Carries no final point, so a last position has to be sent with updateLiveLocation beforehand.
QCoro::Task<v1::LocationSnapshot> ZunoConnection::stopLiveLocation(qint64 chatId, qint64 seq) {
    v1::Envelope env;
    auto& r = *env.mutable_stop_live_location();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::location_event);
}

QCoro::Task<v1::LocationSnapshot> ZunoConnection::getLocation(qint64 chatId, qint64 seq) {
    v1::Envelope env;
    auto& r = *env.mutable_get_location();
    r.set_chat_id(chatId);
    r.set_seq(seq);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::location_event);
}

} // namespace zuno
