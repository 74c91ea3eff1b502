/*
 * Converts attachments between their protobuf message and JSON, and reads single members of other
 * stored JSON objects. Reading goes through one lookup that treats a missing and a null member
 * alike, after which each reader checks the type itself and reports a mismatch as a DecodeError.
 * Writing leaves out empty optional members, which reading then leaves unset, so the two
 * directions must change together.
 */
#include "store/attachment_json.h"

#include "core/errors.h"

#include <QByteArray>

#include <cmath>
#include <limits>

namespace zuno {

namespace {
using Json = nlohmann::ordered_json;

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw DecodeError(QStringLiteral("JSON member \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

// The pointer refers into json, so it is valid only while that object lives unchanged. A json that
// is not an object has no members to find and also gives nullptr.
const Json* member(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

std::string jsonStringMember(const Json& json, const char* key) {
    const Json* v = member(json, key);
    if (!v)
        return {};
    if (!v->is_string())
        wrongType(key, "a string");
    return v->get<std::string>();
}

qint64 jsonIntegerMember(const Json& json, const char* key) {
    const Json* v = member(json, key);
    if (!v)
        return 0;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_unsigned())
        return qint64(v->get<quint64>());
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        // double(max) rounds up to 9223372036854775808, one past the largest qint64, so the upper
        // bound must be >= for the cast below to stay defined. The minimum is exactly
        // representable, so < is enough there.
        if (!std::isfinite(d) || d < double(std::numeric_limits<qint64>::min()) ||
            d >= double(std::numeric_limits<qint64>::max()))
            wrongType(key, "an integer in range");
        return qint64(d);
    }
    wrongType(key, "a number");
}

Json attachmentToJson(const v1::Attachment& a) {
    // Members are dumped in the order they are inserted, so moving these assignments changes the
    // stored text.
    Json json = Json::object();
    json["fileId"] = a.file_id();
    json["name"] = a.name();
    json["mime"] = a.mime();
    json["size"] = a.size();
    json["width"] = a.width();
    json["height"] = a.height();
    json["durationMs"] = a.duration_ms();
    json["key"] = a.key();
    if (a.waveform_size() > 0) {
        Json samples = Json::array();
        for (const quint32 s : a.waveform())
            samples.push_back(s);
        json["waveform"] = std::move(samples);
    }
    if (!a.thumb().empty()) {
        // fromRawData copies nothing: the array borrows the bytes of a, and toBase64 makes the
        // copy that is kept.
        const QByteArray thumb = QByteArray::fromRawData(a.thumb().data(), qsizetype(a.thumb().size()));
        json["thumb"] = thumb.toBase64().toStdString();
    }
    if (a.expired())
        json["expired"] = true;
    return json;
}

v1::Attachment attachmentFromJson(const Json& json) {
    // Without this check an array or a number would read as an attachment with every member
    // missing.
    if (!json.is_object())
        throw DecodeError(QStringLiteral("attachment: not a JSON object"));
    v1::Attachment a;
    a.set_file_id(jsonStringMember(json, "fileId"));
    a.set_name(jsonStringMember(json, "name"));
    a.set_mime(jsonStringMember(json, "mime"));
    a.set_size(jsonIntegerMember(json, "size"));
    a.set_width(qint32(jsonIntegerMember(json, "width")));
    a.set_height(qint32(jsonIntegerMember(json, "height")));
    a.set_duration_ms(qint32(jsonIntegerMember(json, "durationMs")));
    a.set_key(jsonStringMember(json, "key"));
    // Only a boolean true sets the flag; a value of another type is passed over without an error.
    if (const Json* expired = member(json, "expired"); expired && expired->is_boolean() && expired->get<bool>())
        a.set_expired(true);
    if (const Json* thumb = member(json, "thumb")) {
        if (!thumb->is_string())
            wrongType("thumb", "a string");
        // The default decoding skips invalid characters and would return altered bytes; aborting
        // makes the result test false instead.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(thumb->get<std::string>()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            wrongType("thumb", "valid base64");
        if (!decoded.decoded.isEmpty())
            a.set_thumb(decoded.decoded.constData(), size_t(decoded.decoded.size()));
    }
    if (const Json* waveform = member(json, "waveform")) {
        if (!waveform->is_array())
            wrongType("waveform", "an array");
        for (const Json& sample : *waveform) {
            if (sample.is_number_unsigned())
                a.add_waveform(quint32(sample.get<quint64>()));
            else if (sample.is_number_integer())
                a.add_waveform(quint32(sample.get<qint64>()));
            else
                wrongType("waveform", "an array of integers");
        }
    }
    return a;
}

std::string attachmentJsonText(const v1::Attachment& attachment) {
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD, where the default
    // handler would throw.
    return attachmentToJson(attachment).dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString describeJsonFailure(const std::exception& e) {
    // The casts test the dynamic type, so callers must catch by reference; a sliced copy would
    // fall through to what().
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&e))
        return QStringLiteral("JSON syntax error at byte %1").arg(parse->byte);
    if (const auto* own = dynamic_cast<const Error*>(&e))
        return own->text();
    return QString::fromUtf8(e.what());
}

} // namespace zuno
