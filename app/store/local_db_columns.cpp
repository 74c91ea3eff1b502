/*
 * Converts a message's attachment, entities, keyboard and post meta to column text and back, each
 * writer paired with a reader. The functions keep no state and touch no database. The member names
 * of entities and post meta are spelt out in both writer and reader, so the two must change
 * together, and rows already stored still carry the old names. Text that is not JSON at all
 * surfaces as the JSON library's own parse exception, while JSON of the wrong shape raises
 * DecodeError.
 */
#include "store/local_db_columns.h"

#include "core/errors.h"
#include "domain/wire_time.h"
#include "store/attachment_json.h"

#include <google/protobuf/util/json_util.h>
#include <nlohmann/json.hpp>

#include <charconv>

namespace zuno::columns {

namespace {
using Json = nlohmann::ordered_json;

// Bytes that are not valid UTF-8 become U+FFFD; with the library's default handler they would
// throw and fail the write.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json parseJson(std::string_view text) { return Json::parse(text.begin(), text.end()); }

// A whole decimal integer, or 0.
qint64 decimalOrZero(std::string_view s) {
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The number must use up the whole field: "640" gives 640, while "640px", an empty field and a
    // value too big for 64 bits all give 0.
    return (ec == std::errc() && end == s.data() + s.size()) ? value : 0;
}
} // namespace

qint64 createdMs(const v1::Message& m) {
    if (!m.has_created_at())
        return 0;
    return msFromTimestamp(m.created_at());
}

std::optional<std::string> attachmentColumn(const v1::Message& m) {
    if (!m.has_attachment())
        return std::nullopt;
    // The "j" is what readAttachment goes by to tell this form from the older bar-separated one.
    return "j" + attachmentJsonText(m.attachment());
}

std::optional<std::string> entitiesColumn(const v1::Message& m) {
    if (m.entities_size() == 0)
        return std::nullopt;
    Json list = Json::array();
    for (const v1::Entity& e : m.entities()) {
        Json item = Json::object();
        item["type"] = e.type();
        item["offset"] = e.offset();
        item["length"] = e.length();
        item["value"] = e.value();
        list.push_back(std::move(item));
    }
    return "j" + dump(list);
}

std::optional<std::string> keyboardColumn(const v1::Message& m) {
    if (!m.has_keyboard())
        return std::nullopt;
    std::string json;
    google::protobuf::util::JsonPrintOptions options; // lower camel case, defaults left out
    // A keyboard that cannot be printed as JSON is stored as null, just like a message without
    // one.
    if (!google::protobuf::util::MessageToJsonString(m.keyboard(), &json, options).ok())
        return std::nullopt;
    return "j" + json;
}

std::optional<std::string> postMetaColumn(const v1::Message& m) {
    if (!m.has_post_meta())
        return std::nullopt;
    // The post's own chat id and seq are left out; readPostMeta gets them from its caller.
    Json meta = Json::object();
    meta["threadChatId"] = m.post_meta().thread_chat_id();
    meta["threadSeq"] = m.post_meta().thread_seq();
    meta["comments"] = m.post_meta().comments_count();
    return dump(meta);
}

v1::Attachment readAttachment(std::string_view stored) {
    if (!stored.starts_with('j'))
        return readLegacyAttachment(stored);
    return attachmentFromJson(parseJson(stored.substr(1)));
}

v1::Attachment readLegacyAttachment(std::string_view stored) {
    std::string_view fields[8];
    int n = 0;
    size_t start = 0;
    // Cuts at most eight fields. "f1|a.png|image/png|12" stops after four, so width, height and
    // duration read as 0 and the key as empty; text after an eighth bar is dropped.
    while (n < 8) {
        const size_t bar = stored.find('|', start);
        fields[n++] = stored.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    v1::Attachment a;
    a.set_file_id(std::string(fields[0]));
    a.set_name(std::string(fields[1]));
    a.set_mime(std::string(fields[2]));
    a.set_size(decimalOrZero(fields[3]));
    a.set_width(qint32(decimalOrZero(fields[4])));
    a.set_height(qint32(decimalOrZero(fields[5])));
    a.set_duration_ms(qint32(decimalOrZero(fields[6])));
    a.set_key(std::string(fields[7]));
    return a;
}

void readEntities(std::string_view json, v1::Message& into) {
    // Takes the array without the "j" that entitiesColumn puts in front, which would not parse.
    const Json list = parseJson(json);
    if (!list.is_array())
        throw DecodeError(QStringLiteral("entities are not a JSON array"));
    for (const Json& item : list) {
        if (!item.is_object())
            throw DecodeError(QStringLiteral("an entity is not a JSON object"));
        v1::Entity e;
        e.set_type(jsonStringMember(item, "type"));
        e.set_offset(quint32(jsonIntegerMember(item, "offset")));
        e.set_length(quint32(jsonIntegerMember(item, "length")));
        e.set_value(jsonStringMember(item, "value"));
        *into.add_entities() = std::move(e);
    }
}

v1::Keyboard readKeyboard(std::string_view json) {
    v1::Keyboard keyboard;
    google::protobuf::util::JsonParseOptions options;
    // An unknown member fails the parse, so a keyboard is never returned with part of its stored
    // content silently missing.
    options.ignore_unknown_fields = false;
    const auto status = google::protobuf::util::JsonStringToMessage(
        google::protobuf::StringPiece(json.data(), json.size()), &keyboard, options);
    if (!status.ok())
        // The status text may quote button labels; only its kind is logged.
        throw DecodeError(QStringLiteral("not a keyboard in proto3 JSON (status %1)").arg(int(status.code())));
    return keyboard;
}

v1::ChannelPostMeta readPostMeta(std::string_view json, qint64 chatId, qint64 seq) {
    const Json meta = parseJson(json);
    if (!meta.is_object())
        throw DecodeError(QStringLiteral("post meta is not a JSON object"));
    v1::ChannelPostMeta out;
    out.set_chat_id(chatId);
    out.set_seq(seq);
    out.set_thread_chat_id(jsonIntegerMember(meta, "threadChatId"));
    out.set_thread_seq(jsonIntegerMember(meta, "threadSeq"));
    out.set_comments_count(jsonIntegerMember(meta, "comments"));
    return out;
}

} // namespace zuno::columns
