/*
 * Pins the stored JSON form of outbox entries and their pending media, and the change from an
 * entry waiting for an upload to one holding its attachment. Writing is checked against exact
 * dumped text, so member order and written defaults count as part of the format. Reading is
 * checked from both sides: absent or null optional members fall back to defaults, while missing
 * required members, wrong types and numbers too large for their field raise DecodeError. The tests
 * share two fixtures, one complete item without pending media and one voice file, and combine them
 * where both are needed.
 */
#include "core/errors.h"
#include "store/outbox_item.h"

#include <gtest/gtest.h>

#include <limits>

namespace zuno {
namespace {

QDateTime localTime(int h, int m, int s, int ms) {
    // The stored text carries no zone offset, so building the value in local time lets the
    // expected strings hold in whatever zone the test runs.
    return QDateTime(QDate(2026, 3, 4), QTime(h, m, s, ms), Qt::LocalTime);
}

PendingMedia voiceFile() {
    PendingMedia media;
    media.localPath = QStringLiteral("/data/pending_media/c1-voice.ogg");
    media.name = QStringLiteral("voice.ogg");
    media.mime = QStringLiteral("audio/ogg");
    media.size = 5120;
    media.durationMs = 1500;
    media.waveform = {1, 2, 31};
    // The bytes 00, ff and 7f must come out as 0, 255 and 127: a signed char would give -1 for the
    // second, and a C string would stop at the first.
    media.thumb = QByteArray::fromHex("00ff7f");
    return media;
}

OutboxItem fullItem() {
    OutboxItem item;
    item.clientMsgId = QStringLiteral("0b7c7a8e-4f1e-4c33-9d2a-1f0e6c3b9a11");
    // This is 2^53 + 1; a detour through a double would turn it into 9007199254740992 and break
    // both the dump and the round trip.
    item.chatId = 9007199254740993; // beyond a double's exact range
    item.text = QStringLiteral("Привет, @bob");
    item.createdAt = localTime(14, 33, 34, 123);
    item.replyToSeq = 17;
    item.kind = v1::MESSAGE_KIND_PHOTO;
    v1::Attachment att;
    att.set_file_id("f1");
    att.set_name("a.jpg");
    att.set_mime("image/jpeg");
    att.set_size(10);
    att.set_width(640);
    att.set_height(480);
    att.set_key("a2V5");
    item.attachment = att;
    item.mediaOperationId = QStringLiteral("op-1");
    v1::Entity mention;
    mention.set_type("mention");
    // The offset counts characters, not UTF-8 bytes: "Привет, " is 8 characters but 14 bytes. The
    // length of 4 includes the @, which the value leaves out.
    mention.set_offset(8);
    mention.set_length(4);
    mention.set_value("bob");
    item.entities.push_back(mention);
    return item;
}

TEST(OutboxItemJson, FullItemIsStoredInFixedOrder) {
    // The attachment's durationMs was never set and is still written as 0, whereas the unset
    // pendingMedia is left out altogether.
    EXPECT_EQ(fullItem().toJson().dump(),
              R"({"clientMsgId":"0b7c7a8e-4f1e-4c33-9d2a-1f0e6c3b9a11","chatId":9007199254740993,)"
              R"("text":"Привет, @bob","createdAt":"2026-03-04T14:33:34.123","kind":2,"mediaOperationId":"op-1",)"
              R"("replyToSeq":17,"entities":[{"type":"mention","offset":8,"length":4,"value":"bob"}],)"
              R"("attachment":{"fileId":"f1","name":"a.jpg","mime":"image/jpeg","size":10,"width":640,)"
              R"("height":480,"durationMs":0,"key":"a2V5"}})");
}

TEST(OutboxItemJson, MinimalItemLeavesOptionalMembersOutAndReadsBackEqual) {
    OutboxItem item;
    item.clientMsgId = QStringLiteral("c1");
    item.chatId = 5;
    // A null string is written as "" and comes back as an empty one; the final comparison still
    // holds because QString treats null and empty as equal.
    item.text = QString();
    item.createdAt = localTime(9, 0, 0, 0);
    const auto json = item.toJson();
    EXPECT_EQ(json.dump(), R"({"clientMsgId":"c1","chatId":5,"text":"","createdAt":"2026-03-04T09:00:00.000","kind":1})");
    EXPECT_EQ(OutboxItem::fromJson(json), item);
}

TEST(OutboxItemJson, FullItemRoundTrips) {
    auto item = fullItem();
    item.pendingMedia = voiceFile();
    // Going through dumped text rather than the JSON object also covers parsing of the large
    // chatId and the Cyrillic text.
    EXPECT_EQ(OutboxItem::fromJson(OrderedJson::parse(item.toJson().dump())), item);
}

TEST(PendingMediaJson, AlwaysWritesEveryMemberInOrder) {
    EXPECT_EQ(voiceFile().toJson().dump(),
              R"({"localPath":"/data/pending_media/c1-voice.ogg","size":5120,"name":"voice.ogg","mime":"audio/ogg",)"
              R"("width":0,"height":0,"durationMs":1500,"waveform":[1,2,31],"thumb":[0,255,127]})");
    // Unlike the optional members of an item, zeros, empty strings and empty lists are written out
    // here.
    PendingMedia empty;
    empty.localPath = QStringLiteral("p");
    EXPECT_EQ(empty.toJson().dump(),
              R"({"localPath":"p","size":0,"name":"","mime":"","width":0,"height":0,"durationMs":0,"waveform":[],"thumb":[]})");
}

TEST(PendingMediaJson, ReadsDefaultsAndTheIntegerPartOfARealSize) {
    // A fractional size is cut towards zero, so 1234.9 gives 1234; a fractional chatId, by
    // contrast, is refused.
    const auto media = PendingMedia::fromJson(
        OrderedJson::parse(R"({"localPath":"p","name":"n","mime":"m","size":1234.9})"));
    EXPECT_EQ(media.size, 1234);
    EXPECT_EQ(media.width, 0);
    EXPECT_TRUE(media.waveform.isEmpty());
    EXPECT_TRUE(media.thumb.isEmpty());
}

TEST(OutboxItemJson, UnknownKindReadsAsText) {
    const auto item = OutboxItem::fromJson(OrderedJson::parse(
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00.000","kind":999})"));
    // An unrecognised number falls back to text so the entry stays readable, but an entry with no
    // kind at all is an error.
    EXPECT_EQ(item.kind, v1::MESSAGE_KIND_TEXT);
}

TEST(OutboxItemJson, NullOptionalMembersReadAsAbsent) {
    const auto item = OutboxItem::fromJson(OrderedJson::parse(
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00.000","kind":1,)"
        R"("replyToSeq":null,"entities":null,"attachment":null,"pendingMedia":null})"));
    EXPECT_FALSE(item.replyToSeq);
    EXPECT_TRUE(item.entities.empty());
    EXPECT_FALSE(item.attachment);
    EXPECT_FALSE(item.pendingMedia);
    EXPECT_TRUE(item.mediaOperationId.isEmpty());
}

TEST(OutboxItemJson, EntityDefaults) {
    // Only the type is required of an entity. The createdAt here also shows that the milliseconds
    // may be missing.
    const auto item = OutboxItem::fromJson(OrderedJson::parse(
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00","kind":1,"entities":[{"type":"bold"}]})"));
    ASSERT_EQ(item.entities.size(), 1u);
    EXPECT_EQ(item.entities[0].type(), "bold");
    EXPECT_EQ(item.entities[0].offset(), 0u);
    EXPECT_EQ(item.entities[0].length(), 0u);
    EXPECT_EQ(item.entities[0].value(), "");
}

TEST(OutboxItemJson, UnreadableEntriesFail) {
    // Each text breaks one rule, such as a root that is not an object, a chatId given as a string
    // or a fraction, an entity without a type, or a thumb value above 255.
    const char* cases[] = {
        R"([1,2])",
        R"({"chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00","kind":1})",
        R"({"clientMsgId":"c","chatId":"1","text":"t","createdAt":"2026-03-04T09:00:00","kind":1})",
        R"({"clientMsgId":"c","chatId":1.5,"text":"t","createdAt":"2026-03-04T09:00:00","kind":1})",
        R"({"clientMsgId":"c","chatId":1,"createdAt":"2026-03-04T09:00:00","kind":1})",
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"yesterday","kind":1})",
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00"})",
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00","kind":1,"entities":[{"offset":1}]})",
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00","kind":1,"pendingMedia":{"localPath":"p","name":"n"}})",
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00","kind":1,"pendingMedia":{"localPath":"p","name":"n","mime":"m","thumb":[300]}})",
        R"({"clientMsgId":"c","chatId":1,"text":"t","createdAt":"2026-03-04T09:00:00","kind":1,"pendingMedia":{"localPath":"p","name":"n","mime":"m","size":1e300}})",
    };
    for (const char* text : cases)
        EXPECT_THROW(OutboxItem::fromJson(OrderedJson::parse(text)), DecodeError) << text;
}

// Stored numbers a field cannot hold are unreadable, never cut to fit.
TEST(PendingMediaJson, NumbersBeyondTheirFieldAreUnreadable) {
    // The closing brace is left off because each tail supplies it.
    const std::string base = R"({"localPath":"p","name":"n","mime":"m",)";
    // The limits are passed by one where possible: 2^63 for size, 2^31 for width. The last two are
    // 2^32 + 5 and 2^32 + 256, which would pass as 5 and 0 if cut to 32 and 8 bits.
    const char* cases[] = {
        R"("size":1e300})",
        R"("size":-1e300})",
        R"("size":9223372036854775808})",
        R"("width":2147483648})",
        R"("durationMs":-2147483649})",
        R"("waveform":[4294967301]})",
        R"("thumb":[4294967552]})",
    };
    for (const char* tail : cases) {
        const std::string text = base + tail;
        EXPECT_THROW(PendingMedia::fromJson(OrderedJson::parse(text)), DecodeError) << text;
    }
    // The largest values that fit, one below those refused above, must still be read exactly.
    const auto largest = PendingMedia::fromJson(OrderedJson::parse(base + R"("size":9223372036854775807,"width":2147483647})"));
    EXPECT_EQ(largest.size, std::numeric_limits<qint64>::max());
    EXPECT_EQ(largest.width, std::numeric_limits<int>::max());
}

TEST(OutboxItem, WithAttachmentKeepsIdentityAndDropsUploadState) {
    auto waiting = fullItem();
    // The fixture already has an attachment, so it is swapped for a pending file to get the state
    // before an upload.
    waiting.attachment.reset();
    waiting.pendingMedia = voiceFile();
    EXPECT_TRUE(waiting.waitingForUpload());
    v1::Attachment uploaded;
    uploaded.set_file_id("f9");
    const auto ready = waiting.withAttachment(uploaded);
    EXPECT_EQ(ready.clientMsgId, waiting.clientMsgId);
    EXPECT_EQ(ready.chatId, waiting.chatId);
    EXPECT_EQ(ready.text, waiting.text);
    EXPECT_EQ(ready.createdAt, waiting.createdAt);
    EXPECT_EQ(ready.replyToSeq, waiting.replyToSeq);
    EXPECT_EQ(ready.kind, waiting.kind);
    EXPECT_EQ(ready.entities.size(), 1u);
    ASSERT_TRUE(ready.attachment);
    EXPECT_EQ(ready.attachment->file_id(), "f9");
    EXPECT_FALSE(ready.pendingMedia);
    // The fixture sets this to "op-1", so an empty value proves it was cleared and not merely
    // never set.
    EXPECT_TRUE(ready.mediaOperationId.isEmpty());
    EXPECT_FALSE(ready.waitingForUpload());
}

} // namespace
} // namespace zuno
