// Media messages from the picked file to the other client's decrypted copy,
// through the session's outbox, the real media pipeline and the development
// server: the two roads, the limits, a server that fails mid-upload, and
// forwarding of received media.
#include "attachment_send_fixture.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace attachtest {
namespace {

using zuno::AttachmentTooLargeError;
using zuno::AttachmentUploads;

// Turns a failed task into its error text, so a test can compare it with a string. An exception
// that isn't a zuno::Error passes through, and a task that succeeds gives a marker no real message
// should equal.
QString failureOf(QCoro::Task<QString> task) {
    try {
        runTask(std::move(task), std::chrono::seconds(30));
    } catch (const zuno::Error& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}

// Sends a small and a large file from one client, checks both on the receiving side, then sends a
// photo in the opposite direction through a second full session.
TEST_F(AttachmentSendTest, TwoClientsSendEachOtherAPhotoAndA50MbFile) {
    goOnline();
    const QByteArray photo = randomBytes(180 * 1024);
    const QByteArray big = randomBytes(50LL * 1024 * 1024);
    const QString photoPath = writeFile(dir, QStringLiteral("sea.jpg"), photo);
    const QString bigPath = writeFile(dir, QStringLiteral("report.bin"), big);

    auto photoSend = sendOf(chat, photoPath, QStringLiteral("image/jpeg"), QStringLiteral("sea.jpg"),
                            v1::MESSAGE_KIND_PHOTO);
    photoSend.width = 640;
    photoSend.height = 480;
    photoSend.text = QStringLiteral("the sea");
    const QString photoId = runTask(s().enqueuePendingMedia(photoSend));
    // The second send is queued without waiting for the first to reach the server. The checks on
    // got[0] and got[1] below therefore also prove that messages arrive in the order they were
    // queued, although the first is far smaller.
    const QString bigId = runTask(s().enqueuePendingMedia(
        sendOf(chat, bigPath, QStringLiteral("application/octet-stream"), QStringLiteral("report.bin"))));
    ASSERT_TRUE(drained(std::chrono::seconds(120)));
    EXPECT_EQ(s().statusOf(photoId), zuno::SendStatus::sent);
    EXPECT_EQ(s().statusOf(bigId), zuno::SendStatus::sent);
    // The picked files are untouched; the copies and the spool are gone.
    EXPECT_TRUE(QFile::exists(photoPath));
    EXPECT_TRUE(spools().isEmpty()) << spools().join(u',').toStdString();

    Reader bobSide(service, bob);
    const QList<v1::Message> got = bobSide.withAttachment(chat);
    // The indexes below are used without further checks, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].client_msg_id(), photoId.toStdString());
    EXPECT_EQ(got[0].text(), "the sea");
    EXPECT_EQ(got[0].kind(), v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(got[0].attachment().name(), "sea.jpg");
    EXPECT_EQ(got[0].attachment().width(), 640);
    EXPECT_EQ(got[0].attachment().size(), photo.size());
    EXPECT_FALSE(got[0].attachment().key().empty());
    EXPECT_EQ(bobSide.download(got[0].attachment()), photo);
    EXPECT_EQ(got[1].client_msg_id(), bigId.toStdString());
    EXPECT_EQ(got[1].attachment().size(), big.size());
    EXPECT_EQ(bobSide.download(got[1].attachment()), big);
    // Nothing readable reached the server.
    EXPECT_NE(store().storedBytes(QString::fromStdString(got[1].attachment().file_id())).left(4096), big.left(4096));

    // And back: Bob's client sends Anna a photo the same way.
    SessionRig bobRig(bob, /*withDb=*/false);
    zuno::MediaAttachments bobMedia(*bobRig.session);
    bobMedia.attach();
    bobRig.adoptSignedIn(service);
    const QByteArray reply = randomBytes(90 * 1024);
    const QString replyId = runTask(bobRig.session->enqueuePendingMedia(sendOf(
        chat, writeFile(dir, QStringLiteral("cat.png"), reply), QStringLiteral("image/png"), QStringLiteral("cat.png"),
        v1::MESSAGE_KIND_PHOTO)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bobRig.session->outbox().empty(); }, std::chrono::seconds(30)));
    Reader annaSide(service, anna);
    const QList<v1::Message> back = annaSide.withAttachment(chat);
    // The chat now holds three attachments: the two sent earlier and the reply, which is the
    // newest and so sits at index 2.
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[2].client_msg_id(), replyId.toStdString());
    EXPECT_EQ(annaSide.download(back[2].attachment()), reply);
}

TEST_F(AttachmentSendTest, FilesOverTheLimitOrEmptyAreRefusedBeforeAnythingIsStoredOrSent) {
    // The expected texts are English and write the size with a decimal point, so the test must not
    // depend on the locale of the machine.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    goOnline();
    struct Case {
        qint64 size;
        const char* text;
    };
    const Case cases[] = {
        {104857601, "the 100.0 MiB file exceeds the 100.0 MiB limit"},
        {0, "the file is empty"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(c.size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(c.size)); // sparse: nothing is written
        f.close();
        EXPECT_EQ(failureOf(s().enqueuePendingMedia(sendOf(chat, path, QStringLiteral("video/mp4"), QStringLiteral("v")))),
                  c.text)
            << c.size;
    }
    // A refusal must leave no trace in three places: no queued message, no stored upload to abort
    // later, and no file on the server.
    EXPECT_TRUE(s().outbox().empty());
    EXPECT_TRUE(d().store->loadMediaAborts(*d().storeScope()).empty());
    EXPECT_EQ(store().toJson().value("files").toArray().size(), 0);
    // Bytes in memory: the same refusals.
    zuno::BytesUpload empty;
    empty.chatId = chat;
    empty.mime = QStringLiteral("image/png");
    // Empty bytes raise the same error type as oversized ones, despite its name, so code that
    // catches it must not assume the content was too big.
    EXPECT_THROW(runTask(s().uploadMedia(empty)), AttachmentTooLargeError);
    // This upload has content, so it gets past the empty check and fails on the combination of
    // flags instead: it asks for public plaintext without being marked as such an image.
    zuno::BytesUpload publicEncrypted;
    publicEncrypted.bytes = "x";
    publicEncrypted.mime = QStringLiteral("image/png");
    publicEncrypted.publicPlaintext = true;
    try {
        runTask(s().uploadMedia(publicEncrypted));
        ADD_FAILURE() << "a public encrypted upload went out";
    } catch (const zuno::ArgumentError& e) {
        EXPECT_EQ(e.text(), "Public media requires a plaintext image");
    }
    EXPECT_EQ(store().toJson().value("files").toArray().size(), 0);
}

TEST_F(AttachmentSendTest, BelowTenMiBGoesInMemoryUnderItsMessageIdFromThereThroughTheSpool) {
    goOnline();
    // The two sizes differ by one byte and sit on either side of the threshold: kSpoolFrom itself
    // already takes the spool, kSpoolFrom - 1 is the last size that doesn't.
    for (const qint64 size : {AttachmentUploads::kSpoolFrom - 1, AttachmentUploads::kSpoolFrom}) {
        const QByteArray plain = randomBytes(size);
        const QString id = runTask(s().enqueuePendingMedia(
            sendOf(chat, writeFile(dir, QStringLiteral("f%1").arg(size), plain), QStringLiteral("video/mp4"),
                   QStringLiteral("clip.mp4"), v1::MESSAGE_KIND_VIDEO)));
        ASSERT_TRUE(drained()) << size;
        // Looks the file up by operation id, giving the message id as the key. A hit means the
        // upload ran under that id; a miss, with the message delivered all the same, means it ran
        // under another.
        const auto fileId = store().fileIdOf(id);
        if (size < AttachmentUploads::kSpoolFrom) {
            EXPECT_TRUE(fileId.has_value()) << "the in-memory upload's operation id is the message id";
        } else {
            EXPECT_FALSE(fileId.has_value()) << "the spool names its own operation";
        }
        Reader bobSide(service, bob);
        const auto got = bobSide.withAttachment(chat);
        ASSERT_FALSE(got.isEmpty());
        // Both passes share one chat, so the second pass finds two attachments; the newest one
        // belongs to the current size.
        EXPECT_EQ(got.back().client_msg_id(), id.toStdString());
        EXPECT_EQ(bobSide.download(got.back().attachment()), plain) << size;
    }
}

TEST_F(AttachmentSendTest, AServerErrorMidUploadDefersAndTheNextFlushSendsOnlyTheMissingParts) {
    // Lowering the multipart threshold and the part size to 1 MiB splits this file into enough
    // parts for the failure at part 4 to fall in the middle.
    store().multipartFrom = 1024 * 1024;
    store().partSize = 1024 * 1024;
    store().failPart = 4;
    goOnline();
    const QByteArray plain = randomBytes(AttachmentUploads::kSpoolFrom + 300 * 1024);
    const QString id = runTask(s().enqueuePendingMedia(sendOf(
        chat, writeFile(dir, QStringLiteral("clip.mp4"), plain), QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"))));
    // The first attempt ends with the server's 500: the item waits, its operation stored.
    ASSERT_TRUE(testsupport::waitUntil([&] { return d().uploads.deferStreak(id) == 1 && !d().outbox.flushing(); },
                                       std::chrono::seconds(30)));
    ASSERT_EQ(s().outbox().size(), 1u);
    const QString operationId = s().outbox().front().mediaOperationId;
    EXPECT_FALSE(operationId.isEmpty());
    // Parts 1 to 3 were accepted before part 4 failed, and the rejected part isn't counted.
    EXPECT_EQ(store().partPuts.size(), 3u);
    // The operation id must be in the store as well as in memory, since it is what ties a later
    // attempt to the parts already uploaded.
    EXPECT_EQ(runTask(d().store->loadOutbox(*d().storeScope())).front().mediaOperationId, operationId);
    EXPECT_TRUE(service.messages(chat).isEmpty());

    // The periodic check flushes again: only what the server lacks goes out.
    d().outbox.tick(s().connection());
    ASSERT_TRUE(drained());
    std::vector<int> parts;
    for (const auto& [fileId, part] : store().partPuts)
        parts.push_back(part);
    // Rounds up to whole parts over the encrypted size. With a threshold of 10 MiB, the size is
    // 10485760 + 307200 + 28 = 10792988 bytes, which makes ten full parts of 1048576 and a shorter
    // eleventh.
    const int total = int((plain.size() + 28 + store().partSize - 1) / store().partSize);
    std::vector<int> once(total);
    std::iota(once.begin(), once.end(), 1);
    // The expected list is 1, 2, 3 up to total, so a skipped part and a part sent again on the
    // second attempt both break the equality.
    EXPECT_EQ(parts, once) << "each part was taken exactly once";
    // Success clears the streak, so an earlier failure no longer counts against this message.
    EXPECT_EQ(d().uploads.deferStreak(id), 0);
    Reader bobSide(service, bob);
    const auto got = bobSide.withAttachment(chat);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(bobSide.download(got[0].attachment()), plain);
}

// Sends a photo, empties the local cache, forwards the message to a group, and checks that the
// copy there is a separate file with the same content.
TEST_F(AttachmentSendTest, ForwardingReceivedMediaUploadsItAgainForEachTarget) {
    goOnline();
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Friends"));
    // The group was created after the sync in goOnline, so a further run is needed for the session
    // to learn of it before it is named as a target.
    runTask(d().sync.run(s().connection()));
    const QByteArray photo = randomBytes(70 * 1024);
    runTask(s().enqueuePendingMedia(sendOf(chat, writeFile(dir, QStringLiteral("p.jpg"), photo),
                                           QStringLiteral("image/jpeg"), QStringLiteral("p.jpg"),
                                           v1::MESSAGE_KIND_PHOTO)));
    ASSERT_TRUE(drained());
    const qint64 seq = service.messages(chat).back().seq();
    // The cache no longer holds it: forwarding downloads it first.
    runTask(cache.purge({zuno::MediaKind::photo, zuno::MediaKind::document}));

    // One id comes back per target chat. The forwarded messages go through the outbox like other
    // sends, hence the second wait for it to drain.
    const QList<QString> ids = runTask(s().forwardToChats({group}, chat, seq), std::chrono::seconds(30));
    ASSERT_EQ(ids.size(), 1);
    ASSERT_TRUE(drained());
    Reader bobSide(service, bob);
    const auto original = bobSide.withAttachment(chat);
    const auto forwarded = bobSide.withAttachment(group);
    ASSERT_EQ(forwarded.size(), 1);
    // A different file id shows that the photo was uploaded anew and that the group's message
    // doesn't point at the file of the private chat.
    EXPECT_NE(forwarded[0].attachment().file_id(), original[0].attachment().file_id());
    EXPECT_EQ(forwarded[0].attachment().name(), "p.jpg");
    EXPECT_EQ(bobSide.download(forwarded[0].attachment()), photo);
}

} // namespace
} // namespace attachtest
