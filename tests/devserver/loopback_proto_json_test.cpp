// The state file's own protobuf JSON reader and writer against protobuf's: the
// same objects out, the same messages in, and what they leave to protobuf.
#include "devserver/loopback_proto_json.h"
#include "devserver/loopback_service.h"
#include "devserver/loopback_state_json.h"

#include "support/scoped_env.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using google::protobuf::util::MessageDifferencer;
using testsupport::readProtoJson;
using testsupport::writeProtoJson;
namespace v1 = zuno::v1;
namespace pb = google::protobuf;

QJsonObject protobufWrites(const pb::Message& message) {
    std::string json;
    EXPECT_TRUE(pb::util::MessageToJsonString(message, &json, {}).ok());
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

template <typename T>
T protobufReads(const QJsonObject& object) {
    T out;
    const std::string json = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_TRUE(pb::util::JsonStringToMessage(json, &out).ok()) << json;
    return out;
}

// Written as protobuf writes it, and read back whole.
template <typename T>
void expectAsProtobuf(const T& message) {
    const auto written = writeProtoJson(message);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(QJsonDocument(*written).toJson(), QJsonDocument(protobufWrites(message)).toJson());
    T read;
    ASSERT_TRUE(readProtoJson(protobufWrites(message), read));
    EXPECT_TRUE(MessageDifferencer::Equals(read, message)) << read.DebugString() << "\n" << message.DebugString();
}

TEST(StateProtoJson, EveryRecordOfTheDemoWorldIsWrittenAndReadAsProtobufDoes) {
    testsupport::ScopedManualClock clock;
    testsupport::LoopbackService service;
    service.seedDemo();
    const QJsonObject root = QJsonDocument::fromJson(service.lastingState()).object();
    int records = 0;
    for (const QJsonValue& chat : root[u"chats"].toArray()) {
        expectAsProtobuf(protobufReads<v1::Chat>(chat[u"chat"].toObject()));
        for (const QJsonValue& member : chat[u"members"].toArray())
            expectAsProtobuf(protobufReads<v1::Member>(member.toObject()));
        for (const QJsonValue& message : chat[u"messages"].toArray()) {
            expectAsProtobuf(protobufReads<v1::Message>(message.toObject()));
            ++records;
        }
    }
    const QJsonObject logs = root[u"updateLogs"].toObject();
    for (auto log = logs.begin(); log != logs.end(); ++log)
        for (const QJsonValue& update : log.value().toArray()) {
            expectAsProtobuf(protobufReads<v1::Update>(update.toObject()));
            ++records;
        }
    for (const QJsonValue& account : root[u"accounts"].toArray())
        expectAsProtobuf(protobufReads<v1::Account>(account[u"account"].toObject()));
    EXPECT_GT(records, 100) << "the demo world is what exercises the kinds of records";
}

TEST(StateProtoJson, EdgesOfTimesNumbersEnumsAndBytesAreWrittenAndReadAsProtobufDoes) {
    struct Row {
        const char* what;
        qint64 seconds;
        int nanos;
    };
    const Row times[] = {
        {"a whole second", 1'700'000'000, 0},
        {"milliseconds", 1'700'000'000, 123'000'000},
        {"microseconds", 1'700'000'000, 123'456'000},
        {"nanoseconds", 1'700'000'000, 123'456'789},
        {"before 1970", -86'399, 500'000'000},
        {"the first day of year 1", -62'135'596'800, 0},
        {"a leap day", 951'782'400, 0}, // 2000-02-29
        {"the last second of 9999", 253'402'300'799, 999'999'999},
    };
    for (const Row& row : times) {
        SCOPED_TRACE(row.what);
        v1::Message message;
        message.mutable_created_at()->set_seconds(row.seconds);
        message.mutable_created_at()->set_nanos(row.nanos);
        expectAsProtobuf(message);
    }

    v1::Message numbers;
    numbers.set_sender_id(9'007'199'254'740'993); // past what a double holds exactly
    numbers.set_reply_to_seq(-5);
    numbers.set_kind(static_cast<v1::MessageKind>(999)); // a kind this build does not know
    numbers.set_deleted(false);                          // present though false
    numbers.set_text("Привет, \"мир\"\n");
    auto* attachment = numbers.mutable_attachment();
    attachment->set_thumb(std::string("\x00\xff\x10 binary", 10));
    attachment->set_width(std::numeric_limits<qint32>::min());
    attachment->add_waveform(std::numeric_limits<quint32>::max());
    attachment->add_waveform(0);
    numbers.add_entities(); // an empty element of a list
    expectAsProtobuf(numbers);

    for (const double value : {55.75, 37.0, -0.5, 1e20, 123456789012345.0, 1e-7}) {
        SCOPED_TRACE(value);
        v1::GeoPoint point;
        point.set_latitude(value);
        point.set_longitude(-value);
        expectAsProtobuf(point);
    }
}

TEST(StateProtoJson, WhatTheReaderDoesNotKnowIsLeftToProtobuf) {
    const struct {
        const char* what;
        QJsonObject json;
    } rows[] = {
        {"a time with an offset", {{"createdAt", "2025-01-01T13:00:00+03:00"}}},
        {"a time without its zone", {{"createdAt", "2025-01-01T10:00:00"}}},
        {"a day past its month's end", {{"createdAt", "2025-02-29T10:00:00Z"}}},
        {"a 64-bit number past a double's precision", {{"senderId", 9007199254740993.0}}},
        {"a fraction where a whole number belongs", {{"seq", 1.5}}},
        {"a field the contracts lack", {{"colour", "red"}}},
        {"a kind nobody named", {{"kind", "MESSAGE_KIND_NO_SUCH"}}},
        {"null", {{"text", QJsonValue::Null}}},
        {"a list where one value belongs", {{"text", QJsonArray{"a"}}}},
        {"bytes in the URL-safe alphabet", {{"attachment", QJsonObject{{"thumb", "-_8="}}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        v1::Message message;
        EXPECT_FALSE(readProtoJson(row.json, message));
    }

    // Such a record still loads, read by protobuf.
    testsupport::ScopedManualClock clock;
    testsupport::LoopbackService service;
    service.seedDemo();
    QJsonObject root = QJsonDocument::fromJson(service.lastingState()).object();
    QJsonArray chats = root[u"chats"].toArray();
    QJsonObject chat = chats[0].toObject();
    QJsonArray messages = chat[u"messages"].toArray();
    QJsonObject first = messages[0].toObject();
    first[u"createdAt"] = QStringLiteral("2025-01-01T13:00:00.5+03:00");
    messages[0] = first;
    chat[u"messages"] = messages;
    chats[0] = chat;
    root[u"chats"] = chats;
    testsupport::LoopbackService restarted;
    restarted.restoreLastingState(QJsonDocument(root).toJson());
    const qint64 chatId = chat[u"chat"][u"id"].toString().toLongLong();
    const auto createdAt = restarted.messages(chatId).front().created_at();
    EXPECT_EQ(createdAt.seconds(), 1'735'725'600); // 2025-01-01T10:00:00Z
    EXPECT_EQ(createdAt.nanos(), 500'000'000);
}

} // namespace
