/*
 * Supplies the table of sample requests for ZunoConnection, one row per call variant. A row pairs
 * a coroutine that makes the call and prints its result with the expected request body, written in
 * protobuf text format, and where needed a reply to send back and the text the result should print
 * as. The print overloads turn the various result types into comparable strings, and small
 * builders supply recurring arguments. Callers reach the rows through requestRows(), which builds
 * the table on first use and then hands out the same one.
 */
#include "requests_table.h"

#include <QDateTime>

#include <google/protobuf/text_format.h>

#include <stdexcept>

using zuno::ZunoConnection;
namespace v1 = zuno::v1;

namespace requeststest {

// The base overload, which takes every generated message through its common base class. The output
// is one line with only the fields that are present, so a row can state a result as id: 5
// username: "anna2". Fields appear in schema order, whatever order the reply text used. Text
// outside ASCII would come out as octal escapes, and the rows that spell out a result keep to
// ASCII there.
std::string print(const google::protobuf::Message& message) { return message.ShortDebugString(); }
// Covers the calls that return a bare number instead of a message. The getOrCreateFavorites row
// uses it: the reply chat_id: 42 is unwrapped by the client and printed as "42", and the row gives
// "0" as its emptyResult, the value of an id that is absent.
std::string print(qint64 value) { return std::to_string(value); }
// Keeps an absent preview apart from a present but empty one: the first prints "none", the second
// prints "{}". The two activeConference rows depend on this. An active_conference reply without a
// preview is a valid answer, so both rows give "none" as their emptyResult and not an error text.
std::string print(const std::optional<v1::ConferencePreview>& preview) {
    // The inner call picks the Message overload and does not recurse: converting a
    // ConferencePreview to its base class is a standard conversion, which overload resolution
    // prefers to building a new optional from it. A preview with title, occupied and capacity thus
    // prints as {title: "Standup" occupied: 3 capacity: 8}, the same braces that list results put
    // around their elements.
    return preview ? "{" + print(*preview) + "}" : "none";
}
// AccountSearch is a struct of the client and not a protobuf message, so its two parts are put
// together here by hand. Both labels are always printed, also for an empty list and a false flag,
// which is why the empty form reads accounts=[] queryTooShort=false. A new member of the struct
// stays untested until it is added to this line and to the expected texts of the searchAccounts
// rows.
std::string print(const ZunoConnection::AccountSearch& search) {
    // The inner print handles the list: two accounts with ids 5 and 6 become [{id: 5}{id: 6}],
    // with nothing between the elements. The flag is spelled out as a word, because appending a
    // bool to a std::string would add a character with the value 0 or 1. The inner parentheses are
    // needed as well, since ?: binds more weakly than +.
    return "accounts=" + print(search.accounts) + " queryTooShort=" + (search.queryTooShort ? "true" : "false");
}

namespace {

// Short on purpose, as it wraps nearly every text argument in the table. The literals are read as
// UTF-8, so Cyrillic and emoji reach the client intact. It yields an empty but present string for
// "", which is not the same argument as std::nullopt: updateGroup with s("") writes
// avatar_file_id: "", and with std::nullopt it writes no such field. Reading stops at the first
// zero byte, so binary values are passed as a QByteArray with an explicit size, as in the
// verifiedMedia row.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// Formatting sample for the message rows. It has to stay in step with the text entities { type:
// "bold" offset: 0 length: 3 } that those rows spell out; a change here without one there makes
// sendMessage and editMessage fail. The expected text is written out separately so that the
// client's copying of the entity is compared with something independent of this builder.
v1::Entity bold() {
    v1::Entity e;
    e.set_type("bold");
    // Looks redundant, but the fields track presence: without this call the entity would go out
    // with no offset at all and would no longer match the offset: 0 in the expected request. The
    // zero also checks that the client does not drop default values while it copies an entity.
    e.set_offset(0);
    e.set_length(3);
    return e;
}

// Attachment sample shared by the rows for sending, editing, scheduling and suggesting. Only two
// fields are set, so the expected text is exactly attachment { file_id: "f1" mime: "image/png" },
// and any further field the client filled in by itself would show up as a difference. The sibling
// rows that pass std::nullopt, or leave the argument out, check the opposite: no attachment field
// is written.
v1::Attachment photo() {
    v1::Attachment a;
    a.set_file_id("f1");
    // The mime type is plain data here. It does not decide the kind of the message: the
    // sendMessage row combines this image with MESSAGE_KIND_TEXT, and the request is expected to
    // carry both as they were given.
    a.set_mime("image/png");
    return a;
}

// Shared by sendLocation, startLiveLocation and updateLiveLocation, which nest the point in three
// different requests. They all expect point { latitude: 55.75 longitude: 37.5 }. The two
// coordinates differ, so swapping latitude and longitude anywhere on the way would be noticed.
v1::GeoPoint point() {
    v1::GeoPoint p;
    // Both coordinates are sums of powers of two, 55.75 = 32 + 16 + 4 + 2 + 1 + 0.5 + 0.25 and
    // 37.5 = 32 + 4 + 1 + 0.5. The value read from the decimal text is therefore the same double
    // as the one set here, and the comparison needs no tolerance. A coordinate such as 55.7 would
    // have no exact binary form.
    p.set_latitude(55.75);
    p.set_longitude(37.5);
    return p;
}

// Builds a message argument from text format, for calls that take a whole message: a draft, a chat
// tab, a video policy, device info, notification settings. It keeps the argument in the same
// notation as the expected request, so the two can be compared by eye. Fields written with a
// default value count as set: parsed from "chat_id: 7 muted: false", a rule carries muted, and the
// setChatNotifyRule row expects it inside rule { }. The message type has to be named at the call,
// since it appears only in the return type.
template <typename M>
M parsed(const char* text) {
    M m;
    // The parser returns false on a syntax error, an unknown field name or a value of the wrong
    // type. Going on would send a partly filled message, and the row would then fail with a
    // confusing difference in the request. The exception names the offending text instead. As
    // parsed() is called among the arguments inside the CALL lambdas, a bad sample surfaces when
    // its row is run and not while the table is being built, so it spoils that row alone.
    if (!google::protobuf::TextFormat::ParseFromString(text, &m))
        throw std::logic_error(std::string("bad sample: ") + text);
    return m;
}

// 2026-03-01 10:00:00.250 UTC
QDateTime sampleMoment() { return QDateTime::fromMSecsSinceEpoch(1772359200250LL, Qt::UTC); }
// "<moment>" in a request text stands for the sample moment as a Timestamp.
std::string withMoment(std::string text) {
    // The angle brackets make the marker invalid as text format. If a text with a moment were used
    // without going through withMoment, it would fail to parse instead of passing as some other
    // value.
    const std::string token = "<moment>";
    // The replacement is the sample moment split the way Timestamp stores it: 1772359200250 ms is
    // 1772359200 whole seconds plus 250 ms, and 250 ms is 250000000 ns. The fraction is there to
    // catch a client that cuts to whole seconds. Only the first marker is replaced, and each text
    // passed in has exactly one. A text without a marker makes find return npos, and replace then
    // throws std::out_of_range, which would stop the table from being built. No colon is needed
    // before the braces, as the field is a message.
    return text.replace(text.find(token), token.size(), "{ seconds: 1772359200 nanos: 250000000 }");
}

// The call is its own statement: GCC 12 cannot keep string literals of an
// expression that also holds a co_await in the coroutine frame.
#define CALL(...)                                                  \
    [](ZunoConnection& c) -> QCoro::Task<std::string> {            \
        auto task = c.__VA_ARGS__;                                 \
        co_return print(co_await std::move(task));                 \
    }
// For calls whose task yields no value: success is reported as an empty string, and a failure
// still gets out as the exception thrown by the co_await. The macro is variadic because the
// preprocessor splits arguments at commas inside braces, as in {.autoSessionDays = 0}. The lambda
// must stay without captures: a coroutine does not keep its lambda object alive, so captured
// values could be gone after the first suspension. The arguments are evaluated afresh on each run,
// and the connection must outlive the returned task.
#define CALL_NOTHING(...)                                          \
    [](ZunoConnection& c) -> QCoro::Task<std::string> {            \
        auto task = c.__VA_ARGS__;                                 \
        co_await std::move(task);                                  \
        co_return std::string();                                   \
    }

// The fields are designated initializers, so each row has to name them in the order in which
// RequestRow declares them, and whatever it omits keeps its default. Several rows for one method
// mark its branches. requestUpload shows this best: an empty operation id sends neither
// verified_blob nor operation_id; "op-1" with the public flag false sends verified_blob: true;
// with the flag true it sends verified_blob: false and public_plaintext: true. When a method gains
// a branch, add a row with a suffix to its name.
std::vector<RequestRow> buildRows() {
    using B = v1::Envelope;
    // Zero and empty arguments are not treated alike, and the texts record which rule holds.
    // addTask leaves out an assignee of 0, while updateTask writes assignee_id: 0; createGroup
    // drops an empty client id, while login writes an empty nickname. The request body can also
    // differ from the method's name: setTaskStatus sends an update_task, and mediaUploadStatus
    // sends complete_media_upload when its flag is true. Where the client makes up an id itself,
    // the text holds "<uuid>" and uuidField names that field, since the value changes from run to
    // run.
    return {
        // ---- messages and their history ----
        {.name = "sendMessage",
         .call = CALL(sendMessage(7, s("c-1"), s("привет"), photo(), {bold()}, v1::MESSAGE_KIND_TEXT, 3)),
         .request = B::kSendMessage,
         .requestText = R"(chat_id: 7 client_msg_id: "c-1" text: "привет" attachment { file_id: "f1" mime: "image/png" }
                           entities { type: "bold" offset: 0 length: 3 } kind: MESSAGE_KIND_TEXT reply_to_seq: 3)",
         .reply = B::kMessageAccepted, .replyText = R"(client_msg_id: "c-1" chat_id: 7 seq: 12)"},
        {.name = "sendMessage_plain",
         .call = CALL(sendMessage(7, s("c-2"), s(""), std::nullopt, {}, v1::MESSAGE_KIND_UNSPECIFIED)),
         .request = B::kSendMessage,
         .requestText = R"(chat_id: 7 client_msg_id: "c-2" text: "" kind: MESSAGE_KIND_UNSPECIFIED)"},
        {.name = "editMessage",
         .call = CALL(editMessage(7, 9, s("правка"), {bold()}, photo(), true)),
         .request = B::kEditMessage,
         .requestText = R"(chat_id: 7 seq: 9 text: "правка" entities { type: "bold" offset: 0 length: 3 }
                           attachment { file_id: "f1" mime: "image/png" } remove_attachment: true)",
         .reply = B::kMessageUpdated, .replyText = "message { chat_id: 7 seq: 9 }"},
        {.name = "editMessage_defaults",
         .call = CALL(editMessage(7, 9, s("x"), {})),
         .request = B::kEditMessage, .requestText = R"(chat_id: 7 seq: 9 text: "x")"},
        {.name = "deleteMessage", .call = CALL_NOTHING(deleteMessage(7, 9)),
         .request = B::kDeleteMessage, .requestText = "chat_id: 7 seq: 9"},
        {.name = "pinMessage", .call = CALL_NOTHING(pinMessage(7, 9)),
         .request = B::kPinMessage, .requestText = "chat_id: 7 seq: 9"},
        {.name = "unpinMessage", .call = CALL_NOTHING(unpinMessage(7)),
         .request = B::kUnpinMessage, .requestText = "chat_id: 7"},
        {.name = "setReaction", .call = CALL_NOTHING(setReaction(7, 9, s("👍"))),
         .request = B::kSetReaction, .requestText = R"(chat_id: 7 seq: 9 emoji: "👍")"},
        {.name = "sendTyping", .call = CALL_NOTHING(sendTyping(7)),
         .request = B::kTyping, .requestText = "chat_id: 7"},
        {.name = "sendCallbackQuery", .call = CALL_NOTHING(sendCallbackQuery(7, 9, s("btn:1"))),
         .request = B::kCallbackQuery, .requestText = R"(chat_id: 7 seq: 9 callback_data: "btn:1")"},
        {.name = "reportMessage", .call = CALL_NOTHING(reportMessage(7, 9, s("spam"))),
         .request = B::kReportMessage, .requestText = R"(chat_id: 7 seq: 9 reason: "spam")"},
        {.name = "history_defaults", .call = CALL(history(7)),
         .request = B::kGetMessages, .requestText = "chat_id: 7 limit: 50",
         .reply = B::kMessagePage, .replyText = "messages { seq: 4 } last_seq: 4"},
        {.name = "history_options",
         .call = CALL(history(7, {.beforeSeq = 0, .limit = 20, .seqs = {5, 3}, .threadSeq = 2})),
         .request = B::kGetMessages,
         .requestText = "chat_id: 7 limit: 20 before_seq: 0 seqs: 5 seqs: 3 thread_seq: 2"},
        {.name = "audioPage",
         .call = CALL(audioPage(7, 0, std::nullopt, 30, -5)),
         .request = B::kGetAudioMessages, .requestText = "chat_id: 7 after_seq: 0 limit: 30 shuffle_seed: -5",
         .reply = B::kAudioMessagePage, .replyText = "messages { seq: 4 } messages { seq: 6 }",
         .result = "[{seq: 4}{seq: 6}]", .missingError = "Expected audio_message_page"},
        {.name = "audioPage_before",
         .call = CALL(audioPage(7, std::nullopt, 40, 30)),
         .request = B::kGetAudioMessages, .requestText = "chat_id: 7 before_seq: 40 limit: 30",
         .reply = B::kAudioMessagePage, .replyText = "", .result = "[]",
         .missingError = "Expected audio_message_page"},
        {.name = "audioPage_seedAtLimit",
         .call = CALL(audioPage(7, std::nullopt, std::nullopt, 10, 2147483647)),
         .request = B::kGetAudioMessages, .requestText = "chat_id: 7 limit: 10 shuffle_seed: 2147483647",
         .missingError = "Expected audio_message_page"},
        {.name = "sync", .call = CALL(sync(0)), .request = B::kSync, .requestText = "last_update_id: 0",
         .reply = B::kUpdateBatch, .replyText = "next_cursor: 8 has_more: true"},
        {.name = "updateReadState", .call = CALL(updateReadState(7, 5, 4)),
         .request = B::kUpdateReadState, .requestText = "chat_id: 7 delivered_seq: 5 read_seq: 4",
         .reply = B::kUpdateReadStateAck, .replyText = "delivered_seq: 5 read_seq: 4"},

        // ---- chat list, chat settings, drafts and folders ----
        {.name = "listChats", .call = CALL(listChats()), .request = B::kListChats, .requestText = "",
         .reply = B::kChatList, .replyText = "items { chat { id: 7 } }"},
        {.name = "openPrivateChat", .call = CALL(openPrivateChat(s("анна"))),
         .request = B::kGetOrCreatePrivateChat, .requestText = R"(peer_username: "анна")",
         .reply = B::kPrivateChatInfo, .replyText = "chat { id: 7 } created: true"},
        {.name = "getOrCreateFavorites", .call = CALL(getOrCreateFavorites()),
         .request = B::kGetOrCreateFavorites, .requestText = "",
         .reply = B::kFavoritesChat, .replyText = "chat_id: 42", .result = "42", .emptyResult = "0"},
        {.name = "setChatMute", .call = CALL_NOTHING(setChatMute(7, -1)),
         .request = B::kSetChatMute, .requestText = "chat_id: 7 muted_until_unix: -1"},
        {.name = "setChatAutoDelete", .call = CALL_NOTHING(setChatAutoDelete(7, 0)),
         .request = B::kSetChatAutoDelete, .requestText = "chat_id: 7 seconds: 0"},
        {.name = "getComposerDraft", .call = CALL(getComposerDraft(7)),
         .request = B::kGetComposerDraft, .requestText = "chat_id: 7",
         .reply = B::kComposerDraftResult, .replyText = R"(chat_id: 7 version: 3 content { text: "x" })"},
        {.name = "setComposerDraft",
         .call = CALL(setComposerDraft(7, 3, parsed<v1::ComposerDraft>(R"(text: "черновик" reply_to_seq: 2)"))),
         .request = B::kSetComposerDraft,
         .requestText = R"(chat_id: 7 expected_version: 3 content { text: "черновик" reply_to_seq: 2 })",
         .reply = B::kComposerDraftResult, .replyText = "chat_id: 7 version: 4"},
        {.name = "setComposerDraft_remove", .call = CALL(setComposerDraft(7, 0, std::nullopt)),
         .request = B::kSetComposerDraft, .requestText = "chat_id: 7 expected_version: 0 remove: true"},
        {.name = "getChatTabs", .call = CALL(getChatTabs()), .request = B::kGetChatTabs, .requestText = "",
         .reply = B::kChatTabsResult, .replyText = R"(version: 2 tabs { id: "t1" })"},
        {.name = "setChatTabs",
         .call = CALL(setChatTabs(2, {parsed<v1::ChatTab>(R"(id: "b" chat_ids: 7)"), parsed<v1::ChatTab>(R"(id: "a")")})),
         .request = B::kSetChatTabs,
         .requestText = R"(expected_version: 2 tabs { id: "b" chat_ids: 7 } tabs { id: "a" })",
         .reply = B::kChatTabsResult, .replyText = "version: 3 conflict: false"},

        // ---- task lists, polls and locations ----
        {.name = "createTaskList", .call = CALL(createTaskList(7, s("Дела"), {s("b"), s("a")})),
         .request = B::kCreateTaskList,
         .requestText = R"(chat_id: 7 title: "Дела" tasks: "b" tasks: "a" client_msg_id: "<uuid>")",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11", .uuidField = "client_msg_id"},
        {.name = "getTaskList", .call = CALL(getTaskList(7, 11)),
         .request = B::kGetTaskList, .requestText = "chat_id: 7 seq: 11",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11"},
        {.name = "addTask", .call = CALL(addTask(7, 11, s("t"), 5, 1700000000, s("n"), 2)),
         .request = B::kAddTask,
         .requestText = R"(chat_id: 7 seq: 11 text: "t" assignee_id: 5 due_at_unix: 1700000000 note: "n" priority: 2)",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11"},
        {.name = "addTask_noAssigneeNoDue", .call = CALL(addTask(7, 11, s(""), 0, 0, s(""), 0)),
         .request = B::kAddTask, .requestText = R"(chat_id: 7 seq: 11 text: "" note: "" priority: 0)"},
        {.name = "updateTask",
         .call = CALL(updateTask(7, 11, 3, s("old"), 4, 0, 0, s("new"), s(""), 1)),
         .request = B::kUpdateTask,
         .requestText = R"(chat_id: 7 seq: 11 task_id: 3 text: "old" base_version: 4 assignee_id: 0
                           due_at_unix: 0 text_new: "new" note: "" priority: 1)",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11"},
        {.name = "updateTask_required", .call = CALL(updateTask(7, 11, 3, s("old"), 4)),
         .request = B::kUpdateTask, .requestText = R"(chat_id: 7 seq: 11 task_id: 3 text: "old" base_version: 4)"},
        {.name = "setTaskStatus", .call = CALL(setTaskStatus(7, 11, 3, v1::TASK_STATUS_IN_PROGRESS, 4)),
         .request = B::kUpdateTask, .requestText = "chat_id: 7 seq: 11 task_id: 3 status: 2 base_version: 4",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11"},
        {.name = "setTaskDone", .call = CALL(setTaskDone(7, 11, 3, false, 4)),
         .request = B::kSetTaskDone, .requestText = "chat_id: 7 seq: 11 task_id: 3 done: false base_version: 4",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11"},
        {.name = "deleteTask", .call = CALL(deleteTask(7, 11, 3, 4)),
         .request = B::kDeleteTask, .requestText = "chat_id: 7 seq: 11 task_id: 3 base_version: 4",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11"},
        {.name = "closeTaskList", .call = CALL(closeTaskList(7, 11, true)),
         .request = B::kCloseTaskList, .requestText = "chat_id: 7 seq: 11 closed: true",
         .reply = B::kTaskListEvent, .replyText = "chat_id: 7 seq: 11 closed: true"},
        {.name = "getTaskHistory", .call = CALL(getTaskHistory(7, 11, 3)),
         .request = B::kGetTaskHistory, .requestText = "chat_id: 7 seq: 11 task_id: 3",
         .reply = B::kTaskHistory, .replyText = "chat_id: 7 seq: 11 task_id: 3"},
        {.name = "createPoll",
         .call = CALL(createPoll(7, s("Куда?"), {s("b"), s("a")}, true, {1, 0}, 600, false, true, false)),
         .request = B::kCreatePoll,
         .requestText = R"(chat_id: 7 question: "Куда?" options: "b" options: "a" anonymous: true correct_idx: 1
                           correct_idx: 0 duration_seconds: 600 multiple: false quiz: true suggest_options: false
                           client_msg_id: "<uuid>")",
         .reply = B::kPollResultsEvent, .replyText = "chat_id: 7 seq: 12 poll_id: 5", .uuidField = "client_msg_id"},
        {.name = "createPoll_noDuration",
         .call = CALL(createPoll(7, s("q"), {}, false, {}, std::nullopt, true, false, true)),
         .request = B::kCreatePoll,
         .requestText = R"(chat_id: 7 question: "q" anonymous: false multiple: true quiz: false suggest_options: true
                           client_msg_id: "<uuid>")",
         .uuidField = "client_msg_id"},
        {.name = "pollVote", .call = CALL(pollVote(7, 12, 0)),
         .request = B::kPollVote, .requestText = "chat_id: 7 seq: 12 option_idx: 0",
         .reply = B::kPollResultsEvent, .replyText = "chat_id: 7 seq: 12 total_voters: 1"},
        {.name = "pollAddOption", .call = CALL(pollAddOption(7, 12, s("c"))),
         .request = B::kPollAddOption, .requestText = R"(chat_id: 7 seq: 12 text: "c")",
         .reply = B::kPollResultsEvent, .replyText = R"(chat_id: 7 seq: 12 options: "c")"},
        {.name = "getPoll", .call = CALL(getPoll(7, 12)),
         .request = B::kGetPoll, .requestText = "chat_id: 7 seq: 12",
         .reply = B::kPollResultsEvent, .replyText = "chat_id: 7 seq: 12"},
        {.name = "sendLocation", .call = CALL(sendLocation(7, point())),
         .request = B::kSendLocation,
         .requestText = R"(chat_id: 7 point { latitude: 55.75 longitude: 37.5 } client_msg_id: "<uuid>")",
         .reply = B::kLocationEvent, .replyText = "chat_id: 7 seq: 13", .uuidField = "client_msg_id"},
        {.name = "startLiveLocation", .call = CALL(startLiveLocation(7, point(), 900)),
         .request = B::kStartLiveLocation,
         .requestText = R"(chat_id: 7 point { latitude: 55.75 longitude: 37.5 } duration_seconds: 900
                           client_msg_id: "<uuid>")",
         .reply = B::kLocationEvent, .replyText = "chat_id: 7 seq: 13 live: true", .uuidField = "client_msg_id"},
        {.name = "updateLiveLocation", .call = CALL(updateLiveLocation(7, 13, point())),
         .request = B::kUpdateLiveLocation,
         .requestText = "chat_id: 7 seq: 13 point { latitude: 55.75 longitude: 37.5 }",
         .reply = B::kLocationEvent, .replyText = "chat_id: 7 seq: 13 live: true"},
        {.name = "stopLiveLocation", .call = CALL(stopLiveLocation(7, 13)),
         .request = B::kStopLiveLocation, .requestText = "chat_id: 7 seq: 13",
         .reply = B::kLocationEvent, .replyText = "chat_id: 7 seq: 13 stopped: true"},
        {.name = "getLocation", .call = CALL(getLocation(7, 13)),
         .request = B::kGetLocation, .requestText = "chat_id: 7 seq: 13",
         .reply = B::kLocationEvent, .replyText = "chat_id: 7 seq: 13"},

        // ---- groups, members, invitations and bans ----
        {.name = "chatMembers", .call = CALL(chatMembers(7)),
         .request = B::kGetChatMembers, .requestText = "chat_id: 7",
         .reply = B::kMemberList, .replyText = "members { member { account_id: 5 } }"},
        {.name = "addMember", .call = CALL(addMember(7, s("bob"))),
         .request = B::kAddMember, .requestText = R"(chat_id: 7 username: "bob")",
         .reply = B::kMemberInfo, .replyText = "member { account_id: 5 }"},
        {.name = "removeMember", .call = CALL_NOTHING(removeMember(7, 5)),
         .request = B::kRemoveMember, .requestText = "chat_id: 7 account_id: 5"},
        {.name = "createGroup", .call = CALL(createGroup(s("Группа"), {s("bob"), s("amy")}, s("g-1"))),
         .request = B::kCreateGroup,
         .requestText = R"(title: "Группа" member_usernames: "bob" member_usernames: "amy" client_msg_id: "g-1")",
         .reply = B::kGroupInfo, .replyText = "chat { id: 8 }"},
        {.name = "createGroup_emptyClientMsgId", .call = CALL(createGroup(s("G"), {}, s(""))),
         .request = B::kCreateGroup, .requestText = R"(title: "G")"},
        {.name = "updateGroup",
         .call = CALL(updateGroup(8, s(""), s("d"), false, s("T"), s("grp"), s("w"))),
         .request = B::kUpdateGroup,
         .requestText = R"(chat_id: 8 avatar_file_id: "" description: "d" join_requests_required: false title: "T"
                           username: "grp" welcome_message: "w")",
         .reply = B::kGroupInfo, .replyText = R"(chat { id: 8 title: "T" })"},
        {.name = "updateGroup_titleOnly",
         .call = CALL(updateGroup(8, std::nullopt, std::nullopt, std::nullopt, s("T"), std::nullopt, std::nullopt)),
         .request = B::kUpdateGroup, .requestText = R"(chat_id: 8 title: "T")"},
        {.name = "deleteGroup", .call = CALL_NOTHING(deleteGroup(8)),
         .request = B::kDeleteGroup, .requestText = "chat_id: 8"},
        {.name = "leaveGroup", .call = CALL_NOTHING(leaveGroup(8)),
         .request = B::kLeaveGroup, .requestText = "chat_id: 8"},
        {.name = "createInvite", .call = CALL(createInvite(8, 3600, 0)),
         .request = B::kCreateInvite, .requestText = "chat_id: 8 duration_seconds: 3600 max_uses: 0",
         .reply = B::kInviteInfo, .replyText = R"(chat_id: 8 token: "tok")"},
        {.name = "createInvite_defaults", .call = CALL(createInvite(8)),
         .request = B::kCreateInvite, .requestText = "chat_id: 8"},
        {.name = "listInvites", .call = CALL(listInvites(8)),
         .request = B::kListInvites, .requestText = "chat_id: 8",
         .reply = B::kInviteList, .replyText = R"(invites { token: "tok" })"},
        {.name = "revokeInvite", .call = CALL_NOTHING(revokeInvite(8, s("tok"))),
         .request = B::kRevokeInvite, .requestText = R"(chat_id: 8 token: "tok")"},
        {.name = "getInvitePreview", .call = CALL(getInvitePreview(s("tok"))),
         .request = B::kGetInvitePreview, .requestText = R"(token: "tok")",
         .reply = B::kInvitePreview, .replyText = R"(title: "G" member_count: 3)"},
        {.name = "joinByInvite", .call = CALL(joinByInvite(s("tok"))),
         .request = B::kJoinByInvite, .requestText = R"(token: "tok")",
         .reply = B::kGroupInfo, .replyText = "chat { id: 8 }"},
        {.name = "listJoinRequests", .call = CALL(listJoinRequests(8)),
         .request = B::kListJoinRequests, .requestText = "chat_id: 8",
         .reply = B::kJoinRequestList, .replyText = "requests { chat_id: 8 }"},
        {.name = "decideJoinRequest", .call = CALL_NOTHING(decideJoinRequest(8, 5, false)),
         .request = B::kDecideJoinRequest, .requestText = "chat_id: 8 account_id: 5 approve: false"},
        {.name = "setGroupBan", .call = CALL_NOTHING(setGroupBan(8, 5, true)),
         .request = B::kSetGroupBan, .requestText = R"(chat_id: 8 account_id: 5 banned: true reason: "")"},
        {.name = "listGroupBans", .call = CALL(listGroupBans(8)),
         .request = B::kListGroupBans, .requestText = "chat_id: 8",
         .reply = B::kGroupBanList, .replyText = R"(items { reason: "r" })"},
        {.name = "setMemberRights", .call = CALL(setMemberRights(8, 5, v1::MEMBER_ACTION_SET_MASK, 0)),
         .request = B::kSetMemberRights,
         .requestText = "chat_id: 8 account_id: 5 action: MEMBER_ACTION_SET_MASK rights_mask: 0",
         .reply = B::kMemberInfo, .replyText = "member { account_id: 5 rights: 2 }"},
        {.name = "setMemberRights_noMask", .call = CALL(setMemberRights(8, 5, v1::MEMBER_ACTION_PROMOTE)),
         .request = B::kSetMemberRights, .requestText = "chat_id: 8 account_id: 5 action: MEMBER_ACTION_PROMOTE"},
        {.name = "offerOwnership", .call = CALL_NOTHING(offerOwnership(8, 5, false)),
         .request = B::kOwnerTransferOffer, .requestText = "chat_id: 8 account_id: 5 stay_admin: false"},
        {.name = "respondOwnershipOffer", .call = CALL_NOTHING(respondOwnershipOffer(8, true)),
         .request = B::kOwnerTransferRespond, .requestText = "chat_id: 8 accept: true"},

        // ---- channels, discovery and administration ----
        {.name = "createChannel", .call = CALL(createChannel(s("Канал"), s("k-1"), s(""), true, false, s("news"))),
         .request = B::kCreateChannel,
         .requestText = R"(title: "Канал" client_msg_id: "k-1" description: "" is_public: true
                           join_requests_required: false username: "news")",
         .reply = B::kChannelInfo, .replyText = "chat { id: 9 } created: true"},
        {.name = "createChannel_noClientMsgId",
         .call = CALL(createChannel(s("K"), std::nullopt, s("d"), false, true, s(""))),
         .request = B::kCreateChannel,
         .requestText = R"(title: "K" description: "d" is_public: false join_requests_required: true username: "")"},
        {.name = "createChannel_emptyClientMsgId",
         .call = CALL(createChannel(s("K"), s(""), s("d"), false, true, s(""))),
         .request = B::kCreateChannel,
         .requestText = R"(title: "K" description: "d" is_public: false join_requests_required: true username: "")"},
        {.name = "previewChannel", .call = CALL(previewChannel(s("news"))),
         .request = B::kPreviewChannel, .requestText = R"(username: "news")",
         .reply = B::kChannelPreview, .replyText = "chat { id: 9 } joined: false"},
        {.name = "joinChannel", .call = CALL(joinChannel(s("news"))),
         .request = B::kJoinChannel, .requestText = R"(username: "news")",
         .reply = B::kJoinChannelResult, .replyText = "chat { id: 9 } requested: true"},
        {.name = "searchChannels", .call = CALL(searchChannels(s("нов"))),
         .request = B::kSearchChannels, .requestText = R"(query: "нов")",
         .reply = B::kSearchChannelsResult, .replyText = "chats { id: 9 }"},
        {.name = "setChannelMemberRole", .call = CALL(setChannelMemberRole(9, 5, v1::CHANNEL_ROLE_EDITOR)),
         .request = B::kSetChannelMemberRole, .requestText = "chat_id: 9 account_id: 5 role: CHANNEL_ROLE_EDITOR",
         .reply = B::kMemberInfo, .replyText = "member { account_id: 5 }"},
        {.name = "addChannelSubscriber", .call = CALL(addChannelSubscriber(9, s("bob"))),
         .request = B::kAddChannelSubscriber, .requestText = R"(chat_id: 9 username: "bob")",
         .reply = B::kMemberInfo, .replyText = "member { account_id: 5 }"},
        {.name = "setChannelBan", .call = CALL_NOTHING(setChannelBan(9, 5, true, s("спам"))),
         .request = B::kSetChannelBan, .requestText = R"(chat_id: 9 account_id: 5 banned: true reason: "спам")"},
        {.name = "listChannelBans", .call = CALL(listChannelBans(9)),
         .request = B::kListChannelBans, .requestText = "chat_id: 9",
         .reply = B::kChannelBanList, .replyText = R"(items { reason: "r" })"},
        {.name = "channelStats", .call = CALL(channelStats(9)),
         .request = B::kChannelStats, .requestText = "chat_id: 9",
         .reply = B::kChannelStatsEvent, .replyText = "chat_id: 9 subscribers: 100"},
        {.name = "getAdminLog", .call = CALL(getAdminLog(9)),
         .request = B::kGetAdminLog, .requestText = "chat_id: 9",
         .reply = B::kAdminLogEvent, .replyText = R"(entries { action: "ban" })"},
        {.name = "linkDiscussion", .call = CALL_NOTHING(linkDiscussion(9, 0)),
         .request = B::kLinkDiscussion, .requestText = "chat_id: 9 discussion_chat_id: 0"},

        // ---- scheduled and suggested posts ----
        {.name = "schedulePost",
         .call = CALL(schedulePost(photo(), 9, v1::MESSAGE_KIND_PHOTO, sampleMoment(), s("пост"))),
         .request = B::kSchedulePost,
         .requestText = withMoment(R"(attachment { file_id: "f1" mime: "image/png" } chat_id: 9
                                      kind: MESSAGE_KIND_PHOTO publish_at <moment> text: "пост")"),
         .reply = B::kScheduledPostInfo, .replyText = "id: 31 chat_id: 9"},
        {.name = "schedulePost_noAttachment",
         .call = CALL(schedulePost(std::nullopt, 9, v1::MESSAGE_KIND_TEXT, sampleMoment(), s("t"))),
         .request = B::kSchedulePost,
         .requestText = withMoment(R"(chat_id: 9 kind: MESSAGE_KIND_TEXT publish_at <moment> text: "t")")},
        {.name = "listScheduledPosts", .call = CALL(listScheduledPosts(9)),
         .request = B::kListScheduledPosts, .requestText = "chat_id: 9",
         .reply = B::kScheduledPostList, .replyText = "posts { id: 31 }"},
        {.name = "cancelScheduledPost", .call = CALL_NOTHING(cancelScheduledPost(9, 31)),
         .request = B::kCancelScheduledPost, .requestText = "chat_id: 9 post_id: 31"},
        {.name = "suggestPost", .call = CALL(suggestPost(std::nullopt, 9, v1::MESSAGE_KIND_TEXT, s("идея"))),
         .request = B::kSuggestPost, .requestText = R"(chat_id: 9 kind: MESSAGE_KIND_TEXT text: "идея")",
         .reply = B::kSuggestedPostInfo, .replyText = "id: 32 chat_id: 9"},
        {.name = "suggestPost_attachment", .call = CALL(suggestPost(photo(), 9, v1::MESSAGE_KIND_PHOTO, s(""))),
         .request = B::kSuggestPost,
         .requestText = R"(attachment { file_id: "f1" mime: "image/png" } chat_id: 9 kind: MESSAGE_KIND_PHOTO text: "")"},
        {.name = "listSuggestedPosts", .call = CALL(listSuggestedPosts(9)),
         .request = B::kListSuggestedPosts, .requestText = "chat_id: 9",
         .reply = B::kSuggestedPostList, .replyText = "posts { id: 32 }"},
        {.name = "decideSuggestedPost", .call = CALL_NOTHING(decideSuggestedPost(9, 32, true, s(""))),
         .request = B::kDecideSuggestedPost, .requestText = R"(chat_id: 9 post_id: 32 approve: true new_text: "")"},

        // ---- calls ----
        {.name = "callStart", .call = CALL(callStart(7, s("offer"), s("inst"))),
         .request = B::kCallStart,
         .requestText = R"(chat_id: 7 type: CALL_TYPE_AUDIO sdp_offer: "offer" installation_id: "inst")",
         .reply = B::kCallStarted, .replyText = "call { id: 70 chat_id: 7 }"},
        {.name = "callStart_selected", .call = CALL(callStart(7, s("offer"), s("inst"), QList<qint64>{6, 5})),
         .request = B::kCallStartSelected,
         .requestText = R"(chat_id: 7 type: CALL_TYPE_AUDIO sdp_offer: "offer" installation_id: "inst"
                           selected_participants { account_ids: 6 account_ids: 5 })",
         .reply = B::kCallStarted, .replyText = "call { id: 70 is_group: true }"},
        {.name = "callAccept", .call = CALL_NOTHING(callAccept(70, s("answer"), s("inst"))),
         .request = B::kCallAccept, .requestText = R"(call_id: 70 sdp_answer: "answer" installation_id: "inst")"},
        {.name = "callEnd", .call = CALL_NOTHING(callEnd(70, v1::CALL_END_REASON_DECLINED)),
         .request = B::kCallEnd, .requestText = "call_id: 70 reason: CALL_END_REASON_DECLINED"},
        {.name = "callEnd_noReason", .call = CALL_NOTHING(callEnd(70)),
         .request = B::kCallEnd, .requestText = "call_id: 70 reason: CALL_END_REASON_UNSPECIFIED"},
        {.name = "callIce", .call = CALL_NOTHING(callIce(70, s("cand"), 0)),
         .request = B::kCallIce, .requestText = R"(call_id: 70 candidate: "cand" to_id: 0)"},
        {.name = "callRenegotiate", .call = CALL_NOTHING(callRenegotiate(70, s("sdp"), true, 6)),
         .request = B::kCallRenegotiate, .requestText = R"(call_id: 70 sdp: "sdp" is_answer: true to_id: 6)"},
        {.name = "callMediaState",
         .call = CALL_NOTHING(callMediaState(70, true, false, true, false,
                                             parsed<v1::CallVideoPolicy>("send: AUDIO_ONLY revision: 2"))),
         .request = B::kCallMediaState,
         .requestText = R"(call_id: 70 mic_on: true screen_on: false speaking: true video_on: false
                           video_policy { send: AUDIO_ONLY revision: 2 })"},
        {.name = "callInvite", .call = CALL(callInvite(70, {6, 5})),
         .request = B::kCallInvite, .requestText = "call_id: 70 accounts: 6 accounts: 5",
         .reply = B::kCallInvited, .replyText = "call_id: 70 results { account_id: 6 ok: true }"},
        {.name = "callJoin", .call = CALL(callJoin(70, s("inst"))),
         .request = B::kCallJoin, .requestText = R"(call_id: 70 installation_id: "inst")",
         .reply = B::kCallJoined, .replyText = "call_id: 70 account_id: 5"},
        {.name = "callState", .call = CALL(callState(70)),
         .request = B::kCallState, .requestText = "call_id: 70",
         .reply = B::kCallStateSnapshot, .replyText = "call { id: 70 } state: 1"},
        {.name = "callIceServers", .call = CALL(callIceServers()),
         .request = B::kCallIceConfigRequest, .requestText = "",
         .reply = B::kCallIceConfig, .replyText = R"(ice_servers { urls: "turn:a" } ice_servers { urls: "stun:b" })",
         .result = R"([{urls: "turn:a"}{urls: "stun:b"}])", .missingError = "Missing ICE configuration",
         .helloText = "can_refresh_call_ice: true"},
        {.name = "listCalls", .call = CALL(listCalls()),
         .request = B::kListCalls, .requestText = "missed_only: false limit: 200",
         .reply = B::kCallHistory, .replyText = "entries { call_id: 70 }"},

        // ---- conferences ----
        {.name = "admitConference", .call = CALL(admitConference(70, s("inst"), s("tok"))),
         .request = B::kConferenceAdmission,
         .requestText = R"(call_id: 70 installation_id: "inst" token: "tok" attempt_id: "<uuid>")",
         .reply = B::kCallJoined, .replyText = "call_id: 70 fresh_admission: true", .uuidField = "attempt_id"},
        {.name = "admitConference_fromChat", .call = CALL(admitConference(70, s("inst"))),
         .request = B::kConferenceAdmission,
         .requestText = R"(call_id: 70 installation_id: "inst" attempt_id: "<uuid>")", .uuidField = "attempt_id"},
        {.name = "activeConference", .call = CALL(activeConference(7)),
         .request = B::kActiveConferenceRequest, .requestText = "chat_id: 7",
         .reply = B::kActiveConference, .replyText = R"(preview { title: "Standup" occupied: 3 capacity: 8 })",
         .result = R"({title: "Standup" occupied: 3 capacity: 8})", .emptyResult = "none",
         .helloText = "conference_admission: true"},
        {.name = "activeConference_none", .call = CALL(activeConference(7)),
         .request = B::kActiveConferenceRequest, .requestText = "chat_id: 7",
         .reply = B::kActiveConference, .replyText = "", .result = "none", .emptyResult = "none",
         .helloText = "conference_admission: true"},
        {.name = "previewConferenceLink", .call = CALL(previewConferenceLink(s("tok"))),
         .request = B::kConferenceLinkPreview, .requestText = R"(token: "tok")",
         .reply = B::kConferencePreview, .replyText = "occupied: 8 capacity: 8 full: true"},
        {.name = "createConferenceLink", .call = CALL(createConferenceLink(70)),
         .request = B::kConferenceLinkCreate, .requestText = "call_id: 70",
         .reply = B::kConferenceLink, .replyText = R"(token: "tok" expires_at_unix: 1772362800)"},
        {.name = "revokeConferenceLink", .call = CALL_NOTHING(revokeConferenceLink(70)),
         .request = B::kConferenceLinkRevoke, .requestText = "call_id: 70"},
        {.name = "kickConferenceMember", .call = CALL_NOTHING(kickConferenceMember(70, 6)),
         .request = B::kConferenceKick, .requestText = "call_id: 70 account_id: 6"},

        // ---- media transfer ----
        {.name = "requestUpload_plain",
         .call = CALL(requestUpload(7, 1024, s("image/png"), s("ab12"), s(""), true, s(""))),
         .request = B::kUploadFile,
         .requestText = R"(chat_id: 7 size: 1024 mime: "image/png" sha256: "ab12" resume_key: "")",
         .reply = B::kFileUpload, .replyText = R"(file_id: "f9" upload_url: "https://u" part_size: 0)",
         .missingError = "Missing upload response"},
        {.name = "requestUpload_verified",
         .call = CALL(requestUpload(7, 1024, s("image/png"), s("ab12"), s("op-1"), false, s("rk"))),
         .request = B::kUploadFile,
         .requestText = R"(chat_id: 7 size: 1024 mime: "image/png" sha256: "ab12" resume_key: "rk"
                           verified_blob: true operation_id: "op-1")",
         .reply = B::kFileUpload, .replyText = R"(file_id: "f9" state: "upload")",
         .missingError = "Missing upload response"},
        {.name = "requestUpload_verifiedPublic",
         .call = CALL(requestUpload(7, 1024, s("image/png"), s("ab12"), s("op-1"), true, s("rk"))),
         .request = B::kUploadFile,
         .requestText = R"(chat_id: 7 size: 1024 mime: "image/png" sha256: "ab12" resume_key: "rk"
                           verified_blob: false public_plaintext: true operation_id: "op-1")",
         .missingError = "Missing upload response"},
        {.name = "verifiedMedia",
         .call = CALL(verifiedMedia(s("f9"), true, QByteArray("\x00\x01", 2), QByteArray())),
         .request = B::kVerifiedMedia,
         .requestText = R"(file_id: "f9" finish_public: true proof: "\000\001" upload_key: "")",
         .reply = B::kFileUpload, .replyText = R"(file_id: "f9" state: "ready")",
         .missingError = "Missing verified media response"},
        {.name = "verifiedMedia_defaults", .call = CALL(verifiedMedia(s("f9"))),
         .request = B::kVerifiedMedia, .requestText = R"(file_id: "f9")",
         .missingError = "Missing verified media response"},
        {.name = "mediaUploadStatus", .call = CALL(mediaUploadStatus(s("f9"), false)),
         .request = B::kMediaUploadStatusRequest, .requestText = R"(file_id: "f9")",
         .reply = B::kMediaUploadStatus, .replyText = "acknowledged_bytes: 512 next_part: 2",
         .missingError = "invalid upload status"},
        {.name = "mediaUploadStatus_complete", .call = CALL(mediaUploadStatus(s("f9"), true)),
         .request = B::kCompleteMediaUpload, .requestText = R"(file_id: "f9")",
         .reply = B::kMediaUploadStatus, .replyText = "completed: true",
         .missingError = "invalid upload status"},
        {.name = "abortMediaUpload", .call = CALL_NOTHING(abortMediaUpload(s("rk"))),
         .request = B::kAbortMediaUpload, .requestText = R"(resume_key: "rk")"},
        {.name = "requestDownload", .call = CALL(requestDownload(s("f9"), true, 1772359200250)),
         .request = B::kGetFile, .requestText = R"(file_id: "f9" normalize: true opened_at_ms: 1772359200250)",
         .reply = B::kFileDownload, .replyText = R"(file_id: "f9" download_url: "https://d")"},
        {.name = "requestDownload_defaults", .call = CALL(requestDownload(s("f9"), false, 0)),
         .request = B::kGetFile, .requestText = R"(file_id: "f9")"},

        // ---- sign-in, profile and sessions ----
        {.name = "register",
         .call = CALL(register_(parsed<v1::DeviceInfo>(R"(device_type: "desktop")"), s("Анна"), s("a@x.ru"),
                                s("pw"), s("anna"))),
         .request = B::kRegister,
         .requestText = R"(device_info { device_type: "desktop" } display_name: "Анна" email: "a@x.ru"
                           password: "pw" username: "anna")",
         .reply = B::kAuthResult, .replyText = R"(access_token: "at" account { id: 5 })"},
        {.name = "login",
         .call = CALL(login(parsed<v1::DeviceInfo>(R"(device_model: "pc")"), s("a@x.ru"), std::nullopt, s("pw"))),
         .request = B::kLogin,
         .requestText = R"(device_info { device_model: "pc" } email: "a@x.ru" nickname: "" password: "pw")",
         .reply = B::kAuthResult, .replyText = R"(access_token: "at" refresh_token: "rt")"},
        {.name = "login_neither",
         .call = CALL(login(v1::DeviceInfo(), std::nullopt, std::nullopt, s("pw"))),
         .request = B::kLogin, .requestText = R"(device_info {} email: "" nickname: "" password: "pw")"},
        {.name = "tokenAuth", .call = CALL(tokenAuth(s("at"))),
         .request = B::kTokenAuth, .requestText = R"(access_token: "at")",
         .reply = B::kAuthResult, .replyText = R"(session_id: "s1")"},
        {.name = "tokenRefresh", .call = CALL(tokenRefresh(s("rt"))),
         .request = B::kTokenRefresh, .requestText = R"(refresh_token: "rt")",
         .reply = B::kAuthResult, .replyText = R"(access_token: "at2")"},
        {.name = "updateProfileEx", .call = CALL(updateProfileEx(s("Анна"), s(""), s("bio"), s("anna2"), 0)),
         .request = B::kUpdateProfile,
         .requestText = R"(display_name: "Анна" avatar_file_id: "" bio: "bio" new_username: "anna2" privacy: 0)",
         .reply = B::kProfileUpdated, .replyText = R"(account { id: 5 username: "anna2" })",
         .result = R"(id: 5 username: "anna2")"},
        {.name = "updateProfileEx_nameOnly", .call = CALL(updateProfileEx(s("Анна"))),
         .request = B::kUpdateProfile, .requestText = R"(display_name: "Анна")"},
        {.name = "lookupProfile", .call = CALL(lookupProfile(s("anna"))),
         .request = B::kGetProfileByUsername, .requestText = R"(username: "anna")",
         .reply = B::kProfileByUsername, .replyText = "account { id: 5 }", .result = "id: 5"},
        {.name = "searchAccounts", .call = CALL(searchAccounts(s("an"), true)),
         .request = B::kSearchAccounts, .requestText = R"(query: "an" limit: 20 include_bots: true)",
         .reply = B::kAccountSearchResult, .replyText = "accounts { id: 5 } accounts { id: 6 } query_too_short: true",
         .result = "accounts=[{id: 5}{id: 6}] queryTooShort=true", .emptyResult = "accounts=[] queryTooShort=false"},
        {.name = "searchAccounts_noBots", .call = CALL(searchAccounts(s("a"), false)),
         .request = B::kSearchAccounts, .requestText = R"(query: "a" limit: 20)",
         .emptyResult = "accounts=[] queryTooShort=false"},
        {.name = "listSessions", .call = CALL(listSessions(s("s1"))),
         .request = B::kListSessions, .requestText = R"(current_session_id: "s1")",
         .reply = B::kListSessionsResult, .replyText = R"(sessions { session_id: "s1" current: true })"},
        {.name = "revokeSession", .call = CALL_NOTHING(revokeSession(s("s2"))),
         .request = B::kRevokeSession, .requestText = R"(session_id: "s2")"},
        {.name = "revokeOtherSessions", .call = CALL_NOTHING(revokeOtherSessions(s("s1"))),
         .request = B::kRevokeOtherSessions, .requestText = R"(keep_session_id: "s1")"},
        {.name = "getAccountSettings", .call = CALL(getAccountSettings()),
         .request = B::kGetAccountSettings, .requestText = "",
         .reply = B::kGetAccountSettingsResult, .replyText = "settings { auto_session_days: 30 }"},
        {.name = "setAccountSettings_sessionDaysOnly",
         .call = CALL_NOTHING(setAccountSettings({.autoSessionDays = 0})),
         .request = B::kSetAccountSettings, .requestText = "settings { auto_session_days: 0 }"},
        {.name = "setAccountSettings_both",
         .call = CALL_NOTHING(setAccountSettings({.autoDeletePrivateAfter = 86400, .autoSessionDays = 7})),
         .request = B::kSetAccountSettings,
         .requestText = "settings { auto_delete_private_after: 86400 auto_session_days: 7 }"},
        {.name = "qrLoginPreview", .call = CALL(qrLoginPreview(s("qr"))),
         .request = B::kQrLoginPreview, .requestText = R"(token: "qr")",
         .reply = B::kQrLoginPreviewResult, .replyText = R"(device_model: "phone")"},
        {.name = "qrLoginConfirm", .call = CALL_NOTHING(qrLoginConfirm(s("qr"))),
         .request = B::kQrLoginConfirm, .requestText = R"(token: "qr")"},

        // ---- contacts, blocking and notifications ----
        {.name = "addContact", .call = CALL(addContact(s("bob"))),
         .request = B::kAddContact, .requestText = R"(username: "bob")",
         .reply = B::kContactAdded, .replyText = "contact { id: 6 }", .result = "id: 6"},
        {.name = "listContacts", .call = CALL(listContacts()),
         .request = B::kListContacts, .requestText = "",
         .reply = B::kContactList, .replyText = "contacts { id: 6 } contacts { id: 5 }",
         .result = "[{id: 6}{id: 5}]", .emptyResult = "[]"},
        {.name = "removeContact", .call = CALL_NOTHING(removeContact(6)),
         .request = B::kRemoveContact, .requestText = "account_id: 6"},
        {.name = "blockUser", .call = CALL_NOTHING(blockUser(s("bob"))),
         .request = B::kBlockUser, .requestText = R"(username: "bob")"},
        {.name = "unblockUser", .call = CALL_NOTHING(unblockUser(s("bob"))),
         .request = B::kUnblockUser, .requestText = R"(username: "bob")"},
        {.name = "getBlocked", .call = CALL(getBlocked()),
         .request = B::kGetBlocked, .requestText = "",
         .reply = B::kAccountList, .replyText = "accounts { id: 6 }"},
        {.name = "getNotificationPrefs", .call = CALL(getNotificationPrefs()),
         .request = B::kGetNotificationPrefs, .requestText = "",
         .reply = B::kGetNotificationPrefsResult, .replyText = "prefs { inapp_sound: false }",
         .result = "inapp_sound: false"},
        {.name = "setNotificationPrefs",
         .call = CALL_NOTHING(setNotificationPrefs(parsed<v1::NotificationPrefs>("private { enabled: true } inapp_sound: false"))),
         .request = B::kSetNotificationPrefs,
         .requestText = "prefs { private { enabled: true } inapp_sound: false }"},
        {.name = "listChatNotifyRules", .call = CALL(listChatNotifyRules()),
         .request = B::kListChatNotifyRules, .requestText = "",
         .reply = B::kChatNotifyRuleList, .replyText = "rules { chat_id: 7 muted: true }",
         .result = "[{chat_id: 7 muted: true}]", .emptyResult = "[]"},
        {.name = "setChatNotifyRule",
         .call = CALL_NOTHING(setChatNotifyRule(7, parsed<v1::ChatNotifyRule>("chat_id: 7 muted: false"))),
         .request = B::kSetChatNotifyRule, .requestText = "chat_id: 7 rule { chat_id: 7 muted: false }"},
        {.name = "setChatNotifyRule_remove", .call = CALL_NOTHING(setChatNotifyRule(7)),
         .request = B::kSetChatNotifyRule, .requestText = "chat_id: 7"},

        // ---- bots and emoji sets ----
        {.name = "myBots", .call = CALL(myBots()), .request = B::kMyBots, .requestText = "",
         .reply = B::kMyBotsResult, .replyText = "bots { id: 90 }"},
        {.name = "createBot", .call = CALL(createBot(s("helper_bot"), s("Помощник"))),
         .request = B::kCreateBot, .requestText = R"(username: "helper_bot" display_name: "Помощник")",
         .reply = B::kCreateBotResult, .replyText = R"(bot { id: 90 } token: "bt")"},
        {.name = "revokeBotToken", .call = CALL(revokeBotToken(90)),
         .request = B::kRevokeBotToken, .requestText = "bot_id: 90",
         .reply = B::kRevokeBotTokenResult, .replyText = R"(token: "bt2")"},
        {.name = "listEmojiSets", .call = CALL(listEmojiSets(s("installed"))),
         .request = B::kListEmojiSets, .requestText = R"(scope: "installed")",
         .reply = B::kEmojiSetList, .replyText = "sets { id: 50 }"},
        {.name = "getEmojiSet", .call = CALL(getEmojiSet(s("it"))),
         .request = B::kGetEmojiSet, .requestText = R"(set_id: 0 install_token: "it")",
         .reply = B::kEmojiSetEvent, .replyText = "id: 50"},
        {.name = "installEmojiSet", .call = CALL(installEmojiSet(s("it"), 50)),
         .request = B::kInstallEmojiSet, .requestText = R"(install_token: "it" set_id: 50)",
         .reply = B::kEmojiSetEvent, .replyText = "id: 50 installed: true"},
        {.name = "uninstallEmojiSet", .call = CALL_NOTHING(uninstallEmojiSet(50)),
         .request = B::kUninstallEmojiSet, .requestText = "set_id: 50"},
        {.name = "createEmojiSet", .call = CALL(createEmojiSet(s("Мои"))),
         .request = B::kCreateEmojiSet, .requestText = R"(name: "Мои")",
         .reply = B::kEmojiSetEvent, .replyText = R"(id: 51 name: "Мои")"},
        {.name = "renameEmojiSet", .call = CALL_NOTHING(renameEmojiSet(51, s("New"))),
         .request = B::kRenameEmojiSet, .requestText = R"(set_id: 51 name: "New")"},
        {.name = "publishEmojiSet", .call = CALL(publishEmojiSet(51)),
         .request = B::kPublishEmojiSet, .requestText = "set_id: 51",
         .reply = B::kEmojiSetEvent, .replyText = "id: 51 published: true"},
        {.name = "addEmoji", .call = CALL(addEmoji(51, s("f3"), s("smile"))),
         .request = B::kAddEmoji,
         .requestText = R"(set_id: 51 file_id: "f3" name: "smile" tags: "" animated: false)",
         .reply = B::kEmojiSetEvent, .replyText = R"(id: 51 items { name: "smile" })"},
        {.name = "deleteEmoji", .call = CALL_NOTHING(deleteEmoji(51, 4)),
         .request = B::kDeleteEmoji, .requestText = "set_id: 51 emoji_id: 4"},

        // ---- diagnostics ----
        {.name = "diagEvent_defaults",
         .call = CALL_NOTHING(diagEvent({.event = s("ws.fail"), .reason = s("timeout"), .detail = s(""),
                                         .deviceModel = s("windows"), .count = 3, .lastAt = sampleMoment()})),
         .request = B::kDiagEvent,
         .requestText = withMoment(R"(event: "ws.fail" reason: "timeout" detail: "" device_model: "windows"
                                      client_name: "zuno_client" client_version: "1.0.91" count: 3 last_at <moment>)")},
        {.name = "diagEvent_client",
         .call = CALL_NOTHING(diagEvent({.event = s("e"), .reason = s("r"), .detail = s("d"), .deviceModel = s("m"),
                                         .count = 1, .lastAt = sampleMoment(), .clientName = s("other"),
                                         .clientVersion = s("2.0")})),
         .request = B::kDiagEvent,
         .requestText = withMoment(R"(event: "e" reason: "r" detail: "d" device_model: "m" client_name: "other"
                                      client_version: "2.0" count: 1 last_at <moment>)")},
        {.name = "crashReport",
         .call = CALL_NOTHING(crashReport({.stack = s("#0 main"), .occurredAt = sampleMoment(), .clientName = s("c"),
                                           .clientVersion = s("1.0.90"), .platform = s("p")})),
         .request = B::kCrashReport,
         .requestText = withMoment(R"(stack: "#0 main" occurred_at <moment> client_name: "c" client_version: "1.0.90"
                                      platform: "p")")},
        {.name = "crashReport_defaults",
         .call = CALL_NOTHING(crashReport({.stack = s("s"), .occurredAt = sampleMoment()})),
         .request = B::kCrashReport,
         .requestText = withMoment(R"(stack: "s" occurred_at <moment> client_name: "zuno_crash_reporter"
                                      client_version: "1.0.91" platform: ")" +
                                   std::string(zuno::client::deviceType) + "\"")},
    };
}

#undef CALL
#undef CALL_NOTHING

} // namespace

// The one entry point to the table. The reference stays valid until the program's static objects
// are destroyed, and the rows are const, so callers may keep pointers or references to single rows
// and use them as test parameters without copying. Rows come in the order in which they are
// written above, and nothing is sorted or filtered.
const std::vector<RequestRow>& requestRows() {
    // A function-local static is built on the first call, so a caller that runs during the static
    // initialization of another source file still gets a complete table; a namespace-scope vector
    // could still be empty at that point. The language also makes concurrent first calls wait for
    // a single construction. If buildRows throws, for example because a text lacks its moment
    // marker, the static counts as not initialized, and the next call tries again and reports the
    // same error.
    static const std::vector<RequestRow> rows = buildRows();
    return rows;
}

} // namespace requeststest
