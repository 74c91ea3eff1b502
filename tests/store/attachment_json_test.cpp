/*
 * Pins down the conversion between the protobuf Attachment message and its JSON form in both
 * directions. The writing tests start from one sample message, compare the whole output text so
 * that key order counts, and convert the result back to an equal message. The reading tests start
 * from literal JSON and fix which input is defaulted, cut to an integer or refused with
 * DecodeError.
 */
#include "store/attachment_json.h"

#include "core/errors.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

using nlohmann::ordered_json;
using zuno::attachmentFromJson;
using zuno::attachmentJsonText;
using zuno::attachmentToJson;

namespace {

bool same(const zuno::v1::Attachment& a, const zuno::v1::Attachment& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

zuno::v1::Attachment plainAttachment() {
    zuno::v1::Attachment a;
    a.set_file_id("f-1");
    a.set_name("отчёт.pdf");
    a.set_mime("application/pdf");
    a.set_size(123456);
    a.set_width(0);
    a.set_height(0);
    a.set_duration_ms(0);
    a.set_key("a2V5");
    return a;
}

TEST(AttachmentJson, WritesTheEightKeysInOrderAndReadsThemBack) {
    const auto a = plainAttachment();
    EXPECT_EQ(attachmentJsonText(a),
              R"({"fileId":"f-1","name":"отчёт.pdf","mime":"application/pdf","size":123456,"width":0,"height":0,)"
              R"("durationMs":0,"key":"a2V5"})");
    EXPECT_TRUE(same(attachmentFromJson(attachmentToJson(a)), a));
}

TEST(AttachmentJson, OptionalMembersFollowInOrderOnlyWhenPresent) {
    auto a = plainAttachment();
    a.set_name("voice.ogg");
    a.add_waveform(0);
    a.add_waveform(31);
    a.add_waveform(255);
    // The explicit length is needed because the literal starts with a zero byte, where a plain C
    // string would end. The bytes 00 01 fe encode to AAH+ in Base64, and the plus sign shows the
    // standard alphabet rather than the URL-safe one.
    a.set_thumb(std::string("\x00\x01\xfe", 3));
    a.set_expired(true);
    EXPECT_EQ(attachmentJsonText(a),
              R"({"fileId":"f-1","name":"voice.ogg","mime":"application/pdf","size":123456,"width":0,"height":0,)"
              R"("durationMs":0,"key":"a2V5","waveform":[0,31,255],"thumb":"AAH+","expired":true})");
    EXPECT_TRUE(same(attachmentFromJson(attachmentToJson(a)), a));

    a.set_expired(false); // only a set flag is written
    EXPECT_FALSE(attachmentToJson(a).contains("expired"));
}

TEST(AttachmentJson, MissingOrNullMembersReadAsEmpty) {
    for (const char* text : {"{}", R"({"fileId":null,"size":null,"thumb":null,"waveform":null,"expired":null})"}) {
        SCOPED_TRACE(text);
        const auto a = attachmentFromJson(ordered_json::parse(text));
        EXPECT_EQ(a.file_id(), "");
        EXPECT_EQ(a.name(), "");
        EXPECT_EQ(a.mime(), "");
        EXPECT_EQ(a.key(), "");
        EXPECT_EQ(a.size(), 0);
        EXPECT_EQ(a.width(), 0);
        EXPECT_EQ(a.duration_ms(), 0);
        EXPECT_TRUE(a.thumb().empty());
        EXPECT_EQ(a.waveform_size(), 0);
        // Presence is tested, not the value: a null must leave the field unset, not set to false.
        EXPECT_FALSE(a.has_expired());
    }
}

TEST(AttachmentJson, NumbersAreCutToIntegers) {
    // Fractions are cut toward zero, so -3.7 gives -3 and not -4, and 1e3 is accepted as 1000
    // although it is written in floating-point form.
    const auto a = attachmentFromJson(ordered_json::parse(R"({"size":12.9,"width":-3.7,"height":1e3,"durationMs":5})"));
    EXPECT_EQ(a.size(), 12);
    EXPECT_EQ(a.width(), -3);
    EXPECT_EQ(a.height(), 1000);
    EXPECT_EQ(a.duration_ms(), 5);
}

TEST(AttachmentJson, OnlyJsonTrueSetsExpired) {
    for (const char* value : {"false", "\"true\"", "1", "{}"}) {
        SCOPED_TRACE(value);
        // A value of another type is ignored here without an exception, unlike the wrong types of
        // other members below.
        const auto a = attachmentFromJson(ordered_json::parse(std::string(R"({"expired":)") + value + "}"));
        EXPECT_FALSE(a.has_expired());
    }
}

TEST(AttachmentJson, WrongTypesAndBadContentThrow) {
    // The texts are all valid JSON, so the exception has to come from the conversion and not from
    // the parser. Note the last one: a waveform entry of 2.5 is refused, while a size of 12.9 is
    // cut.
    const char* cases[] = {
        R"([])",
        R"({"fileId":5})",
        R"({"key":["k"]})",
        R"({"size":"12"})",
        R"({"width":true})",
        R"({"thumb":"***"})",
        R"({"thumb":12})",
        R"({"waveform":"1,2"})",
        R"({"waveform":[1,"2"]})",
        R"({"waveform":[1,2.5]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(attachmentFromJson(ordered_json::parse(text)), zuno::DecodeError);
    }
}

} // namespace
