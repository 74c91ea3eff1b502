// What the session decides around a media upload, with the transfer itself
// scripted: which failures fail an item and which defer it, the report of
// items stuck in upload, cancels racing attempts, and sends that lose their
// session while the file is copied.
#include "sync_test_peer.h"

#include "core/completer.h"
#include "core/preferences.h"
#include "protocol/api_error.h"
#include "session/media/attachment_uploads.h"
#include "session/session_errors.h"
#include "store/diag_events.h"
#include "store/pending_media_store.h"
#include "store/pref_queue.h"

#include "support/scoped_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackService;

// Each attempt fails with `failure`, or waits on `gate` when set, or succeeds.
class ScriptedUploader final : public AttachmentUploader {
public:
    // The operation id goes to the session through adopt before the attempt is counted. A test
    // that has seen the attempt count rise can therefore expect the id to be stored already.
    QCoro::Task<v1::Attachment> uploadSpooled(ZunoConnection&, OutboxItem item, QString,
                                              std::shared_ptr<UploadCancel> cancel,
                                              std::function<QCoro::Task<>(QString)> adopt) override {
        auto adopting = adopt(QStringLiteral("op-") + item.clientMsgId);
        co_await std::move(adopting);
        co_return co_await _attempt(cancel);
    }
    // This road takes no adopt callback, so no operation id is handed out for small files.
    QCoro::Task<v1::Attachment> uploadBytes(ZunoConnection&, BytesUpload, std::shared_ptr<UploadCancel> cancel) override {
        co_return co_await _attempt(cancel);
    }
    QCoro::Task<> removeSpool(QString key) override {
        removedSpools << key;
        co_return;
    }
    void markFailed(const QString&) override {}
    QCoro::Task<bool> hasOriginal(QString, qint64) override { co_return false; }
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString) override { co_return std::nullopt; }

    // A factory and not a stored exception, so that each attempt throws one made for it. An empty
    // function means success, which is how tests end a run of failures.
    std::function<std::exception_ptr()> failure;
    std::shared_ptr<core::Completer<bool>> gate;
    int attempts = 0;
    QStringList removedSpools;

private:
    // The order matters: count, gate, cancel check, scripted failure. A test can set both gate and
    // failure; the attempt then hangs visibly in flight, and a cancel made meanwhile is looked at
    // before the failure is thrown.
    QCoro::Task<v1::Attachment> _attempt(std::shared_ptr<UploadCancel> cancel) {
        ++attempts;
        if (gate) {
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        cancel->check();
        if (failure)
            std::rethrow_exception(failure());
        v1::Attachment a;
        a.set_file_id("f1");
        co_return a;
    }
};

// Copies that wait until the test lets them finish.
class GatedStore final : public PendingMediaStoreBackend {
public:
    // The count goes up before the wait, so a test can tell that a copy is under way. The key is
    // added to stored when the gate has opened, and the handle given back is "/pending/" plus that
    // key.
    QCoro::Task<PersistedMedia> persist(PendingMediaFile file, QString key, QString) override {
        ++copying;
        auto waiting = gate.wait();
        co_await std::move(waiting);
        stored << key;
        co_return PersistedMedia{QStringLiteral("/pending/") + key, file.bytes.size()};
    }
    QCoro::Task<QByteArray> read(QString) override { co_return QByteArray("x"); }
    QCoro::Task<> remove(QString handle) override {
        removed << handle;
        co_return;
    }
    // One gate serves every copy: completing it releases them all.
    core::Completer<bool> gate;
    int copying = 0; // persists begun
    QStringList stored, removed;
};

// Member order carries weight here: rig is built from the account id in me, which must be declared
// earlier. The uploader comes after rig and is destroyed before it, so the destructor detaches the
// pipeline while both still exist.
class AttachmentUploadsTest : public ::testing::Test {
protected:
    AttachmentUploadsTest() {
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, peer});
        rig.session->setMediaPipeline(&uploader, nullptr);
    }
    ~AttachmentUploadsTest() override { rig.session->setMediaPipeline(nullptr, nullptr); }
    ZunoSession& s() { return *rig.session; }
    ZunoSession::Private& d() { return s()._private(); }
    // Queues a picture of the given size and returns its client message id. The size picks the
    // upload road: the default of 100 bytes goes the small-file way, kSpoolFrom the spool way. The
    // upload may still be running on return, so tests wait for it themselves.
    QString queue(qint64 size = 100) {
        PendingMediaSend send;
        send.chatId = chat;
        send.file = PendingMediaFile::fromBytes(QByteArray(size, 'a'));
        send.mime = QStringLiteral("image/png");
        send.name = QStringLiteral("a.png");
        return runTask(s().enqueuePendingMedia(send));
    }
    // One flush, awaited.
    void flush() { runTask(d().outbox.flush(s().connection())); }
    // The reason and detail of each queued diagnostic event of that name, oldest first.
    static QList<QStringList> queuedDiag(QStringView event) {
        // An entry is split into its event name, reason and detail; one with fewer than three
        // fields is passed over, which also keeps the index accesses in range.
        QList<QStringList> out;
        for (const QString& entry : prefqueue::read(DiagEvents::kKey))
            if (const QStringList f = prefqueue::fields(entry); f.size() >= 3 && f[0] == event)
                out.append({f[1], f[2]});
        return out;
    }

    testsupport::ScopedHome home;
    LoopbackService service;
    qint64 me = service.addAccount({"anna", "anna@example.com", "Str0ng!password", "Anna"});
    qint64 peer = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
    qint64 chat = 0;
    SessionRig rig{me, /*withDb=*/false};
    ScriptedUploader uploader;
};

// A refusal that a repeat would meet again ends the item, while a time-out, an internal server
// error or a cancelled upload leaves it queued for another flush.
TEST_F(AttachmentUploadsTest, PermanentRefusalsFailTheItemAndEverythingElseDefersIt) {
    rig.adoptSignedIn(service);
    struct Case {
        const char* what;
        std::function<std::exception_ptr()> failure;
        bool fails;
    };
    const Case cases[] = {
        {"forbidden", [] { return std::make_exception_ptr(ZunoApiError(v1::ERROR_CODE_FORBIDDEN, "no")); }, true},
        {"not found", [] { return std::make_exception_ptr(ZunoApiError(v1::ERROR_CODE_NOT_FOUND, "no")); }, true},
        {"too large", [] { return std::make_exception_ptr(AttachmentTooLargeError(104857601)); }, true},
        {"file gone", [] { return std::make_exception_ptr(MissingPendingMediaException("/gone")); }, true},
        {"internal", [] { return std::make_exception_ptr(ZunoApiError(v1::ERROR_CODE_INTERNAL, "no")); }, false},
        {"time-out", [] { return std::make_exception_ptr(TimeoutError()); }, false},
        {"cancelled", [] { return std::make_exception_ptr(UploadCancelledError()); }, false},
    };
    for (const Case& c : cases) {
        uploader.failure = c.failure;
        const int before = uploader.attempts;
        const QString id = queue(); // stored, then flushed at once
        // Both conditions are needed: the attempt count rises at the start of an attempt, but
        // status and streak are settled only by the time the flush is over.
        ASSERT_TRUE(testsupport::waitUntil([&] { return uploader.attempts == before + 1 && !d().outbox.flushing(); }));
        EXPECT_EQ(s().statusOf(id), c.fails ? SendStatus::failed : SendStatus::sending) << c.what;
        // A failed item has no streak and has left the queue; a deferred one has a streak of 1,
        // still reads as sending and stays queued.
        EXPECT_EQ(d().uploads.deferStreak(id), c.fails ? 0 : 1) << c.what;
        EXPECT_EQ(d().outbox.isQueued(id), !c.fails) << c.what;
        // Without this a deferred item would stay in the queue, and its own repeat could push the
        // attempt count past before + 1 in the next case.
        d().outbox.removeEverywhere(id);
    }
    // No case got as far as sending a message to the chat.
    EXPECT_TRUE(service.messages(chat).isEmpty());
}

TEST_F(AttachmentUploadsTest, EveryTwentiethDeferralInARowIsReportedAsStuck) {
    rig.adoptSignedIn(service);
    uploader.failure = [] { return std::make_exception_ptr(TimeoutError()); };
    const QString id = queue(); // the first attempt follows the first write
    ASSERT_TRUE(testsupport::waitUntil([&] { return d().uploads.deferStreak(id) == 1 && !d().outbox.flushing(); }));
    QStringList reportedAt;
    // The streak is 1 on entry and grows by one with each flush, so attempt 20 brings it to 20 and
    // attempt 40 to 40. Going on to 41 shows that the report is not repeated on the very next
    // deferral.
    for (int attempt = 2; attempt <= 41; ++attempt) {
        // Comparing the queue length around one flush ties each report to the attempt that caused
        // it.
        const qsizetype before = queuedDiag(u"outbox_media_stuck").size();
        flush();
        if (queuedDiag(u"outbox_media_stuck").size() > before)
            reportedAt << QString::number(attempt);
    }
    EXPECT_EQ(reportedAt, (QStringList{"20", "40"}));
    // Queued for the server: reason the count, detail the failure's type.
    EXPECT_EQ(queuedDiag(u"outbox_media_stuck"),
              (QList<QStringList>{{"defer_20", "TimeoutError"}, {"defer_40", "TimeoutError"}}));
    // A success ends the streak.
    uploader.failure = {};
    flush();
    EXPECT_EQ(d().uploads.deferStreak(id), 0);
    // After the upload the item may already have been sent and dropped from the outbox, or still
    // be there without an upload to wait for; either is fine.
    EXPECT_FALSE(d().outbox.findItem(id) && d().outbox.findItem(id)->waitingForUpload());
}

// The file vanishes between the offline enqueue and the first flush. The read fails before the
// uploader is asked, hence zero attempts, and the item fails at once instead of being deferred.
TEST_F(AttachmentUploadsTest, ASmallFileThatCannotBeReadFailsItsItemAndIsReported) {
    const QString id = queue(); // offline: stored, waiting
    const auto item = d().outbox.findItem(id);
    ASSERT_TRUE(item && item->pendingMedia);
    // The localPath comes from the queued item itself, so this deletes exactly the copy that the
    // flush will try to read.
    ASSERT_TRUE(QFile::remove(item->pendingMedia->localPath));
    rig.adoptSignedIn(service);
    flush();
    ASSERT_TRUE(testsupport::waitUntil([&] { return s().statusOf(id) == SendStatus::failed; }));
    EXPECT_EQ(uploader.attempts, 0);
    // The reason is the type of the failure, and the detail stays empty.
    EXPECT_EQ(queuedDiag(u"outbox_media_unreadable"), (QList<QStringList>{{"MissingPendingMediaException", ""}}));
}

TEST_F(AttachmentUploadsTest, AnAttemptThatEndsAfterItsItemWasCancelledNeitherFailsNorDefersIt) {
    rig.adoptSignedIn(service);
    // The gate holds the attempt in flight while the cancel is made. The scripted failure is one
    // that would normally fail the item, so a mishandled cancel would show up in the failed list.
    uploader.gate = std::make_shared<core::Completer<bool>>();
    uploader.failure = [] { return std::make_exception_ptr(ZunoApiError(v1::ERROR_CODE_FORBIDDEN, "no")); };
    const QString id = queue(AttachmentUploads::kSpoolFrom); // the spool road: an operation id is stored
    ASSERT_TRUE(testsupport::waitUntil([&] { return uploader.attempts == 1; }));
    // Read from the store and not from memory: the id must have been written down before the
    // transfer, or a later abort could not name the operation.
    EXPECT_EQ(runTask(d().store->loadOutbox(*d().storeScope())).front().mediaOperationId, QStringLiteral("op-") + id);
    // QCoro tasks start when called, so the cancel is already under way when the gate opens. It is
    // awaited only afterwards, so the attempt ends in the middle of the cancel, which is the race
    // under test.
    auto cancel = s().cancelPendingMedia(id);
    uploader.gate->complete(true);
    runTask(std::move(cancel));
    // No status at all, as opposed to failed: the item is gone.
    EXPECT_FALSE(s().statusOf(id).has_value());
    EXPECT_TRUE(s().failedItems().empty());
    EXPECT_EQ(d().uploads.deferStreak(id), 0);
    // The spool key is built from the store scope and the message id, so the uploader is asked to
    // drop this item's spool and not merely some spool.
    EXPECT_TRUE(uploader.removedSpools.contains(AttachmentUploads::spoolKey(*d().storeScope(), id)));
    EXPECT_TRUE(d().store->loadMediaAborts(*d().storeScope()).empty()); // the abort of "op-…" was taken
}

TEST_F(AttachmentUploadsTest, ASessionResetWhileTheFileIsCopiedLeavesNoItemAndNoFile) {
    auto backend = std::make_unique<GatedStore>();
    // Taken before the move: the pointer changes hands but the object stays where it is, so the
    // reference still reaches it.
    GatedStore& store = *backend;
    PendingMediaStore::setBackend(std::move(backend));
    PendingMediaSend send;
    send.chatId = chat;
    send.file = PendingMediaFile::fromBytes(QByteArray(10, 'a'));
    send.mime = QStringLiteral("image/png");
    auto queued = s().enqueuePendingMedia(send);
    // The reset has to land while the copy is running. Resetting before the copy begins would test
    // a different path.
    ASSERT_TRUE(testsupport::waitUntil([&] { return store.copying == 1; }));
    d().resetLifecycle(); // a new loop generation
    // The copy is allowed to finish after the reset, so a file really exists that the abandoned
    // send has to clear away.
    store.gate.complete(true);
    try {
        runTask(std::move(queued));
        ADD_FAILURE() << "the send survived the reset";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), "Media send is no longer available");
    }
    // Stops the test if nothing was stored, since the next check reads stored[0]. The removed list
    // holds handles, so the "/pending/" prefix is added to the key for the comparison.
    ASSERT_EQ(store.stored.size(), 1);
    EXPECT_EQ(store.removed, QStringList{QStringLiteral("/pending/") + store.stored[0]});
    EXPECT_TRUE(s().outbox().empty());
    // The backend is set through a static call and not on the rig, so it has to be taken out again
    // here or it would stay in place after this test.
    PendingMediaStore::setBackend(nullptr);
}

// The abort record has to be written before the item is touched. When that write fails, the cancel
// reports it and the item is left exactly as it was.
TEST_F(AttachmentUploadsTest, ACancelWhoseRecordCannotBeWrittenFailsAndKeepsTheItemForTheNextFlush) {
    uploader.failure = [] { return std::make_exception_ptr(TimeoutError()); };
    const QString id = queue(); // offline: it waits
    {
        // The instance is held by pointer and this object lives only in the inner block, so the
        // rig's preferences must be put back before the block ends. The catch lets control reach
        // that line.
        core::Preferences refusing{QString()}; // refuses every write
        core::Preferences::setInstance(&refusing);
        try {
            runTask(s().cancelPendingMedia(id));
            ADD_FAILURE() << "the cancel went on without its record";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), "could not persist media abort");
        }
        core::Preferences::setInstance(&rig.prefs.prefs());
    }
    // Still queued, not marked as cancelling and still sending: a leftover cancelling mark would
    // tell of a cancel that never took place.
    EXPECT_TRUE(d().outbox.isQueued(id));
    EXPECT_FALSE(d().outbox.isCancelling(id));
    EXPECT_EQ(s().statusOf(id), SendStatus::sending);
    // A later flush uploads it again.
    uploader.failure = {};
    rig.adoptSignedIn(service);
    flush();
    // One attempt in total: nothing was tried while offline, and the failed cancel did not stop
    // the item from being picked up.
    EXPECT_EQ(uploader.attempts, 1);
    const OutboxItem* item = d().outbox.findItem(id);
    EXPECT_TRUE(!item || !item->waitingForUpload());
    EXPECT_TRUE(d().store->loadMediaAborts(*d().storeScope()).empty());
}

TEST_F(AttachmentUploadsTest, AbortRecordsReadBackInBothForms) {
    OutboxItem item;
    item.clientMsgId = QStringLiteral("c1");
    item.pendingMedia = PendingMedia{};
    // The space and the quotes are deliberate: the plain form must keep them as they are, and the
    // JSON form must escape them and read back to the same path.
    item.pendingMedia->localPath = QStringLiteral("/p/c1 \"x\".bin");
    // Without an operation id the record is just the path. Reading it back needs the message id
    // from outside, which then takes the place of the operation id in the pair.
    EXPECT_EQ(AttachmentUploads::abortRecordOf(item), item.pendingMedia->localPath);
    EXPECT_EQ(AttachmentUploads::abortRecord("c1", AttachmentUploads::abortRecordOf(item)),
              std::make_pair(item.pendingMedia->localPath, QStringLiteral("c1")));
    item.mediaOperationId = QStringLiteral("op-9");
    const QString record = AttachmentUploads::abortRecordOf(item);
    // With an operation id the record is a "media-v1:" prefix and a JSON array, operation first
    // and path second. The pair read back has them the other way round: path, then operation.
    EXPECT_EQ(record, QStringLiteral("media-v1:[\"op-9\",\"/p/c1 \\\"x\\\".bin\"]"));
    EXPECT_EQ(AttachmentUploads::abortRecord("c1", record), std::make_pair(item.pendingMedia->localPath, QStringLiteral("op-9")));
}

} // namespace
} // namespace zuno
