/*
 * Pins the protobuf wire contract of Envelope and the helpers that read it. Two tests walk the
 * schema through descriptors and reflection, so a newly added message or body member is covered
 * without touching the tests. The others compare fixed byte strings, written by hand as hex, with
 * what the library encodes and decodes, including odd input such as two bodies, unknown fields and
 * unknown enum numbers. The last test checks how an Error message turns into a ZunoApiError.
 */
#include "protocol/api_error.h"
#include "domain/envelope_util.h"

#include "zuno/v1/envelope.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <set>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;
using zuno::v1::Envelope;

namespace {

// Renders bytes as uppercase pairs with a space between them, the form in which the expected
// encodings are written below, so a mismatch can be read off directly. An empty input gives an
// empty string.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: with a signed char, 0xB2 would be negative and c >> 4 would index
    // before the digits. Here it gives digits[11] and digits[2], "B2".
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes int values so that a byte such as 0xB2 can stand in a braced list without a narrowing
// error. Zero bytes are kept, since each value is appended one by one rather than read from a C
// string.
std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

// Sets every field of a message to a non-default value (one element for lists,
// the first member of each oneof), recursing a little into sub-messages.
void fill(Message* msg, int depth) {
    const Descriptor* d = msg->GetDescriptor();
    const auto* r = msg->GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        // Setting a second member of a oneof would clear the first, so only index 0 is filled.
        // real_containing_oneof ignores the synthetic oneof behind a proto3 optional field, and
        // such fields are therefore filled like plain ones.
        if (f->real_containing_oneof() && f->index_in_oneof() != 0)
            continue;
        if (f->is_map())
            continue;
        const bool rep = f->is_repeated();
        // The numbers are picked to expose lossy handling: 1 << 40 does not fit in 32 bits, 1 <<
        // 63 needs the top bit, and 55.75 and 0.5 are exact in binary, so equality after a round
        // trip is fair. The text is valid UTF-8 outside ASCII.
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: rep ? r->AddInt32(msg, f, -7) : r->SetInt32(msg, f, -7); break;
        case FieldDescriptor::CPPTYPE_INT64: rep ? r->AddInt64(msg, f, 1LL << 40) : r->SetInt64(msg, f, 1LL << 40); break;
        case FieldDescriptor::CPPTYPE_UINT32: rep ? r->AddUInt32(msg, f, 7) : r->SetUInt32(msg, f, 7); break;
        case FieldDescriptor::CPPTYPE_UINT64: rep ? r->AddUInt64(msg, f, 1ULL << 63) : r->SetUInt64(msg, f, 1ULL << 63); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: rep ? r->AddDouble(msg, f, 55.75) : r->SetDouble(msg, f, 55.75); break;
        case FieldDescriptor::CPPTYPE_FLOAT: rep ? r->AddFloat(msg, f, 0.5f) : r->SetFloat(msg, f, 0.5f); break;
        case FieldDescriptor::CPPTYPE_BOOL: rep ? r->AddBool(msg, f, true) : r->SetBool(msg, f, true); break;
        case FieldDescriptor::CPPTYPE_STRING: rep ? r->AddString(msg, f, "тест") : r->SetString(msg, f, "тест"); break;
        case FieldDescriptor::CPPTYPE_ENUM: {
            // Takes the number of the enum value declared last, because the first one is normally
            // the zero default.
            const int last = f->enum_type()->value(f->enum_type()->value_count() - 1)->number();
            rep ? r->AddEnumValue(msg, f, last) : r->SetEnumValue(msg, f, last);
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: {
            // Merely asking for the sub-message marks it present, even when the depth limit leaves
            // it empty.
            Message* sub = rep ? r->AddMessage(msg, f) : r->MutableMessage(msg, f);
            // Bounds the recursion for message types that contain themselves. Started at 0, it
            // fills levels 0, 1 and 2; messages below that are created but stay empty.
            if (depth < 2)
                fill(sub, depth + 1);
            break;
        }
        }
    }
}

// Lists the members of the oneof in declaration order, which the round-trip test relies on when it
// checks that the numbers rise. The oneof has to be called "body", since the lookup result is used
// without a null check.
std::vector<const FieldDescriptor*> bodyMembers() {
    std::vector<const FieldDescriptor*> out;
    const auto* oneof = Envelope::descriptor()->FindOneofByName("body");
    for (int i = 0; i < oneof->field_count(); ++i)
        out.push_back(oneof->field(i));
    return out;
}

} // namespace

// The client writes what it set, also at the default, and nothing else: every
// singular field outside a oneof tracks presence. Only the request id does not
// (id 0 is its absence on the wire).
TEST(Envelope, EverySingularFieldTracksPresence) {
    // Every message of every contract file the envelope imports, also those no
    // envelope member reaches.
    std::vector<const Descriptor*> todo;
    std::set<const google::protobuf::FileDescriptor*> files;
    std::vector<const google::protobuf::FileDescriptor*> fileTodo{Envelope::descriptor()->file()};
    while (!fileTodo.empty()) {
        const auto* f = fileTodo.back();
        fileTodo.pop_back();
        // Imports of other packages, such as the well-known types, do not follow the presence rule
        // and end the walk here. The failed insert stops a file that is imported along several
        // paths from being visited twice.
        if (f->package() != "zuno.v1" || !files.insert(f).second)
            continue;
        for (int i = 0; i < f->dependency_count(); ++i)
            fileTodo.push_back(f->dependency(i));
        for (int i = 0; i < f->message_type_count(); ++i)
            todo.push_back(f->message_type(i));
    }
    std::vector<std::string> missing;
    bool sawNested = false;
    while (!todo.empty()) {
        const Descriptor* d = todo.back();
        todo.pop_back();
        // containing_type is null for a top-level message, so this turns true only once a nested
        // one has come off the list.
        sawNested = sawNested || d->containing_type();
        for (int i = 0; i < d->field_count(); ++i) {
            const FieldDescriptor* f = d->field(i);
            // Repeated fields have no presence by design and are skipped. Offenders are collected
            // rather than asserted one by one, so a single run names them all.
            if (!f->is_repeated() && !f->has_presence() && f->full_name() != "zuno.v1.Envelope.request_id")
                missing.push_back(f->full_name());
        }
        for (int i = 0; i < d->nested_type_count(); ++i)
            todo.push_back(d->nested_type(i));
    }
    // This check and the next keep the test from passing emptily: a walk that stopped at the first
    // file, or at top-level messages, would also find nothing missing.
    EXPECT_GT(files.size(), 1u) << "the imports were not followed";
    EXPECT_TRUE(sawNested) << "nested messages were not visited";
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
}

TEST(Envelope, EveryMemberRoundTripsAndIsNamed) {
    int lastNumber = 0;
    for (const FieldDescriptor* member : bodyMembers()) {
        SCOPED_TRACE(member->name());
        // Field numbers start at 1, so the first member always passes against 0. After that a
        // member declared out of order, or below its predecessor, fails.
        EXPECT_GT(member->number(), lastNumber) << "members in field-number order";
        lastNumber = member->number();

        Envelope env;
        env.set_request_id(7);
        // Selects the member in the oneof through reflection, which requires every body member to
        // be of message type.
        fill(env.GetReflection()->MutableMessage(&env, member), 0);
        const std::string bytes = env.SerializeAsString();

        Envelope back;
        ASSERT_TRUE(back.ParseFromString(bytes));
        // The generated case enum uses the field numbers as its values, hence the comparison as
        // int.
        EXPECT_EQ(int(zuno::whichBody(back)), member->number());
        EXPECT_TRUE(MessageDifferencer::Equals(env, back));
        // The name is built from the camel-case JSON name, so hello_ack is expected as
        // "Envelope_Body.helloAck".
        EXPECT_EQ(zuno::bodyName(back).toStdString(), "Envelope_Body." + member->json_name());
        EXPECT_EQ(back.SerializeAsString(), bytes);
    }
    EXPECT_EQ(zuno::bodyName(Envelope()), QStringLiteral("Envelope_Body.notSet"));
}

TEST(Envelope, ByteExamplesEncodeExactly) {
    struct Case {
        const char* name;
        std::function<Envelope()> make;
        std::string hexBytes;
    };
    // Each key is a varint of field number * 8 + wire type, low seven bits first. For "B2 05" that
    // is 0x32 + 5 * 128 = 690 = 86 * 8 + 2: field 86, length-delimited, followed by length 00. The
    // id 300 becomes "AC 02", as 0x2C + 2 * 128 = 300.
    const std::vector<Case> cases = {
        {"heartbeat with id 5", [] { Envelope e; e.set_request_id(5); e.mutable_heartbeat(); return e; }, "08 05 B2 05 00"},
        {"reconnectRequired push", [] { Envelope e; e.mutable_reconnect_required(); return e; }, "BA 01 00"},
        {"ok for id 300", [] { Envelope e; e.set_request_id(300); e.mutable_ok(); return e; }, "08 AC 02 A2 03 00"},
        {"hello key", [] { Envelope e; e.mutable_hello(); return e; }, "52 00"},
        {"helloAck key", [] { Envelope e; e.mutable_hello_ack(); return e; }, "5A 00"},
        {"error key", [] { Envelope e; e.mutable_error(); return e; }, "A2 06 00"},
        {"conferenceKick key", [] { Envelope e; e.mutable_conference_kick(); return e; }, "A2 1D 00"},
        {"callStart key", [] { Envelope e; e.mutable_call_start(); return e; }, "D2 04 00"},
        {"callStartSelected key", [] { Envelope e; e.mutable_call_start_selected(); return e; }, "8A 0F 00"},
        {"profileUpdated key", [] { Envelope e; e.mutable_profile_updated(); return e; }, "A2 05 00"},
        {"accountUpdated key", [] { Envelope e; e.mutable_account_updated(); return e; }, "AA 05 00"},
        {"later member replaces earlier", [] { Envelope e; e.mutable_hello()->set_client_name("x"); e.mutable_heartbeat(); return e; }, "B2 05 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.make().SerializeAsString()), c.hexBytes);
    }
}

TEST(Envelope, DecodingOddBodies) {
    Envelope e;
    // ParseFromString clears the message first, so the one object can be reused without anything
    // leaking from one step into the next.
    ASSERT_TRUE(e.ParseFromString(bytesOf({0x08, 0x05, 0xB2, 0x05, 0x00})));
    EXPECT_EQ(e.request_id(), 5u);
    EXPECT_TRUE(e.has_heartbeat());

    // Two members: the later one wins.
    ASSERT_TRUE(e.ParseFromString(bytesOf({0x52, 0x00, 0xB2, 0x05, 0x00})));
    EXPECT_EQ(zuno::whichBody(e), Envelope::kHeartbeat);

    // Only the id.
    ASSERT_TRUE(e.ParseFromString(bytesOf({0x08, 0x09})));
    EXPECT_EQ(zuno::whichBody(e), Envelope::BODY_NOT_SET);

    // Field 300 belongs to no member: kept as unknown, no member present.
    ASSERT_TRUE(e.ParseFromString(bytesOf({0xE2, 0x12, 0x00})));
    EXPECT_EQ(zuno::whichBody(e), Envelope::BODY_NOT_SET);
    EXPECT_FALSE(e.has_hello());
    // The unknown field is written back byte for byte, so passing an envelope through this client
    // does not lose it.
    EXPECT_EQ(hex(e.SerializeAsString()), "E2 12 00");

    // Garbage does not decode.
    EXPECT_FALSE(e.ParseFromString(bytesOf({0x52, 0x05, 0x01})));
}

TEST(Envelope, PresenceIsWrittenOnlyForSetFields) {
    zuno::v1::SendMessageRequest req;
    EXPECT_EQ(req.SerializeAsString(), "");
    req.set_chat_id(0);
    req.set_text("");
    // Both fields hold their default value and are still written because they were set: field 1 as
    // "08 00" and field 4 as "22 00".
    EXPECT_EQ(hex(req.SerializeAsString()), "08 00 22 00");
    req.add_entities();
    req.clear_entities();
    EXPECT_EQ(hex(req.SerializeAsString()), "08 00 22 00") << "an empty list is never written";

    zuno::v1::SendMessageRequest back;
    ASSERT_TRUE(back.ParseFromString(req.SerializeAsString()));
    EXPECT_TRUE(back.has_chat_id());
    EXPECT_TRUE(back.has_text());
    EXPECT_FALSE(back.has_reply_to_seq());
}

TEST(Envelope, UnknownEnumNumbersReadAsDefaultAndSurviveReencoding) {
    zuno::v1::Error err;
    // Code 11, which the enum does not declare, followed by the message "x". The raw number stays
    // in the parsed message; only the helpers below map it.
    ASSERT_TRUE(err.ParseFromString(bytesOf({0x08, 0x0B, 0x12, 0x01, 'x'})));
    EXPECT_EQ(zuno::readEnum<zuno::v1::ErrorCode>(err.code()), zuno::v1::ERROR_CODE_UNSPECIFIED);
    EXPECT_EQ(hex(err.SerializeAsString()), "08 0B 12 01 78");
    // valueOf reports an undeclared number as nullopt, whereas readEnum folds it into the zero
    // value. Callers that must tell the two apart need valueOf.
    EXPECT_EQ(zuno::valueOf<zuno::v1::ErrorCode>(11), std::nullopt);
    EXPECT_EQ(zuno::valueOf<zuno::v1::ErrorCode>(4), zuno::v1::ERROR_CODE_NOT_FOUND);

    zuno::v1::Message msg;
    msg.set_kind(zuno::v1::MessageKind(12));
    zuno::v1::Message back;
    ASSERT_TRUE(back.ParseFromString(msg.SerializeAsString()));
    EXPECT_EQ(zuno::readEnum<zuno::v1::MessageKind>(back.kind()), zuno::v1::MessageKind(0));
    EXPECT_EQ(int(back.kind()), 12);

    // An Error with only its message reads as the unspecified code.
    ASSERT_TRUE(err.ParseFromString(bytesOf({0x12, 0x01, 'y'})));
    EXPECT_EQ(err.code(), zuno::v1::ERROR_CODE_UNSPECIFIED);
}

// The text is the code's name in brackets, a space and the message. The space stays when the
// message is empty, as the case with code 6 shows. An undeclared code such as 11 reads as
// unspecified, while rawCode still returns 11.
TEST(ZunoApiError, TextFormNamesTheCode) {
    struct Case {
        int code;
        const char* message;
        const char* text;
        zuno::v1::ErrorCode reads;
    };
    const Case cases[] = {
        {4, "нет такого чата", "[ERROR_CODE_NOT_FOUND] нет такого чата", zuno::v1::ERROR_CODE_NOT_FOUND},
        {6, "", "[ERROR_CODE_PROTOCOL_UNSUPPORTED] ", zuno::v1::ERROR_CODE_PROTOCOL_UNSUPPORTED},
        {0, "x", "[ERROR_CODE_UNSPECIFIED] x", zuno::v1::ERROR_CODE_UNSPECIFIED},
        {11, "new", "[ERROR_CODE_UNSPECIFIED] new", zuno::v1::ERROR_CODE_UNSPECIFIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        zuno::v1::Error wire;
        wire.set_code(zuno::v1::ErrorCode(c.code));
        wire.set_message(c.message);
        const zuno::ZunoApiError e(wire);
        EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(e.code(), c.reads);
        EXPECT_EQ(e.rawCode(), c.code);
        EXPECT_STREQ(e.what(), c.text);
    }
}
