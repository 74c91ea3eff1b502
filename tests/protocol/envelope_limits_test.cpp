/*
 * Checks the limits applied to the raw bytes of an envelope: how many message objects it would
 * create and how many bytes of unknown fields it carries. The tests build real envelopes,
 * serialise them and hand the bytes to the limit functions together with the envelope descriptor.
 * Some also go through the connection's parser, to show that a refusal becomes an exception and
 * that accepted bytes survive unchanged. Many cases come in pairs, one at a bound and one just
 * past it.
 */
#include "protocol/envelope_limits.h"

#include "core/wire_limits.h"
#include "protocol/connection.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/wire_format_lite.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace v1 = zuno::v1;
namespace limits = zuno::envelope_limits;

QByteArray bytesOf(const v1::Envelope& e) { return QByteArray::fromStdString(e.SerializeAsString()); }

using google::protobuf::internal::WireFormatLite;
// No contract uses it: the field of a newer server.
constexpr int kUnknownNumber = 536'870'000;

// Reflection reaches the unknown fields of any message type, so the same helpers can fill an
// envelope, an update or a nested message.
google::protobuf::UnknownFieldSet& unknownOf(google::protobuf::Message& m) {
    return *m.GetReflection()->MutableUnknownFields(&m);
}

// A length-delimited field of `number` taking exactly `size` bytes on the wire.
void addDelimited(google::protobuf::Message& m, int number, qsizetype size) {
    using google::protobuf::io::CodedOutputStream;
    // The tag's own size is part of the requested total; for kUnknownNumber it is five bytes.
    const qsizetype tag = CodedOutputStream::VarintSize32(WireFormatLite::MakeTag(number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
    qsizetype payload = 0;
    // The payload depends on the length prefix and the prefix on the payload, so prefix sizes are
    // tried until they agree. For 200 bytes with a 5-byte tag, a 1-byte prefix leaves 194, which
    // needs two; a 2-byte prefix leaves 193, which fits.
    for (qsizetype lengthBytes = 1;; ++lengthBytes) {
        payload = size - tag - lengthBytes;
        if (qsizetype(CodedOutputStream::VarintSize32(quint32(payload))) == lengthBytes)
            break;
    }
    unknownOf(m).AddLengthDelimited(number, std::string(size_t(payload), 'u'));
}

// What a list costs is its objects and its bytes, never its length alone.
constexpr int kLongList = 50'000;

TEST(EnvelopeLimits, ListsAreBoundedByTheirObjectsNotTheirLength) {
    struct Row {
        const char* name;
        std::function<void(v1::Envelope&)> fill;
        bool refused;
    };
    const Row rows[] = {
        {"nothing", [](v1::Envelope&) {}, false},
        {"a chat list of a large account",
         [](v1::Envelope& e) {
             // Each item makes three objects: itself, its chat and its counterparty. With the list
             // that is 150,001, which must still be accepted.
             for (int i = 0; i < kLongList; ++i) {
                 auto* item = e.mutable_chat_list()->add_items();
                 item->mutable_chat()->set_id(i + 1);
                 item->mutable_chat()->set_title("chat");
                 item->mutable_counterparty()->set_id(i + 2);
             }
         },
         false},
        {"updates up to the object bound",
         [](v1::Envelope& e) {
             for (int i = 0; i < limits::kMaxMessages - 1; ++i) // the batch is one more
                 e.mutable_update_batch()->add_updates();
         },
         false},
        {"one object beyond it",
         [](v1::Envelope& e) {
             // kMaxMessages updates and the batch around them come to one more than the bound.
             for (int i = 0; i < limits::kMaxMessages; ++i)
                 e.mutable_update_batch()->add_updates();
         },
         true},
        {"packed numbers: their bytes bound them",
         [](v1::Envelope& e) {
             // Repeated numbers create no message objects, so a long run of them does not count
             // towards the object bound.
             for (int i = 0; i < kLongList; ++i)
                 e.mutable_new_message()->mutable_message()->mutable_attachment()->add_waveform(i % 100);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v1::Envelope e;
        row.fill(e);
        const QByteArray bytes = bytesOf(e);
        // Keeps each row within the overall message size, so that a refusal is not owed to sheer
        // length.
        ASSERT_LE(bytes.size(), core::kMaxServerMessageBytes);
        EXPECT_EQ(limits::excess(bytes, v1::Envelope::descriptor()).has_value(), row.refused);
    }
}

TEST(EnvelopeLimits, NestedMessagesAreCountedTogether) {
    // Each list short, yet more objects in all than one envelope may make.
    constexpr int kUpdates = 10'000;
    auto withEntities = [](int perUpdate) {
        v1::Envelope e;
        for (int i = 0; i < kUpdates; ++i) {
            auto* message = e.mutable_update_batch()->add_updates()->mutable_message();
            for (int j = 0; j < perUpdate; ++j)
                message->add_entities();
        }
        return bytesOf(e);
    };
    // The batch, then per update: itself, its message and the entities.
    const int fits = (limits::kMaxMessages - 1 - 2 * kUpdates) / kUpdates;
    // With n entities per update the total is 1 + 10,000 * (2 + n). The division above rounds
    // down, so fits is the largest n within the bound, and one more entity per update goes past
    // it.
    EXPECT_FALSE(limits::excess(withEntities(fits), v1::Envelope::descriptor()));
    EXPECT_TRUE(limits::excess(withEntities(fits + 1), v1::Envelope::descriptor()));
}

TEST(EnvelopeLimits, TheRequestIdIsReadWithoutParsing) {
    v1::Envelope reply;
    reply.set_request_id(77);
    // The batch and its updates exceed the object bound, yet the id of such a reply can still be
    // read.
    for (int i = 0; i < limits::kMaxMessages; ++i)
        reply.mutable_update_batch()->add_updates();
    EXPECT_EQ(limits::requestIdOf(bytesOf(reply)), 77u);
    reply.clear_request_id();
    EXPECT_EQ(limits::requestIdOf(bytesOf(reply)), 0u) << "a push";
    // Bytes that break off in the middle give 0, the same result as a push.
    EXPECT_EQ(limits::requestIdOf(QByteArray("\xff\xff", 2)), 0u);
}

TEST(EnvelopeLimits, UnknownFieldsAreBoundedByTheirBytesOnTheWire) {
    const qsizetype cap = limits::kMaxUnknownBytes;
    struct Row {
        const char* name;
        std::function<void(v1::Envelope&)> fill;
        bool refused;
    };
    // An empty group takes ten bytes and the loop adds cap / 10 + 1 of them, which always passes
    // the cap. The long text is four times the cap but known, so it does not count.
    const Row rows[] = {
        {"unknown bytes at the limit", [&](v1::Envelope& e) { addDelimited(e, kUnknownNumber, cap); }, false},
        {"one byte beyond it", [&](v1::Envelope& e) { addDelimited(e, kUnknownNumber, cap + 1); }, true},
        {"spread over the updates of a batch, within it",
         [&](v1::Envelope& e) {
             for (int i = 0; i < 1000; ++i)
                 addDelimited(*e.mutable_update_batch()->add_updates(), kUnknownNumber, cap / 1000);
         },
         false},
        {"spread over the updates of a batch, beyond it",
         [&](v1::Envelope& e) {
             // Each field is one byte over an even share, so a thousand of them pass the cap even
             // when the division rounds down. They also sit one message deeper than in the row
             // before.
             for (int i = 0; i < 1000; ++i)
                 addDelimited(*e.mutable_update_batch()->add_updates()->mutable_message(), kUnknownNumber,
                              cap / 1000 + 1);
         },
         true},
        {"empty groups, the dearest to parse",
         [&](v1::Envelope& e) {
             // Start and end tag: ten bytes on the wire, a whole field set in memory.
             for (qsizetype i = 0; i <= cap / 10; ++i)
                 unknownOf(e).AddGroup(kUnknownNumber);
         },
         true},
        {"a known number in another wire type",
         [&](v1::Envelope& e) {
             e.mutable_heartbeat();
             // The number is known but the wire type is not the one declared, so protobuf keeps
             // the field as unknown and its bytes count.
             addDelimited(e, v1::Envelope::kRequestIdFieldNumber, cap + 1);
         },
         true},
        {"a long known text", [&](v1::Envelope& e) { e.mutable_new_message()->mutable_message()->set_text(std::string(size_t(4 * cap), 't')); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v1::Envelope e;
        row.fill(e);
        const QByteArray bytes = bytesOf(e);
        ASSERT_LE(bytes.size(), core::kMaxServerMessageBytes);
        EXPECT_EQ(limits::excess(bytes, v1::Envelope::descriptor()).has_value(), row.refused);
        if (row.refused) {
            EXPECT_THROW(zuno::ZunoConnection::parseServerEnvelope(bytes), zuno::TooLargeError);
            // A refused envelope yields no message to compare with the input.
            continue;
        }
        // What is taken keeps what it does not know, byte for byte.
        EXPECT_EQ(bytesOf(zuno::ZunoConnection::parseServerEnvelope(bytes)), bytes);
    }
}

TEST(EnvelopeLimits, BytesThatDoNotWalkAreLeftToTheParser) {
    // No excess is reported for broken or empty input; whether the bytes are valid is for the
    // parser to decide.
    for (const QByteArray& bytes : {QByteArray("\xff\xff\xff", 3), QByteArray("\x0a\x7f", 2), QByteArray()}) {
        EXPECT_FALSE(limits::excess(bytes, v1::Envelope::descriptor()));
    }
}

TEST(EnvelopeLimits, ParsingRefusesBeforeAllocating) {
    v1::Envelope e;
    for (int i = 0; i < limits::kMaxMessages; ++i)
        e.mutable_update_batch()->add_updates();
    // The two failures stay distinct: a well-formed envelope with too many objects is refused,
    // while unreadable bytes are a decoding error.
    EXPECT_THROW(zuno::ZunoConnection::parseServerEnvelope(bytesOf(e)), zuno::RefusedEnvelopeError);
    EXPECT_THROW(zuno::ZunoConnection::parseServerEnvelope(QByteArray("\xff\xff", 2)), zuno::DecodeError);
}

} // namespace
