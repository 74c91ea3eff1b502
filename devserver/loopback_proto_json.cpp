/*
 * Converts between QJsonObject and protobuf messages by walking descriptors with reflection.
 * Reading goes from readMessage to readValue for each value, writing from writeMessage to
 * writeValue, and both pairs recurse into nested messages. Just part of protobuf's JSON mapping is
 * covered: what falls outside, such as map fields or a timestamp with an offset, gives false or
 * nullopt so that the caller can turn to protobuf's own converter. One refusal, however deep,
 * fails the whole conversion. Timestamps are strings in JSON and take a separate path with its own
 * calendar arithmetic.
 */
#include "devserver/loopback_proto_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/timestamp.pb.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace testsupport {

namespace pb = google::protobuf;

namespace {

// A message type's fields by the names its JSON may use: the JSON name and the proto name.
const pb::FieldDescriptor* fieldNamed(const pb::Descriptor* type, const QString& name) {
    // One cache per thread, so no lock is needed. It is keyed by descriptor address, which holds
    // only while the descriptors stay alive, as those of generated types do.
    thread_local QHash<const pb::Descriptor*, QHash<QString, const pb::FieldDescriptor*>> known;
    auto it = known.find(type);
    if (it == known.end()) {
        QHash<QString, const pb::FieldDescriptor*> names;
        for (int i = 0; i < type->field_count(); ++i) {
            const pb::FieldDescriptor* field = type->field(i);
            // A field thread_seq is found as both threadSeq and thread_seq. Where the two names
            // are equal, the second insert stores the same pointer again.
            names.insert(QString::fromStdString(field->json_name()), field);
            names.insert(QString::fromStdString(field->name()), field);
        }
        it = known.insert(type, std::move(names));
    }
    return it->value(name, nullptr);
}

// A whole number within [low, high], written as a JSON number or a decimal text.
template <typename Int>
std::optional<Int> integer(const QJsonValue& value) {
    // For 64-bit types double(high) rounds up past the real maximum, but the 2^53 limit below
    // refuses such numbers first, so the cast cannot overflow. 3.0 is read as 3, 3.5 is refused,
    // and so is NaN, which never equals its own floor.
    constexpr auto low = std::numeric_limits<Int>::min();
    constexpr auto high = std::numeric_limits<Int>::max();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // From 2^53 on a double no longer holds every whole number: such numbers come as text.
        if (std::floor(d) != d || std::fabs(d) >= 9007199254740992.0 || d < double(low) || d > double(high))
            return std::nullopt;
        return Int(d);
    }
    if (!value.isString())
        return std::nullopt;
    // Text is parsed in 64 bits and checked against the range before narrowing: "3000000000" is a
    // valid quint32 but is refused for qint32.
    bool ok = false;
    const QString text = value.toString();
    if constexpr (std::numeric_limits<Int>::is_signed) {
        const qlonglong n = text.toLongLong(&ok);
        if (!ok || n < qlonglong(low) || n > qlonglong(high))
            return std::nullopt;
        return Int(n);
    } else {
        const qulonglong n = text.toULongLong(&ok);
        if (!ok || n > qulonglong(high))
            return std::nullopt;
        return Int(n);
    }
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before. For 2000-03-01 the era is 5 and the day within it 0, giving 5 *
    // 146097 - 719468 = 11017.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 to round down.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // March becomes month 0 and February 11; the unsigned sum with -3 wraps back to the right
    // value. (153 * month + 2) / 5 is the number of days before that month, for April (153 + 2) /
    // 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves the zero from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + qint64(doe) - 719468;
}

// "YYYY-MM-DDThh:mm:ss[.f{1,9}]Z", as the state file writes it; an offset is left to protobuf.
bool readTimestamp(const QJsonValue& value, pb::Timestamp& out) {
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Gives -1 for a missing or non-digit character, which the range checks below then refuse. The
    // longest run asked for is nine digits, which fits an int.
    const auto digits = [&](qsizetype from, qsizetype count) -> int {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (i >= text.size() || !text[i].isDigit())
                return -1;
            n = n * 10 + text[i].digitValue();
        }
        return n;
    };
    // The length is tested first, which keeps the fixed positions after it within the text. 20 is
    // the length without a fraction.
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || !text.endsWith(u'Z'))
        return false;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return false;
    int nanos = 0;
    // 24 characters, as with ".250Z", give 3. Exactly 20 give -1 and skip the block, while 21, a
    // dot without digits, give 0 and are refused.
    const qsizetype fraction = text.size() - 21; // digits between "." and "Z"
    if (fraction >= 0) {
        if (text[19] != u'.' || fraction < 1 || fraction > 9)
            return false;
        nanos = digits(20, fraction);
        if (nanos < 0)
            return false;
        // Pads to nanoseconds: ".250" is read as 250 and multiplied by ten six times, giving
        // 250000000.
        for (qsizetype i = fraction; i < 9; ++i)
            nanos *= 10;
    } else if (text.size() != 20) {
        return false;
    }
    // A day past its month's end is protobuf's to refuse.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table allows 29 days in February, so other years need the extra test: 2000 is a leap
    // year, 1900 is not.
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
        return false;
    out.set_seconds(daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second);
    out.set_nanos(nanos);
    return true;
}

// Declared ahead because readValue and readMessage call each other for nested messages.
bool readMessage(const QJsonObject& json, pb::Message& out);

// One value of `field` (one element, for a list) into `out`.
bool readValue(const QJsonValue& value, const pb::FieldDescriptor* field, pb::Message& out) {
    // Each case below parses first and touches `out` only with a good value, adding for a list and
    // setting otherwise. Nested messages are the exception, as they are filled in place.
    const pb::Reflection* r = out.GetReflection();
    const bool list = field->is_repeated();
    switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32: {
        const auto n = integer<qint32>(value);
        if (!n)
            return false;
        list ? r->AddInt32(&out, field, *n) : r->SetInt32(&out, field, *n);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_INT64: {
        const auto n = integer<qint64>(value);
        if (!n)
            return false;
        list ? r->AddInt64(&out, field, *n) : r->SetInt64(&out, field, *n);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_UINT32: {
        const auto n = integer<quint32>(value);
        if (!n)
            return false;
        list ? r->AddUInt32(&out, field, *n) : r->SetUInt32(&out, field, *n);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_UINT64: {
        const auto n = integer<quint64>(value);
        if (!n)
            return false;
        list ? r->AddUInt64(&out, field, *n) : r->SetUInt64(&out, field, *n);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        if (!value.isDouble())
            return false; // "NaN", "Infinity" and numbers as text are protobuf's
        list ? r->AddDouble(&out, field, value.toDouble()) : r->SetDouble(&out, field, value.toDouble());
        return true;
    case pb::FieldDescriptor::CPPTYPE_FLOAT:
        // Floats are read here, though writeValue refuses them, so a message with a float set can
        // come in this way but not go out.
        if (!value.isDouble())
            return false;
        list ? r->AddFloat(&out, field, float(value.toDouble())) : r->SetFloat(&out, field, float(value.toDouble()));
        return true;
    case pb::FieldDescriptor::CPPTYPE_BOOL:
        if (!value.isBool())
            return false;
        list ? r->AddBool(&out, field, value.toBool()) : r->SetBool(&out, field, value.toBool());
        return true;
    case pb::FieldDescriptor::CPPTYPE_ENUM: {
        // A name must match the enum exactly; an unknown one has no number to store and is
        // refused.
        if (value.isString()) {
            const auto* named = field->enum_type()->FindValueByName(value.toString().toStdString());
            if (!named)
                return false;
            list ? r->AddEnum(&out, field, named) : r->SetEnum(&out, field, named);
            return true;
        }
        // A number: a value a later build named, which an open enum keeps as it is.
        const auto n = integer<qint32>(value);
        if (!n || (field->file()->syntax() != pb::FileDescriptor::SYNTAX_PROTO3 &&
                   !field->enum_type()->FindValueByNumber(*n)))
            return false;
        list ? r->AddEnumValue(&out, field, *n) : r->SetEnumValue(&out, field, *n);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_STRING: {
        if (!value.isString())
            return false;
        std::string bytes;
        if (field->type() == pb::FieldDescriptor::TYPE_BYTES) {
            // Without the abort flag Qt skips characters outside the alphabet and would return
            // altered bytes as a success.
            const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false; // the URL-safe alphabet is protobuf's
            bytes = decoded.decoded.toStdString();
        } else {
            bytes = value.toString().toStdString();
        }
        list ? r->AddString(&out, field, std::move(bytes)) : r->SetString(&out, field, std::move(bytes));
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
        // The nested message exists before its value is checked. An empty object therefore still
        // marks the field as present, and a bad value leaves a partly filled one behind.
        pb::Message* inner = list ? r->AddMessage(&out, field) : r->MutableMessage(&out, field);
        if (field->message_type()->full_name() == pb::Timestamp::descriptor()->full_name()) {
            // A message of this type that is not the generated class makes the cast null, and the
            // value is refused.
            auto* at = dynamic_cast<pb::Timestamp*>(inner);
            return at && readTimestamp(value, *at);
        }
        return value.isObject() && readMessage(value.toObject(), *inner);
    }
    }
    return false;
}

bool readMessage(const QJsonObject& json, pb::Message& out) {
    const pb::Descriptor* type = out.GetDescriptor();
    const pb::Reflection* r = out.GetReflection();
    for (auto it = json.begin(); it != json.end(); ++it) {
        const pb::FieldDescriptor* field = fieldNamed(type, it.key());
        if (!field || field->is_map())
            return false;
        const QJsonValue value = it.value();
        if (value.isNull())
            return false; // null's meaning differs by type: protobuf's to tell
        // Asks whether `out` already holds a member, so it relies on the message arriving with its
        // oneofs unset. The "real" variant passes over the synthetic oneof protobuf makes for a
        // proto3 optional field.
        if (const pb::OneofDescriptor* oneof = field->real_containing_oneof(); oneof && r->HasOneof(out, oneof))
            return false; // two members of one oneof
        if (!field->is_repeated()) {
            if (!readValue(value, field, out))
                return false;
            continue;
        }
        if (!value.isArray())
            return false;
        // An empty array adds nothing and is accepted. A null element is refused, as no kind in
        // readValue takes null.
        const QJsonArray items = value.toArray();
        for (const QJsonValue& item : items)
            if (!readValue(item, field, out))
                return false;
    }
    return true;
}

// The civil date of a count of days from 1970-01-01 (proleptic Gregorian).
void civilFromDays(qint64 days, qint64& y, unsigned& m, unsigned& d) {
    // The reverse of daysFromCivil, with the same years from March. 11017 becomes 730485, which is
    // era 5 and day 0, and so 2000-03-01.
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, plain
    // division would give year 400; the corrected 145999 / 365 gives 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months 0 to 9 are March to December; 10 and 11 are January and February, which the next line
    // counts to the following year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = qint64(yoe) + era * 400 + (m <= 2);
}

// As protobuf writes it: UTC, with 0, 3, 6 or 9 digits of the second's fraction.
std::optional<QString> timestampText(const pb::Timestamp& at) {
    constexpr qint64 kFirst = -62135596800; // 0001-01-01T00:00:00Z
    constexpr qint64 kLast = 253402300799;  // 9999-12-31T23:59:59Z
    // These limits keep the year within four digits, so the longest text, 30 characters with nine
    // fraction digits, fits the buffer below.
    if (at.seconds() < kFirst || at.seconds() > kLast || at.nanos() < 0 || at.nanos() > 999'999'999)
        return std::nullopt;
    // Rounds down for times before 1970. Second -1 gives day -1 with 86399 seconds left in it,
    // written as 1969-12-31T23:59:59Z.
    const qint64 days = at.seconds() >= 0 ? at.seconds() / 86400 : (at.seconds() - 86399) / 86400;
    const qint64 inDay = at.seconds() - days * 86400;
    qint64 year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[40];
    int n = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", (long long)year, month, day,
                          (long long)(inDay / 3600), (long long)(inDay / 60 % 60), (long long)(inDay % 60));
    const int nanos = at.nanos();
    // The coarsest unit that loses nothing is tried first: 250000000 gives .250, 250000 gives
    // .000250 and 1 gives .000000001.
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0)
            n += std::snprintf(text + n, sizeof text - size_t(n), ".%03d", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            n += std::snprintf(text + n, sizeof text - size_t(n), ".%06d", nanos / 1'000);
        else
            n += std::snprintf(text + n, sizeof text - size_t(n), ".%09d", nanos);
    }
    std::snprintf(text + n, sizeof text - size_t(n), "Z");
    return QString::fromLatin1(text);
}

// A double as it reads back from protobuf's text: a whole number as an integer.
QJsonValue number(double d) {
    // JSON has no numbers for these, so they are written as text, a form readValue does not take
    // for a double.
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // 3.0 is written as 3. Negative zero stays a double, since an integer would lose its sign.
    if (std::floor(d) == d && std::fabs(d) < 1e15 && !(d == 0 && std::signbit(d)))
        return qint64(d);
    return d;
}

std::optional<QJsonObject> writeMessage(const pb::Message& message);

// `index` matters only for a repeated field; for a single one the caller passes 0.
std::optional<QJsonValue> writeValue(const pb::Message& message, const pb::FieldDescriptor* field, int index) {
    const pb::Reflection* r = message.GetReflection();
    const bool list = field->is_repeated();
    switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32:
        return qint64(list ? r->GetRepeatedInt32(message, field, index) : r->GetInt32(message, field));
    case pb::FieldDescriptor::CPPTYPE_UINT32:
        // Widened to a signed 64-bit number, which holds every quint32.
        return qint64(list ? r->GetRepeatedUInt32(message, field, index) : r->GetUInt32(message, field));
    case pb::FieldDescriptor::CPPTYPE_INT64:
        // 64-bit numbers go out as text, because readers that keep JSON numbers as doubles lose
        // digits beyond 2^53. integer() accepts both forms.
        return QString::number(list ? r->GetRepeatedInt64(message, field, index) : r->GetInt64(message, field));
    case pb::FieldDescriptor::CPPTYPE_UINT64:
        return QString::number(list ? r->GetRepeatedUInt64(message, field, index) : r->GetUInt64(message, field));
    case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        return number(list ? r->GetRepeatedDouble(message, field, index) : r->GetDouble(message, field));
    case pb::FieldDescriptor::CPPTYPE_FLOAT: return std::nullopt; // protobuf writes a float's shortest text: left to it
    case pb::FieldDescriptor::CPPTYPE_BOOL:
        return list ? r->GetRepeatedBool(message, field, index) : r->GetBool(message, field);
    case pb::FieldDescriptor::CPPTYPE_ENUM: {
        // Fetched as a number, so a value the enum does not name can still be written, as that
        // number.
        const int value = list ? r->GetRepeatedEnumValue(message, field, index) : r->GetEnumValue(message, field);
        if (const auto* named = field->enum_type()->FindValueByNumber(value))
            return QString::fromStdString(named->name());
        return qint64(value);
    }
    case pb::FieldDescriptor::CPPTYPE_STRING: {
        // Reflection may build the string here when the field does not hold a std::string, so
        // `bytes` can point into it and it must live until the text is made.
        std::string scratch;
        const std::string& bytes = list ? r->GetRepeatedStringReference(message, field, index, &scratch)
                                        : r->GetStringReference(message, field, &scratch);
        if (field->type() == pb::FieldDescriptor::TYPE_BYTES)
            return QString::fromLatin1(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64());
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
        const pb::Message& inner = list ? r->GetRepeatedMessage(message, field, index) : r->GetMessage(message, field);
        if (field->message_type()->full_name() == pb::Timestamp::descriptor()->full_name()) {
            // Timestamps are handled before the recursion, because writeMessage refuses well-known
            // types. One outside the years 1 to 9999 fails the whole message.
            const auto* at = dynamic_cast<const pb::Timestamp*>(&inner);
            if (!at)
                return std::nullopt;
            const auto text = timestampText(*at);
            return text ? std::optional<QJsonValue>(*text) : std::nullopt;
        }
        const auto object = writeMessage(inner);
        return object ? std::optional<QJsonValue>(*object) : std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<QJsonObject> writeMessage(const pb::Message& message) {
    const pb::Descriptor* type = message.GetDescriptor();
    if (type->well_known_type() != pb::Descriptor::WELLKNOWNTYPE_UNSPECIFIED)
        return std::nullopt; // their JSON is no object of fields
    const pb::Reflection* r = message.GetReflection();
    std::vector<const pb::FieldDescriptor*> fields;
    // What is set, as protobuf's printer sees it: a field with presence when present, others when not default.
    r->ListFields(message, &fields);
    QJsonObject out;
    for (const pb::FieldDescriptor* field : fields) {
        if (field->is_map() || field->is_extension())
            return std::nullopt;
        // Only the JSON name is written, while the reader also accepts the proto name.
        const QString name = QString::fromStdString(field->json_name());
        if (!field->is_repeated()) {
            auto value = writeValue(message, field, 0);
            if (!value)
                return std::nullopt;
            out.insert(name, *value);
            continue;
        }
        QJsonArray items;
        for (int i = 0, n = r->FieldSize(message, field); i < n; ++i) {
            auto value = writeValue(message, field, i);
            if (!value)
                return std::nullopt;
            items.append(*value);
        }
        out.insert(name, items);
    }
    return out;
}

} // namespace

// `out` is neither cleared first nor restored on failure: list values are added to what it holds,
// and after false it may be partly filled. Pass an empty message and discard or clear it when this
// fails.
bool readProtoJson(const QJsonObject& json, pb::Message& out) { return readMessage(json, out); }

// Gives a complete object or nullopt, never a partial one. A message with nothing set gives an
// empty object.
std::optional<QJsonObject> writeProtoJson(const pb::Message& message) { return writeMessage(message); }

} // namespace testsupport
