/*
 * Converts unsent messages to and from their stored JSON, and compares them. Writing leaves out
 * the optional parts of an item that are unset; reading goes through member(), which treats a
 * missing member and a null one alike, and the helpers above it then either refuse or fall back to
 * a default. A member that is present with the wrong type is refused with DecodeError through
 * unreadable(), whereas an unknown message kind is read as text. The member names are repeated in
 * toJson and fromJson, so a rename on one side alone makes stored entries unreadable or silently
 * loses a value.
 */
#include "store/outbox_item.h"

#include "domain/envelope_util.h"
#include "core/errors.h"
#include "store/attachment_json.h"

#include <google/protobuf/util/message_differencer.h>

#include <cmath>

namespace zuno {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }
// Callers check is_string() first: on another type get() throws the JSON library's own exception
// instead of DecodeError.
QString qs(const OrderedJson& value) { return QString::fromStdString(value.get<std::string>()); }

[[noreturn]] void unreadable(const char* what) {
    throw DecodeError(QStringLiteral("stored outbox entry: ") + QString::fromLatin1(what));
}

// The result points into `json` and is good only while that object lives unchanged.
const OrderedJson* member(const OrderedJson& json, const char* name) {
    auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString requiredString(const OrderedJson& json, const char* name) {
    const auto* value = member(json, name);
    if (!value || !value->is_string())
        unreadable(name);
    return qs(*value);
}

// The type is checked before get(), which would otherwise quietly cut a real such as 3.7 to 3.
qint64 requiredInt(const OrderedJson& json, const char* name) {
    const auto* value = member(json, name);
    if (!value || !value->is_number_integer())
        unreadable(name);
    return value->get<qint64>();
}

QString optionalString(const OrderedJson& json, const char* name) {
    const auto* value = member(json, name);
    if (!value)
        return {};
    if (!value->is_string())
        unreadable(name);
    return qs(*value);
}

// An absent member reads as 0, so this suits fields where 0 and "not given" mean the same.
qint64 optionalInt(const OrderedJson& json, const char* name) {
    const auto* value = member(json, name);
    if (!value)
        return 0;
    if (!value->is_number_integer())
        unreadable(name);
    return value->get<qint64>();
}

// Integer arrays ("waveform", "thumb"); each element must be an integer.
QList<int> intArray(const OrderedJson& json, const char* name) {
    QList<int> out;
    const auto* value = member(json, name);
    if (!value)
        return out;
    if (!value->is_array())
        unreadable(name);
    out.reserve(qsizetype(value->size()));
    for (const auto& element : *value) {
        if (!element.is_number_integer())
            unreadable(name);
        out.append(element.get<int>());
    }
    return out;
}

// Protobuf messages have no operator== of their own. Equivalent() counts a field set to its
// default as equal to an unset one, so such a difference does not make two items unequal. Once the
// presence check has passed, an empty `a` means both are empty.
bool sameAttachment(const std::optional<v1::Attachment>& a, const std::optional<v1::Attachment>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || google::protobuf::util::MessageDifferencer::Equivalent(*a, *b);
}

} // namespace

OrderedJson entityToJson(const v1::Entity& entity) {
    OrderedJson json = OrderedJson::object();
    json["type"] = entity.type();
    json["offset"] = entity.offset();
    json["length"] = entity.length();
    json["value"] = entity.value();
    return json;
}

// Only the type is required; a missing offset or length becomes 0 and a missing value becomes
// empty text.
v1::Entity entityFromJson(const OrderedJson& json) {
    if (!json.is_object())
        unreadable("entity");
    v1::Entity entity;
    entity.set_type(utf8(requiredString(json, "type")));
    entity.set_offset(quint32(optionalInt(json, "offset")));
    entity.set_length(quint32(optionalInt(json, "length")));
    entity.set_value(utf8(optionalString(json, "value")));
    return entity;
}

OrderedJson PendingMedia::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["localPath"] = utf8(localPath);
    json["size"] = size;
    json["name"] = utf8(name);
    json["mime"] = utf8(mime);
    json["width"] = width;
    json["height"] = height;
    json["durationMs"] = durationMs;
    OrderedJson wave = OrderedJson::array();
    for (int sample : waveform)
        wave.push_back(sample);
    json["waveform"] = std::move(wave);
    OrderedJson preview = OrderedJson::array();
    // char may be signed, so the byte goes through quint8 first: 0xFF is written as 255, not as
    // -1, which fromJson would refuse.
    for (char byte : thumb)
        preview.push_back(int(quint8(byte)));
    json["thumb"] = std::move(preview);
    return json;
}

// The path, name and MIME type must be present, though they may be empty strings. Sizes in pixels
// and the duration fall back to 0, and the two arrays to empty.
PendingMedia PendingMedia::fromJson(const OrderedJson& json) {
    if (!json.is_object())
        unreadable("pendingMedia");
    PendingMedia media;
    media.localPath = requiredString(json, "localPath");
    media.name = requiredString(json, "name");
    media.mime = requiredString(json, "mime");
    media.size = jsonIntegerMember(json, "size"); // a real beyond 64 bits is unreadable, not undefined
    media.width = int(optionalInt(json, "width"));
    media.height = int(optionalInt(json, "height"));
    media.durationMs = int(optionalInt(json, "durationMs"));
    media.waveform = intArray(json, "waveform");
    for (int byte : intArray(json, "thumb")) {
        // Without the range check a stored 256 would be cut to a zero byte and damage the preview
        // unnoticed.
        if (byte < 0 || byte > 255)
            unreadable("thumb");
        media.thumb.append(char(byte));
    }
    return media;
}

// Works on a copy, so this item still describes the upload. The client message id and the creation
// time carry over, which keeps the identity and the place in the queue. Dropping pendingMedia
// discards just the handle; the stored file is not deleted here.
OutboxItem OutboxItem::withAttachment(const v1::Attachment& uploaded) const {
    OutboxItem copy = *this;
    copy.attachment = uploaded;
    copy.pendingMedia.reset();
    copy.mediaOperationId.clear();
    return copy;
}

OrderedJson OutboxItem::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["clientMsgId"] = utf8(clientMsgId);
    json["chatId"] = chatId;
    json["text"] = utf8(text);
    json["createdAt"] = utf8(localIsoString(createdAt));
    // The kind is stored as its enum number, which fromJson maps back.
    json["kind"] = int(kind);
    // From here on a member is written only when it is set, and fromJson reads its absence as
    // unset or empty.
    if (!mediaOperationId.isEmpty())
        json["mediaOperationId"] = utf8(mediaOperationId);
    if (replyToSeq)
        json["replyToSeq"] = *replyToSeq;
    if (!entities.empty()) {
        OrderedJson list = OrderedJson::array();
        for (const auto& entity : entities)
            list.push_back(entityToJson(entity));
        json["entities"] = std::move(list);
    }
    if (attachment)
        json["attachment"] = attachmentToJson(*attachment);
    if (pendingMedia)
        json["pendingMedia"] = pendingMedia->toJson();
    return json;
}

OutboxItem OutboxItem::fromJson(const OrderedJson& json) {
    if (!json.is_object())
        unreadable("not an object");
    OutboxItem item;
    item.clientMsgId = requiredString(json, "clientMsgId");
    item.chatId = requiredInt(json, "chatId");
    item.text = requiredString(json, "text");
    item.createdAt = parseLocalIso(requiredString(json, "createdAt"));
    // Unsent rows are ordered by this time, so an entry whose text does not parse is refused
    // rather than given an invalid date.
    if (!item.createdAt.isValid())
        unreadable("createdAt");
    const auto kindNumber = requiredInt(json, "kind");
    const auto known = valueOf<v1::MessageKind>(int(kindNumber));
    // The cast to int above can cut a wide number: 4294967297 becomes 1 and could match a real
    // kind. Comparing the full number with the kind found catches this, and the item becomes a
    // text message.
    item.kind = (known && kindNumber == int(*known)) ? *known : v1::MESSAGE_KIND_TEXT;
    item.mediaOperationId = optionalString(json, "mediaOperationId");
    // Not read with optionalInt, whose 0 for an absent member would turn "no reply" into a reply
    // to message 0.
    if (const auto* reply = member(json, "replyToSeq")) {
        if (!reply->is_number_integer())
            unreadable("replyToSeq");
        item.replyToSeq = reply->get<qint64>();
    }
    if (const auto* list = member(json, "entities")) {
        if (!list->is_array())
            unreadable("entities");
        for (const auto& entity : *list)
            item.entities.push_back(entityFromJson(entity));
    }
    if (const auto* att = member(json, "attachment")) {
        if (!att->is_object())
            unreadable("attachment");
        item.attachment = attachmentFromJson(*att);
    }
    // PendingMedia::fromJson checks for an object itself, so no check is needed here.
    if (const auto* media = member(json, "pendingMedia"))
        item.pendingMedia = PendingMedia::fromJson(*media);
    return item;
}

// Written by hand because the protobuf members cannot be compared with ==; a new field of
// OutboxItem must be added here too, or changes to it go unnoticed. Comparing the sizes first lets
// the loop index both entity lists, and entities in a different order make the items unequal.
bool OutboxItem::operator==(const OutboxItem& other) const {
    if (clientMsgId != other.clientMsgId || chatId != other.chatId || text != other.text
        || createdAt != other.createdAt || replyToSeq != other.replyToSeq || kind != other.kind
        || pendingMedia != other.pendingMedia || mediaOperationId != other.mediaOperationId
        || entities.size() != other.entities.size() || !sameAttachment(attachment, other.attachment))
        return false;
    for (size_t i = 0; i < entities.size(); ++i) {
        if (!google::protobuf::util::MessageDifferencer::Equivalent(entities[i], other.entities[i]))
            return false;
    }
    return true;
}

} // namespace zuno
