// Cancelling media sends in every state they can be in, and working off the
// abort records until the server has dropped each upload.
#include "attachment_send_fixture.h"

#include <gtest/gtest.h>

namespace attachtest {
namespace {

using testsupport::Reply;
using zuno::AttachmentUploads;
using zuno::MediaTransfers;

// Runs the task in the background; done() turns true when it has ended.
class Background {
public:
    explicit Background(QCoro::Task<> task) : _driver(_drive(std::move(task), _done)) {}
    bool done() const { return *_done; }

private:
    static QCoro::Task<> _drive(QCoro::Task<> task, std::shared_ptr<bool> done) {
        try {
            co_await std::move(task);
        } catch (const std::exception&) {
        }
        *done = true;
    }
    std::shared_ptr<bool> _done = std::make_shared<bool>(false);
    QCoro::Task<> _driver;
};

class AttachmentCancelTest : public AttachmentSendTest {
protected:
    // Queues a file of `size` bytes; its id.
    QString queue(qint64 size, const QString& name = QStringLiteral("clip.mp4")) {
        return runTask(s().enqueuePendingMedia(sendOf(chat, writeFile(dir, name, randomBytes(size)),
                                                      QStringLiteral("video/mp4"), name)));
    }
    QString localPathOf(const QString& id) {
        const zuno::OutboxItem* item = d().outbox.findItem(id);
        return item && item->pendingMedia ? item->pendingMedia->localPath : QString();
    }
    // Cancels once the upload under `id` has sent some bytes; the cancel runs on in the background.
    std::unique_ptr<Background> cancelMidTransfer(const QString& id) {
        std::unique_ptr<Background> cancel;
        auto link = QObject::connect(&MediaTransfers::I(), &MediaTransfers::changed, [&] {
            const auto state = MediaTransfers::I().stateOf(AttachmentUploads::progressKey(id));
            if (!cancel && state && state->done > 0) {
                cancel = std::make_unique<Background>(s().cancelPendingMedia(id));
                // The cancel runs up to its first wait here; on a fast machine the
                // rest (the abort included) may be over before the caller looks.
                abortsAtCancel = aborts();
            }
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return cancel != nullptr; }, std::chrono::seconds(30)));
        QObject::disconnect(link);
        return cancel;
    }
    std::map<QString, QString> abortsAtCancel; // the stored abort records as the cancel began
    void expectGoneEverywhere(const QString& id, const QString& localPath) {
        EXPECT_FALSE(d().outbox.findItem(id)) << "the message left the lists";
        EXPECT_FALSE(s().statusOf(id).has_value());
        EXPECT_FALSE(QFile::exists(localPath)) << "the pending copy is deleted";
        for (const auto& item : runTask(d().store->loadOutbox(*d().storeScope())))
            EXPECT_NE(item.clientMsgId, id);
        for (const auto& item : runTask(d().store->loadFailed(*d().storeScope())))
            EXPECT_NE(item.clientMsgId, id);
        for (const auto& m : service.messages(chat))
            EXPECT_NE(m.client_msg_id(), id.toStdString()) << "a cancelled message never arrives";
    }
};

TEST_F(AttachmentCancelTest, CancellingASpooledUploadMidTransferStopsItAndTheServerDropsWhatItGot) {
    store().multipartFrom = 1024 * 1024;
    store().partSize = 1024 * 1024;
    goOnline();
    const QString id = queue(AttachmentUploads::kSpoolFrom + 4096);
    const QString localPath = localPathOf(id);
    auto cancel = cancelMidTransfer(id);
    // The record is written first, and the message leaves at once.
    const auto records = abortsAtCancel;
    ASSERT_EQ(records.size(), 1u);
    const auto [recordPath, operationId] = AttachmentUploads::abortRecord(id, records.at(id));
    EXPECT_TRUE(records.at(id).startsWith(QStringLiteral("media-v1:")));
    EXPECT_EQ(recordPath, localPath);
    EXPECT_NE(operationId, id);
    EXPECT_FALSE(d().outbox.findItem(id));
    // A second cancel of the same item returns at once.
    Background again(s().cancelPendingMedia(id));
    ASSERT_TRUE(testsupport::waitUntil([&] { return again.done(); }));

    ASSERT_TRUE(testsupport::waitUntil([&] { return cancel->done(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(d().uploads.uploading(id));
    EXPECT_TRUE(spools().isEmpty());
    EXPECT_TRUE(aborts().empty()) << "the server took the abort";
    EXPECT_FALSE(store().fileIdOf(operationId).has_value()) << "the server dropped the upload";
    EXPECT_EQ(MediaTransfers::I().stateOf(AttachmentUploads::progressKey(id))->phase, zuno::TransferPhase::failed);
    expectGoneEverywhere(id, localPath);
    // The outbox goes on with the next item.
    s().enqueueMessage(chat, QStringLiteral("after"));
    ASSERT_TRUE(drained());
    EXPECT_EQ(service.messages(chat).size(), 1);
}

TEST_F(AttachmentCancelTest, EveryOtherStateEndsWithNothingSentNothingLeftAndTheAbortTaken) {
    // Queued while offline: the record keeps the bare path until a connection comes.
    const QString offline = queue(5000, QStringLiteral("a.mp4"));
    const QString offlinePath = localPathOf(offline);
    runTask(s().cancelPendingMedia(offline));
    EXPECT_EQ(aborts().at(offline), offlinePath);
    expectGoneEverywhere(offline, offlinePath);

    // In the failed list: its pending copy vanished before the upload.
    const QString failed = queue(6000, QStringLiteral("b.mp4"));
    const QString failedPath = localPathOf(failed);
    QFile::remove(failedPath);

    // Deferred after a server error, holding its operation id.
    store().multipartFrom = 1024 * 1024;
    store().partSize = 1024 * 1024;
    store().failPart = 2;
    const QString deferred = queue(AttachmentUploads::kSpoolFrom, QStringLiteral("c.mp4"));
    const QString deferredPath = localPathOf(deferred);

    // Online: the first flush works off the offline record (the abort names the message id),
    // fails the item without a file and defers the one the server refused.
    goOnline();
    d().outbox.tick(s().connection());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !d().outbox.flushing() && d().uploads.deferStreak(deferred) == 1 &&
               s().statusOf(failed) == zuno::SendStatus::failed;
    }, std::chrono::seconds(30)));
    EXPECT_FALSE(aborts().contains(offline));
    EXPECT_FALSE(s().outbox().front().mediaOperationId.isEmpty());

    runTask(s().cancelPendingMedia(failed));
    expectGoneEverywhere(failed, failedPath);
    runTask(s().cancelPendingMedia(deferred));
    expectGoneEverywhere(deferred, deferredPath);
    EXPECT_TRUE(aborts().empty());
    EXPECT_TRUE(spools().isEmpty());
    EXPECT_TRUE(store().toJson().value("files").toArray().isEmpty()) << "the half-sent upload was dropped";

    // In the middle of an in-memory upload.
    const QString memory = queue(6 * 1024 * 1024, QStringLiteral("d.mp4"));
    const QString memoryPath = localPathOf(memory);
    auto cancel = cancelMidTransfer(memory);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancel->done(); }, std::chrono::seconds(30)));
    expectGoneEverywhere(memory, memoryPath);
    EXPECT_TRUE(aborts().empty());
    EXPECT_TRUE(s().outbox().empty());
    EXPECT_TRUE(s().failedItems().empty());
}

TEST_F(AttachmentCancelTest, APermanentAnswerToTheAbortEndsTheRecordATransientOneKeepsIt) {
    struct Case {
        v1::ErrorCode code;
        bool kept;
    };
    goOnline();
    for (const Case& c : {Case{v1::ERROR_CODE_NOT_FOUND, false}, Case{v1::ERROR_CODE_INTERNAL, true}}) {
        service.setFault(v1::Envelope::kAbortMediaUpload, {Reply::error(c.code, QStringLiteral("no")), 1});
        goOffline();
        const QString id = queue(3000);
        runTask(s().cancelPendingMedia(id));
        goOnline();
        runTask(s().cancelPendingMedia(id)); // nothing left to cancel: works off the records
        EXPECT_EQ(aborts().contains(id), c.kept) << c.code;
        // Kept: the periodic check works it off once the server answers.
        EXPECT_EQ(d().uploads.abortsPending(), true);
        d().outbox.tick(s().connection());
        ASSERT_TRUE(testsupport::waitUntil([&] { return aborts().empty() && !d().outbox.flushing(); }));
        runTask(d().uploads.recover());
        EXPECT_FALSE(d().uploads.abortsPending());
    }
}

} // namespace
} // namespace attachtest
