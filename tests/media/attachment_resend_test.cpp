// My own media the server no longer keeps: it is sent again from the media
// cache's copy while the same message keeps the same media and may be resent.
#include "attachment_send_fixture.h"

#include "session/media/expired_media.h"

#include <gtest/gtest.h>

namespace attachtest {
namespace {

using zuno::ExpiredMediaContext;

// Checks that media of mine marked as expired can be sent again as a new message from the copy in
// the media cache, and when that is refused. Tests send or plant a message, mark its file expired,
// take a context from the chat row and then ask whether it may be resent, or resend it. The
// context is a snapshot that is compared with the model at each use, so the tests change the
// stored message underneath it and expect a refusal.
class AttachmentResendTest : public AttachmentSendTest {
protected:
    // Sends a photo, then lets it expire as a failed download would; its row.
    zuno::ChatEntry sentAndExpired(const QByteArray& photo) {
        runTask(s().enqueuePendingMedia(sendOf(chat, writeFile(dir, QStringLiteral("p.jpg"), photo),
                                               QStringLiteral("image/jpeg"), QStringLiteral("p.jpg"),
                                               v1::MESSAGE_KIND_PHOTO)));
        EXPECT_TRUE(drained());
        const zuno::ChatEntry row = s().messagesOf(chat).back();
        // Marks the file in the model directly, with no failed download needed. The returned row
        // was read before this, so it still shows the state from before the expiry.
        d().modelState.noteExpiredFile(QString::fromStdString(row.attachment->file_id()));
        return row;
    }
    // Gives a reference into the live model, so assigning to it changes what the session sees at
    // once. The row must have a sequence number, which a message still waiting in the outbox may
    // lack.
    v1::Message& stored(const zuno::ChatEntry& row) { return d().model().messages[chat][*row.seq]; }
    // Turns a failure into its text for comparison. A task that succeeds gives a marker instead,
    // so an unexpected success fails the comparison; exceptions of other types pass through.
    QString failureOf(QCoro::Task<QString> task) {
        try {
            runTask(std::move(task), std::chrono::seconds(30));
        } catch (const zuno::Error& e) {
            return e.text();
        }
        return QStringLiteral("<no failure>");
    }
};

TEST_F(AttachmentResendTest, AnExpiredPhotoIsSentAgainFromTheCachedOriginal) {
    goOnline();
    const QByteArray photo = randomBytes(40 * 1024);
    const zuno::ChatEntry row = sentAndExpired(photo);
    const auto context = s().expiredMediaContext(row);
    ASSERT_TRUE(context.has_value());
    EXPECT_TRUE(s().canResendExpiredMedia(*context));
    EXPECT_TRUE(runTask(s().hasExpiredLocalOriginal(*context)));

    const auto original = runTask(zuno::openExpiredLocalOriginal(s(), *context));
    ASSERT_TRUE(original.has_value());
    QFile file(original->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), photo);

    const QString id = runTask(s().resendExpiredMedia(*context), std::chrono::seconds(30));
    ASSERT_TRUE(drained());
    EXPECT_EQ(s().statusOf(id), zuno::SendStatus::sent);
    Reader bobSide(service, bob);
    const auto got = bobSide.withAttachment(chat);
    // Resending adds a message and leaves the expired one in place, so Bob sees two. The new one
    // needs a file id of its own, as the old one is gone from the server.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].client_msg_id(), id.toStdString());
    EXPECT_NE(got[1].attachment().file_id(), got[0].attachment().file_id());
    EXPECT_EQ(got[1].kind(), v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(bobSide.download(got[1].attachment()), photo);
}

TEST_F(AttachmentResendTest, TheContextEndsWhenTheMessageOrItsMediaChangesOrTheModelResets) {
    goOnline();
    const zuno::ChatEntry row = sentAndExpired(randomBytes(2000));
    const auto context = s().expiredMediaContext(row);
    ASSERT_TRUE(context.has_value());
    // Kept to undo each edit, so the cases stay independent. The context becoming usable again
    // also shows that it is compared afresh and not ended for good by a mismatch.
    const v1::Message original = stored(row);
    const std::vector<std::pair<const char*, std::function<void(v1::Message&)>>> edits = {
        {"deleted", [](v1::Message& m) { m.set_deleted(true); }},
        {"other file", [](v1::Message& m) { m.mutable_attachment()->set_file_id("other"); }},
        {"other key", [](v1::Message& m) { m.mutable_attachment()->set_key("b3RoZXI="); }},
        {"other size", [](v1::Message& m) { m.mutable_attachment()->set_size(m.attachment().size() + 1); }},
    };
    for (const auto& [what, edit] : edits) {
        edit(stored(row));
        EXPECT_FALSE(s().canResendExpiredMedia(*context)) << what;
        EXPECT_EQ(failureOf(s().resendExpiredMedia(*context)), "Local original is unavailable") << what;
        EXPECT_FALSE(runTask(zuno::openExpiredLocalOriginal(s(), *context)).has_value()) << what;
        stored(row) = original;
        EXPECT_TRUE(s().canResendExpiredMedia(*context)) << what;
    }
    // One byte over the limit: it opens from the cache but is not sent again.
    ExpiredMediaContext over = *context;
    // The limit is 100 * 1024 * 1024 = 104857600 bytes, and this is one more. Message and context
    // get the same size, so the refusal comes from the limit and not from a mismatch between them.
    stored(row).mutable_attachment()->set_size(104857601);
    over.size = 104857601;
    EXPECT_TRUE(s().expiredMediaContext(zuno::ChatEntry::fromServer(stored(row), anna)).has_value());
    EXPECT_FALSE(s().canResendExpiredMedia(over));
    stored(row) = original;
    // A model reset ends every context made before it.
    d().modelState.reset(anna);
    EXPECT_FALSE(s().canResendExpiredMedia(*context));
    // None of the refused attempts above may leave an item queued.
    EXPECT_TRUE(s().outbox().empty());
}

TEST_F(AttachmentResendTest, ATextMessageWithAnAudioFileGoesAgainAsAudioWithItsTextAndReply) {
    goOnline();
    const QByteArray ogg = randomBytes(3000);
    // Puts the original into the cache under the message's file id, which is where a resend looks
    // for it, so no upload is needed first.
    runTask(cache.put(QStringLiteral("f-ogg"), ogg, zuno::MediaKind::audio));
    v1::Message m;
    m.set_chat_id(chat);
    m.set_seq(40);
    m.set_sender_id(anna);
    // The kind says text although the file is audio. A resend has to take the new kind from the
    // media type, as the check for an audio item below shows.
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text("listen");
    m.set_reply_to_seq(39);
    auto* a = m.mutable_attachment();
    a->set_file_id("f-ogg");
    a->set_key("a2V5");
    a->set_mime("audio/ogg");
    a->set_name("song.ogg");
    a->set_size(ogg.size());
    a->set_expired(true);
    d().modelState.bindAccount(anna); // as loading the model for the account does
    d().model().messages[chat][40] = m;
    d().model().changes.reset();
    d().notify();
    const auto context = s().expiredMediaContext(zuno::ChatEntry::fromServer(m, anna));
    ASSERT_TRUE(context.has_value());

    goOffline(); // the new item stays queued to be looked at
    const QString id = runTask(s().resendExpiredMedia(*context));
    const zuno::OutboxItem* item = d().outbox.findItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, v1::MESSAGE_KIND_AUDIO);
    EXPECT_EQ(item->text, "listen");
    EXPECT_EQ(item->replyToSeq, 39);
    ASSERT_TRUE(item->pendingMedia.has_value());
    // The size is that of the original 3000 bytes, read from the cached copy and not from an
    // encrypted form.
    EXPECT_EQ(item->pendingMedia->size, ogg.size());
    EXPECT_EQ(item->pendingMedia->mime, "audio/ogg");
}

TEST_F(AttachmentResendTest, APeerIBlockedCannotBeSentTheMediaAgainUntilUnblocked) {
    goOnline();
    const zuno::ChatEntry row = sentAndExpired(randomBytes(1000));
    const auto context = s().expiredMediaContext(row);
    ASSERT_TRUE(context.has_value());
    runTask(s().block(QStringLiteral("bob")));
    ASSERT_TRUE(s().isBlocked(bob));
    // Blocking refuses the resend without ending the context: the same one works again after
    // unblocking, with no new one made.
    EXPECT_FALSE(s().canResendExpiredMedia(*context));
    EXPECT_EQ(failureOf(s().resendExpiredMedia(*context)), "Local original is unavailable");
    runTask(s().unblock(QStringLiteral("bob")));
    EXPECT_TRUE(s().canResendExpiredMedia(*context));
}

} // namespace
} // namespace attachtest
