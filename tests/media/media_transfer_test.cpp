// Uploads and downloads through the real development server: the verified
// negotiation, single and multipart PUT, the resumable spool, capped downloads.
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/crypto.h"
#include "media/media_fetch.h"
#include "media/media_download.h"
#include "media/media_transfers.h"
#include "media/media_upload.h"
#include "media/upload_spool.h"

#include "core/media_errors.h"
#include "devserver/loopback_media.h"
#include "devserver/loopback_service.h"
#include "protocol/connection.h"
#include "store/pending_media_store.h"
#include "store/secure_vault.h"

#include "support/file_secure_store.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackMediaStore;
using testsupport::LoopbackService;
using testsupport::runTask;
using zuno::ChunkStream;
using zuno::EncryptedSource;
using zuno::MediaCrypto;
using zuno::MediaTransfers;
using zuno::MediaUploadControl;
using zuno::ResumeSpool;
using zuno::UploadResult;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// New content on each call, so an upload counts as unknown to the server unless a test passes the
// same array again.
QByteArray randomBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        out[i] = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// A failed ASSERT here returns only from this helper. The test is marked as failed but carries on
// without the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// An unreadable file gives an empty array, so comparing with non-empty content fails without a
// separate check.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

v1::DeviceInfo device() {
    v1::DeviceInfo info;
    info.set_device_type("linux");
    info.set_client_version("1.0.91");
    info.set_client_tz("+00:00");
    return info;
}

// Runs the task while app time moves on, so retry waits pass.
template <typename T>
T runAdvancing(QCoro::Task<T> task, core::ManualClock& clock, qint64 stepMs = 100) {
    // The driver coroutine leaves the result or the exception in the shared state; the loop below
    // only pumps events and looks at done.
    auto state = std::make_shared<testsupport::detail::TaskState<T>>();
    auto driver = testsupport::detail::drive(std::move(task), state);
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 ticks = 0;
    while (!state->done) {
        if (elapsed.elapsed() > 20'000)
            throw testsupport::TaskTimedOut();
        // App time moves about twenty times faster than real time, never in a rush.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // One step of 100 ms for each 5 ms of real time, and at most one per pass, so events are
        // handled between steps even after a slow pass. A wait of 60 seconds takes 600 steps,
        // about 3 seconds of real time.
        if (elapsed.elapsed() / 5 > ticks) {
            ++ticks;
            clock.advance(stepMs);
        }
    }
    // Checked before the value is touched, because a task that threw has left none.
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

template <typename T>
QString failureOf(QCoro::Task<T> task, core::ManualClock& clock) {
    // Turns the expected kind of failure into its text. Other exception types pass through and
    // fail the test, and a task that succeeds gives a marker that matches no expected message.
    try {
        runAdvancing(std::move(task), clock);
    } catch (const zuno::Error& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}

// Gives each test its own service, folder, vault and registered account. Both upload helpers end
// in transferAttachment: one encrypts from memory, the other sends a ciphertext kept on disk,
// which is what makes resuming possible.
class MediaTransferTest : public ::testing::Test {
protected:
    // The transfer list, the vault and the spool root are shared by the whole process, so they are
    // reset or pointed at this test's objects before anything uses the connection.
    void SetUp() override {
        MediaTransfers::I().dispose();
        zuno::SecureVault::setInstance(&vault);
        ResumeSpool::setRootForTests(dir.filePath(QStringLiteral("resume_spool")));
        conn = std::make_unique<ZunoConnection>(service.wsUrl());
        runTask(conn->connect());
        const auto auth = runTask(conn->register_(device(), "Ann", "ann@example.com", "Str0ng!Passw0rd", "ann"));
        accountId = auth.account().id();
    }
    // The connection goes first, while its service still runs. The vault pointer is cleared here
    // because the vault is a member and is destroyed right after; a pointer left behind would
    // dangle into the next test.
    void TearDown() override {
        conn.reset();
        ResumeSpool::setRootForTests({});
        zuno::SecureVault::setInstance(nullptr);
        MediaTransfers::I().dispose();
    }
    LoopbackMediaStore& store() { return *service_state_media(); }
    // What was sent on the connection has been answered and the answers read once a
    // request sent after it is answered: the service answers in order.
    void roundTrip() { runTask(conn->heartbeat()); }
    std::shared_ptr<LoopbackMediaStore> service_state_media();

    // An attachment held in memory, encrypted and sent the way the session does.
    QCoro::Task<UploadResult> uploadMemory(QByteArray plain, MediaUploadControl& control, QString operationId = {},
                                           std::optional<QString> key = std::nullopt) {
        // The operation id tells the server which upload this is. A fresh one makes a new upload,
        // while a test that passes its own can repeat the same one.
        if (operationId.isEmpty())
            operationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The hash is of the plaintext, so the same content is recognised under another operation
        // even though its ciphertext would differ.
        const QString sha = co_await MediaCrypto::sha256Hex(plain);
        // Encryption sits behind a callback, so transferAttachment decides whether ciphertext is
        // needed. The lambda is a coroutine whose captures live in the closure, so prepare has to
        // stay alive until the transfer ends, as it does in this frame.
        auto prepare = [plain]() -> QCoro::Task<EncryptedSource> {
            zuno::EncryptedMedia sealed = co_await MediaCrypto::encrypt(plain);
            co_return zuno::memorySource(sealed.blob, sealed.keyB64);
        };
        auto openPlain = [plain] { return zuno::oneChunk(plain); };
        co_return co_await zuno::transferAttachment(7, *conn, control, sha, QStringLiteral("image/jpeg"), operationId,
                                                    prepare, openPlain, key, plain.size());
    }
    // A large attachment through the spool, as a pending file.
    QCoro::Task<UploadResult> uploadSpooled(QString path, QString clientMsgId, MediaUploadControl& control) {
        // Account and message id together name the spool. Calling again with the same pair finds
        // the same ciphertext, key and operation id, and the transfer carries on where it stopped.
        const ResumeSpool spool = co_await ResumeSpool::prepare(path, QStringLiteral("%1/%2").arg(accountId).arg(clientMsgId));
        auto prepare = [spool]() -> QCoro::Task<EncryptedSource> { co_return spool.source(); };
        auto openPlain = [path] { return zuno::fileChunks(path); };
        zuno::UploadOptions options;
        // Promises that every attempt reads identical ciphertext, so parts the server already
        // holds still fit the rest. uploadMemory encrypts anew in each call and therefore leaves
        // this unset.
        options.hasStableCiphertext = true;
        co_return co_await zuno::transferAttachment(7, *conn, control, spool.sha256(), QStringLiteral("video/mp4"),
                                                    spool.operationId(clientMsgId), prepare, openPlain,
                                                    QStringLiteral("up:") + clientMsgId, spool.size(), options);
    }
    // Asks for a new address each time, fetches the ciphertext and decrypts it with the key from
    // the upload result, so a match with the plaintext checks the whole path.
    QCoro::Task<QByteArray> download(QString fileId, QString key) {
        const v1::FileDownload d = co_await conn->requestDownload(fileId);
        const QByteArray blob = co_await zuno::mediaGetBytes(QString::fromStdString(d.download_url()));
        co_return co_await MediaCrypto::decrypt(blob, key);
    }

    // Declaration order matters: the secret store lives in dir, the vault points to the store, and
    // the connection talks to the service. Destruction runs the other way, so users go before what
    // they use.
    QTemporaryDir dir;
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    testsupport::FileSecureStore secrets{dir.filePath(QStringLiteral("secrets.json"))};
    zuno::SecureVault vault{&secrets};
    LoopbackService service;
    std::unique_ptr<ZunoConnection> conn;
    qint64 accountId = 0;
};

std::shared_ptr<LoopbackMediaStore> MediaTransferTest::service_state_media() { return service.mediaStore(); }

TEST_F(MediaTransferTest, RoundTripsAtTheBoundariesThroughTheServer) {
    // The sizes sit on the edges: one byte, the 28 bytes that encryption adds, one more than that,
    // and the 256 KiB chunk size with its first overflow. One byte of content is sent as 29.
    for (qint64 size : {qint64(1), qint64(28), qint64(29), qint64(256 * 1024), qint64(256 * 1024 + 1)}) {
        const QByteArray plain = randomBytes(size);
        MediaUploadControl control;
        const UploadResult r = runAdvancing(uploadMemory(plain, control, {}, QStringLiteral("up:m")), clock.clock());
        EXPECT_FALSE(r.fileId.isEmpty()) << size;
        EXPECT_EQ(r.sent, size + 28) << size;
        // The key travels as Base64 text and has to decode to exactly 32 bytes.
        EXPECT_EQ(QByteArray::fromBase64(r.key.toLatin1()).size(), 32) << size;
        EXPECT_EQ(runTask(download(r.fileId, r.key)), plain) << size;
        EXPECT_EQ(MediaTransfers::I().stateOf("up:m")->phase, zuno::TransferPhase::done);
        EXPECT_EQ(MediaTransfers::I().stateOf("up:m")->done, size + 28);
    }
}

TEST_F(MediaTransferTest, AnEmptyFileIsRefusedBeforeTheServerHearsOfIt) {
    MediaUploadControl control;
    EXPECT_EQ(failureOf(uploadMemory(QByteArray(), control), clock.clock()), "the file is empty");
    // No file record on the server shows that the client refused by itself, before any upload
    // request.
    EXPECT_EQ(store().toJson().value("files").toArray().size(), 0);
}

TEST_F(MediaTransferTest, TheSameOperationAgainIsReadyAtOnceAndTheSameContentIsProvedNotSent) {
    const QByteArray plain = randomBytes(5000);
    MediaUploadControl control;
    const UploadResult first = runAdvancing(uploadMemory(plain, control, QStringLiteral("op-1")), clock.clock());
    // Remembered so that the end of the test can show that neither of the next two uploads sent a
    // body.
    const int puts = store().puts;
    const UploadResult again = runAdvancing(uploadMemory(plain, control, QStringLiteral("op-1")), clock.clock());
    EXPECT_EQ(again.fileId, first.fileId);
    EXPECT_EQ(again.key, first.key);
    EXPECT_EQ(again.sent, 0);
    // Another message with the same file: a proof of holding it instead of the bytes.
    const UploadResult proved = runAdvancing(uploadMemory(plain, control, QStringLiteral("op-2")), clock.clock());
    // The proof earns a file id of its own, but the key is the first upload's, because the stored
    // ciphertext was made with that one. A newly generated key could not open it.
    EXPECT_NE(proved.fileId, first.fileId);
    EXPECT_EQ(proved.sent, 0);
    EXPECT_EQ(proved.key, first.key);
    EXPECT_EQ(store().puts, puts);
    EXPECT_EQ(runTask(download(proved.fileId, proved.key)), plain);
}

TEST_F(MediaTransferTest, WaitsAreSittedOutBeforeUploadAndBeforeReady) {
    // Both kinds of wait run on app time, hence runAdvancing. Under plain runTask the clock would
    // stand still and the retries would never come.
    store().waitsBeforeUpload = 2;
    store().waitsBeforeReady = 2;
    store().retryAfterMs = 0; // the client waits at least 100 ms
    const QByteArray plain = randomBytes(100);
    MediaUploadControl control;
    const UploadResult r = runAdvancing(uploadMemory(plain, control), clock.clock());
    EXPECT_EQ(runTask(download(r.fileId, r.key)), plain);
}

TEST_F(MediaTransferTest, CancellingAtEveryStateEndsWithCancelled) {
    // Large enough that the PUT reports progress before it is complete, which the last block needs
    // in order to cancel in the middle.
    const QByteArray plain = randomBytes(600 * 1024);
    {   // before anything
        MediaUploadControl control;
        control.cancel();
        EXPECT_EQ(failureOf(uploadMemory(plain, control), clock.clock()), "MediaUploadCancelled");
    }
    {   // during a wait: ends at once, with no clock moving
        // The clock is not advanced in this block, so a cancel noticed only when the 60-second
        // wait ends would never finish, and the test would fail on its timeout.
        store().waitsBeforeUpload = 1;
        store().retryAfterMs = 60'000;
        MediaUploadControl control;
        auto task = uploadMemory(plain, control);
        bool done = false;
        QString text;
        auto drive = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const zuno::Error& e) {
                text = e.text();
            }
            done = true;
        };
        auto driver = drive(); // the closure outlives the coroutine that uses its captures
        // The request went out and the "wait" came back: the retry timer is set.
        ASSERT_TRUE(testsupport::waitUntil([&] { return store().toJson().value("files").toArray().size() == 1; }, 5s));
        // The file record exists on the server before the client has read the answer. This
        // exchange makes sure the answer was read, so the cancel meets the retry timer and not an
        // open request.
        roundTrip();
        ASSERT_FALSE(done);
        control.cancel();
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 5s));
        EXPECT_EQ(text, "MediaUploadCancelled");
    }
    {   // during the PUT: the request is aborted, the transfer reads failed
        store().waitsBeforeUpload = 0;
        MediaUploadControl control;
        // Cancels from inside the progress signal, at the first bytes reported. The handler refers
        // to the local control, so it is disconnected before the block ends.
        auto link = QObject::connect(&MediaTransfers::I(), &MediaTransfers::changed, [&] {
            if (auto s = MediaTransfers::I().stateOf("up:c"); s && s->done > 0)
                control.cancel();
        });
        EXPECT_EQ(failureOf(uploadMemory(plain, control, {}, QStringLiteral("up:c")), clock.clock()),
                  "MediaUploadCancelled");
        QObject::disconnect(link);
        EXPECT_EQ(MediaTransfers::I().stateOf("up:c")->phase, zuno::TransferPhase::failed);
        // Less than the full ciphertext was counted, so the transfer was cut short and not merely
        // labelled as failed afterwards.
        EXPECT_LT(MediaTransfers::I().stateOf("up:c")->done, plain.size() + 28);
    }
}

TEST_F(MediaTransferTest, ServerErrorMidMultipartThenResumeSendsOnlyMissingParts) {
    store().multipartFrom = 64 * 1024;
    store().partSize = 64 * 1024;
    store().failPart = 3;
    // The ciphertext is 327,680 + 77 + 28 = 327,785 bytes: five full parts and a sixth of 105
    // bytes.
    const QByteArray plain = randomBytes(5 * 64 * 1024 + 77);
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    writeFile(path, plain);
    MediaUploadControl control;
    EXPECT_EQ(failureOf(uploadSpooled(path, QStringLiteral("cm-1"), control), clock.clock()), "upload HTTP 500");
    EXPECT_EQ(MediaTransfers::I().stateOf("up:cm-1")->phase, zuno::TransferPhase::failed);
    const auto before = store().partPuts;
    // Parts 1 and 2 were stored before part 3 got its error 500; the refused part is not in the
    // list.
    ASSERT_EQ(before.size(), 2u);

    // A new control with the same message id: what carries over is the spool on disk and the
    // operation on the server, not any object from the first attempt.
    MediaUploadControl retry;
    const UploadResult r = runAdvancing(uploadSpooled(path, QStringLiteral("cm-1"), retry), clock.clock());
    std::vector<int> parts;
    for (const auto& [id, part] : store().partPuts)
        parts.push_back(part);
    // The list covers both attempts, so a part sent twice would show up twice.
    EXPECT_EQ(parts, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Counts this attempt alone: 327,785 minus the two stored parts, 131,072, leaves 196,713
    // bytes.
    EXPECT_EQ(r.sent, plain.size() + 28 - 2 * 64 * 1024);
    EXPECT_EQ(runTask(download(r.fileId, r.key)), plain);
    // The server's first file record belongs to the returned file id, so the retry continued that
    // record instead of opening another.
    EXPECT_EQ(store().fileIdOf(store().toJson().value("files").toArray()[0].toObject().value("operationId").toString()),
              r.fileId);
}

TEST_F(MediaTransferTest, ADamagedOrCutDownloadNeverGivesBytes) {
    const QByteArray plain = randomBytes(300 * 1024);
    MediaUploadControl control;
    const UploadResult r = runAdvancing(uploadMemory(plain, control), clock.clock());

    // One changed byte in the body leaves the length correct, so only the authentication check
    // during decryption can notice it.
    store().tamper[r.fileId] = {.flipByteAt = 1000};
    EXPECT_THROW(runTask(download(r.fileId, r.key)), zuno::MediaAuthenticationError);
    store().tamper[r.fileId] = {.flipByteAt = plain.size() + 20}; // inside the tag
    EXPECT_THROW(runTask(download(r.fileId, r.key)), zuno::MediaAuthenticationError);

    // One address serves all the cases below; only the way the server answers it changes.
    const QString url = QString::fromStdString(runTask(conn->requestDownload(r.fileId)).download_url());
    // The server stops at 100,000 of 307,228 bytes. A body shorter than announced must be an
    // error, not a short result.
    store().tamper[r.fileId] = {.cutAt = 100'000};
    EXPECT_THROW(runTask(zuno::mediaGetBytes(url)), zuno::Error);
    // Without an announced length the end of the connection is the end of the body, so the client
    // cannot tell a cut by length here and takes what came.
    store().tamper[r.fileId] = {.closeDelimited = true};
    EXPECT_EQ(runTask(zuno::mediaGetBytes(url)).size(), plain.size() + 28) << "no length: read to the end";
    // The cap is 204,800 bytes and the blob 307,228. With no length to look at, the excess shows
    // only while reading. The Russian text says that the answer from storage is larger than
    // stated.
    EXPECT_EQ(testsupport::failureText(zuno::mediaGetBytes(url, {}, 200 * 1024)),
              "скачивание из хранилища: ответ больше заявленного");
    store().tamper[r.fileId] = {};
    EXPECT_EQ(testsupport::failureText(zuno::mediaGetBytes(url, {}, 200 * 1024)),
              "скачивание из хранилища: ответ больше заявленного")
        << "an announced length above the cap is refused before reading";
    EXPECT_EQ(testsupport::failureText(zuno::mediaGetBytes(url + "x")), "скачивание из хранилища: HTTP 404");

    // Streamed to a file: nothing is left behind on a failure.
    const QString target = dir.filePath(QStringLiteral("got.blob"));
    store().tamper[r.fileId] = {.cutAt = 100'000};
    EXPECT_THROW(runTask(zuno::mediaGetToFile(url, target)), zuno::Error);
    EXPECT_FALSE(QFileInfo::exists(target));
    store().tamper[r.fileId] = {};
    // Each call reports bytes received and the total; the last must show both equal to the full
    // ciphertext, so a progress bar reaches its end.
    std::vector<std::pair<qint64, qint64>> progress;
    EXPECT_EQ(runTask(zuno::mediaGetToFile(url, target, [&](qint64 got, qint64 total) { progress.emplace_back(got, total); })),
              plain.size() + 28);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(plain.size() + 28), qint64(plain.size() + 28)));
    // The streamed file still holds ciphertext. mediaGetToFile only moves bytes, and decrypting is
    // a separate step.
    EXPECT_EQ(runTask(MediaCrypto::decrypt(readFile(target), r.key)), plain);
}

// A blob served larger than the message states: the download stops as soon as
// it passes the stated size, whether the server announced the length or not,
// in memory or streamed to disk, and leaves nothing behind.
TEST_F(MediaTransferTest, ADownloadStopsOnceItPassesTheStatedSize) {
    // The instance is shared by the process but this cache is a local, so the end of the test
    // flushes it and clears the pointer before it is destroyed.
    zuno::MediaCache cache(std::make_unique<zuno::IoMediaCache>(dir.filePath(QStringLiteral("media_cache"))));
    zuno::MediaCache::setInstance(&cache);
    constexpr qint64 kServed = 64LL * 1024 * 1024;
    struct Row {
        const char* name;
        qint64 plainBytes;
        bool announced;
    };
    const Row rows[] = {
        {"SmallAnnounced", 1000, true},
        {"SmallUnannounced", 1000, false},
        {"LargerUnannounced", 3 * 1024 * 1024, false},
    };
    // All uploads finish before the temporary folder is redirected, so whatever appears there
    // later comes from a download.
    std::vector<std::pair<QByteArray, UploadResult>> uploads;
    for (const Row& row : rows) {
        QByteArray plain = randomBytes(row.plainBytes);
        MediaUploadControl control;
        const UploadResult r = runAdvancing(uploadMemory(plain, control), clock.clock());
        uploads.emplace_back(std::move(plain), r);
    }
    // Where a streamed download keeps its scratch files, from here on.
    const testsupport::ScopedTemporaryFolder scratch;
    // Hidden files are listed too, since a scratch file with a leading dot would otherwise be
    // overlooked.
    const auto scratchFiles = [&] { return QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden); };

    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const auto& [plain, r] = uploads[i];
        const QString url = QString::fromStdString(runTask(conn->requestDownload(r.fileId)).download_url());
        // The stated size is that of the ciphertext, content plus encryption overhead, because the
        // limit applies to the bytes on the wire.
        const qint64 stated = row.plainBytes + zuno::blob::kOverhead;
        // The padding makes the answer far longer than stated. Leaving out the length in the
        // unannounced rows forces the client to find that out from the bytes themselves.
        store().tamper[r.fileId] = {.padBytes = kServed, .closeDelimited = !row.announced};
        // The counter runs on over all rows, so only its growth during this download is compared.
        const qint64 sentBefore = store().bytesSent;
        qint64 received = 0;
        // Keeps the highest progress seen, because the final state alone would not show whether
        // more than the stated size had been counted on the way.
        const auto watching = QObject::connect(&MediaTransfers::I(), &MediaTransfers::changed, [&, id = r.fileId] {
            if (const auto state = MediaTransfers::I().stateOf(id))
                received = qMax(received, state->done);
        });
        try {
            runTask(zuno::fetchAttachment(url, r.fileId, r.key, zuno::MediaKind::photo, stated));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << row.name << ": expected the download to fail";
        } catch (const zuno::Error& e) {
            // Checks the exact class as well as the text, as callers may tell this case from other
            // download errors by type.
            EXPECT_TRUE(dynamic_cast<const zuno::DownloadTooLargeError*>(&e)) << row.name << ": " << e.text().toStdString();
            EXPECT_EQ(e.text(), u"скачивание из хранилища: ответ больше заявленного") << row.name;
        }
        QObject::disconnect(watching);
        EXPECT_LE(received, stated) << row.name;
        // What the socket buffers on both sides hold, far from the 64 MiB served.
        EXPECT_LT(store().bytesSent - sentBefore, 16LL * 1024 * 1024) << row.name;
        EXPECT_EQ(MediaTransfers::I().stateOf(r.fileId)->phase, zuno::TransferPhase::failed) << row.name;
        EXPECT_FALSE(runTask(cache.get(r.fileId))) << row.name;
        EXPECT_TRUE(scratchFiles().isEmpty()) << row.name << ": " << scratchFiles().join(u' ').toStdString();

        // The same file served as stated still arrives whole.
        store().tamper.erase(r.fileId);
        const zuno::FetchedAttachment got =
            runTask(zuno::fetchAttachment(url, r.fileId, r.key, zuno::MediaKind::photo, stated));
        EXPECT_EQ(readFile(got.file.path()), plain) << row.name;
        EXPECT_TRUE(scratchFiles().isEmpty()) << row.name;
    }
    runTask(cache.flush());
    zuno::MediaCache::setInstance(nullptr);
}

TEST_F(MediaTransferTest, StoredFilesExpire) {
    const QByteArray plain = randomBytes(10);
    MediaUploadControl control;
    const UploadResult r = runAdvancing(uploadMemory(plain, control), clock.clock());
    const QString url = QString::fromStdString(runTask(conn->requestDownload(r.fileId)).download_url());
    // The server's lifetime follows the same manual clock. At exactly lifetimeMs the file is gone
    // both for a new request and for an address handed out earlier.
    clock->advance(store().lifetimeMs);
    EXPECT_TRUE(testsupport::failureText(conn->requestDownload(r.fileId)).contains(u"media_expired"));
    EXPECT_EQ(testsupport::failureText(zuno::mediaGetBytes(url)), "скачивание из хранилища: HTTP 404");
}

// ---- the spool ----

TEST_F(MediaTransferTest, SpoolIsBuiltOnceKeptPrivateAndItsKeySealed) {
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    // One byte more than 256 KiB, so that reading the blob back has to produce a second chunk.
    const QByteArray plain = randomBytes(262'145);
    writeFile(path, plain);
    const ResumeSpool a = runTask(ResumeSpool::prepare(path, QStringLiteral("1/cm")));
    // The blob's modification time is the evidence that the second prepare reused it instead of
    // writing the same content again.
    const QDateTime written = QFileInfo(a.blobPath()).lastModified();
    const ResumeSpool b = runTask(ResumeSpool::prepare(path, QStringLiteral("1/cm")));
    EXPECT_EQ(a.size(), 262'145);
    EXPECT_EQ(b.key(), a.key());
    EXPECT_EQ(b.sha256(), a.sha256());
    EXPECT_EQ(QFileInfo(b.blobPath()).lastModified(), written);
    EXPECT_EQ(a.operationId("cm"), b.operationId("cm"));
    // The id is derived, yet shaped like a random UUID: 36 characters, version 4 at position 14
    // and variant 8 at position 19. Being derived, it is the same after every prepare of this
    // spool.
    EXPECT_EQ(a.operationId("cm").size(), 36);
    EXPECT_EQ(a.operationId("cm")[14], u'4');
    EXPECT_EQ(a.operationId("cm")[19], u'8');

    const QString folder = QFileInfo(a.blobPath()).path();
    EXPECT_EQ(QFileInfo(folder).fileName(), ResumeSpool::_id(QStringLiteral("1/cm")));
    // Group and others get nothing (the low byte of Qt's permission flags).
    EXPECT_EQ(QFile::permissions(folder) & 0x00FF, 0) << "only the owner";
    EXPECT_EQ(QFile::permissions(ResumeSpool::root()) & 0x00FF, 0);
    for (const QString& file : {a.blobPath(), folder + "/manifest"}) {
        const auto p = QFile::permissions(file);
        EXPECT_EQ(p & 0x00FF, 0) << file.toStdString();
        // Read and write for the owner and nothing else, not even the execute flag.
        EXPECT_TRUE(p & QFileDevice::ReadOwner && p & QFileDevice::WriteOwner && !(p & QFileDevice::ExeOwner));
    }
    const QByteArray manifest = readFile(folder + "/manifest");
    EXPECT_FALSE(manifest.contains(a.key().toLatin1())) << "the key never lies in clear";
    EXPECT_TRUE(manifest.startsWith("{\"source\":"));

    // Chunks of the blob as read for a PUT.
    ChunkStream chunks = a.openRead();
    std::vector<qsizetype> sizes;
    QByteArray whole;
    while (auto chunk = runTask(chunks())) {
        sizes.push_back(chunk->size());
        whole += *chunk;
    }
    // The blob is 262,145 + 28 = 262,173 bytes, read as one full chunk of 262,144 and a rest of
    // 29. The stream then returns no value, which ended the loop above.
    EXPECT_EQ(sizes, (std::vector<qsizetype>{262'144, 29}));
    EXPECT_EQ(runTask(MediaCrypto::decrypt(whole, a.key())), plain);
    // The blob ends at size + 28, so this range asks for one byte too many and is refused rather
    // than shortened.
    EXPECT_THROW(runTask(a.readRange(0, a.size() + 29)), zuno::ArgumentError);

    // A valid spool serves even when its file has gone.
    QFile::remove(path);
    EXPECT_EQ(runTask(ResumeSpool::prepare(path, QStringLiteral("1/cm"))).key(), a.key());
    runTask(ResumeSpool::remove(QStringLiteral("1/cm")));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Now both the spool and the source file are gone, which is reported as lost media, a
    // different type from an invalid argument.
    EXPECT_THROW(runTask(ResumeSpool::prepare(path, QStringLiteral("1/cm"))), zuno::MissingPendingMediaException);
    EXPECT_EQ(testsupport::failureText(ResumeSpool::prepare(path, QString())), "Missing client message ID");
}

TEST_F(MediaTransferTest, SpoolRebuildsWhatNoLongerMatchesAndReadsOlderPlainManifests) {
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    const QString other = dir.filePath(QStringLiteral("b.bin"));
    writeFile(path, randomBytes(1000));
    writeFile(other, randomBytes(2000));
    const ResumeSpool first = runTask(ResumeSpool::prepare(path, QStringLiteral("k")));
    const QString folder = QFileInfo(first.blobPath()).path();

    // Another file under the same message: built again from it, with a new key.
    const ResumeSpool rebuilt = runTask(ResumeSpool::prepare(other, QStringLiteral("k")));
    EXPECT_EQ(rebuilt.size(), 2000);
    EXPECT_NE(rebuilt.key(), first.key());
    // The same message id gives another operation id once the spool's content changes. Otherwise
    // the new ciphertext would be offered as a continuation of the old upload.
    EXPECT_NE(rebuilt.operationId("s"), first.operationId("s"));
    // …but a spool for another file that is gone stays and is refused.
    QFile::remove(path);
    // The folder now holds a valid spool for the other file, and this one cannot be read to
    // replace it. Refusing keeps the existing spool usable.
    EXPECT_EQ(testsupport::failureText(ResumeSpool::prepare(path, QStringLiteral("k"))), "Invalid media spool");

    // A manifest from before sealing, with the key in clear.
    const QString plainKey = rebuilt.key();
    // The blob on disk was encrypted with this key, so accepting the old form must return the very
    // same key; a new one could not decrypt the blob.
    writeFile(folder + "/manifest", ResumeSpool::manifestText(other, 2000, rebuilt.sha256(), plainKey).toUtf8());
    EXPECT_EQ(runTask(ResumeSpool::prepare(other, QStringLiteral("k"))).key(), plainKey);

    // A damaged manifest: built again while the file exists.
    writeFile(folder + "/manifest", "{\"source\": 3");
    // The cut JSON tells nothing about the blob, so the spool is made again from the source, and
    // the size of 2000 shows which file was read.
    EXPECT_EQ(runTask(ResumeSpool::prepare(other, QStringLiteral("k"))).size(), 2000);

    // No blob: built again while the file exists; lost otherwise.
    QFile::remove(folder + "/blob");
    EXPECT_EQ(runTask(ResumeSpool::prepare(other, QStringLiteral("k"))).size(), 2000);
    QFile::remove(folder + "/blob");
    QFile::remove(other);
    // With the blob and the source both gone nothing can be rebuilt, so the manifest alone does
    // not count as a spool.
    EXPECT_THROW(runTask(ResumeSpool::prepare(other, QStringLiteral("k"))), zuno::MissingPendingMediaException);

    // Leftovers of an interrupted preparation go with the next operation.
    QDir().mkpath(ResumeSpool::root() + "/.stage/media-old");
    // The id is one that has no spool, which shows that clearing the stage folder does not depend
    // on what is being removed.
    runTask(ResumeSpool::remove(QStringLiteral("nothing")));
    EXPECT_FALSE(QFileInfo::exists(ResumeSpool::root() + "/.stage"));
}

TEST_F(MediaTransferTest, AFailedQueuedPreparationDoesNotStopTheNextOne) {
    const QString missing = dir.filePath(QStringLiteral("gone.bin"));
    const QString there = dir.filePath(QStringLiteral("there.bin"));
    writeFile(there, randomBytes(10));
    // Both preparations are started before either is awaited, so the second is already queued when
    // the first fails. An error must not leave the queue blocked behind it.
    auto failing = ResumeSpool::prepare(missing, QStringLiteral("x"));
    auto next = ResumeSpool::prepare(there, QStringLiteral("y"));
    EXPECT_THROW(runTask(std::move(failing)), zuno::MissingPendingMediaException);
    EXPECT_EQ(runTask(std::move(next)).size(), 10);
}

} // namespace

namespace {

// ---- the multipart loop against a scripted server ----

struct ScriptedParts {
    // Plays the server and the local blob for the multipart loop and records what the loop asks of
    // them. The callbacks from io() hold a pointer to this object, so it must outlive the
    // transfer.
    std::vector<v1::MediaUploadStatus> statuses;
    std::vector<std::pair<qint64, qint64>> reads;
    std::vector<QString> puts;
    int statusCalls = 0;
    qint64 readShortBy = 0;

    zuno::PartsIo io() {
        zuno::PartsIo io;
        io.status = [this](bool) -> QCoro::Task<v1::MediaUploadStatus> {
            // A loop that asks once too often ends with an error of its own, which matches none of
            // the expected texts, instead of running on forever.
            if (statusCalls >= int(statuses.size()))
                throw zuno::StateError(QStringLiteral("script ended"));
            co_return statuses[size_t(statusCalls++)];
        };
        io.read = [this](qint64 start, qint64 end) -> QCoro::Task<QByteArray> {
            // The range is half open, start included and end not, so its length is end minus
            // start. readShortBy shortens the result to imitate a local file that has lost bytes.
            reads.emplace_back(start, end);
            co_return QByteArray(end - start - readShortBy, 'x');
        };
        io.putPart = [this](QString url, QByteArray bytes, std::function<void(qint64)> progress) -> QCoro::Task<qint64> {
            puts.push_back(url);
            // Reports the whole part at once and then returns its size; no network is involved.
            progress(bytes.size());
            co_return bytes.size();
        };
        return io;
    }
};

v1::MediaUploadStatus status(qint64 acknowledged, int nextPart, bool completed = false) {
    v1::MediaUploadStatus s;
    s.set_acknowledged_bytes(acknowledged);
    s.set_next_part(nextPart);
    // Part numbers start at 1, and 0 means there is nothing left to send, so no address is set.
    // The address is only recorded by putPart, never opened.
    if (nextPart > 0)
        s.set_part_url("http://127.0.0.1:1/part/" + std::to_string(nextPart));
    s.set_completed(completed);
    return s;
}

TEST(MediaParts, TheLoopSendsWhatIsMissingAndRefusesWhatDoesNotAddUp) {
    constexpr qint64 MiB = 1024 * 1024;
    {   // part 3 of 16 MiB parts of a 40 MiB blob
        ScriptedParts s;
        // Part 3 starts at (3 − 1) × 16 = 32 MiB and would end at 48, but is cut to the blob's 40
        // MiB. So 8 MiB are read and sent, and the next status ends the loop.
        s.statuses = {status(32 * MiB, 3), status(40 * MiB, 0, true)};
        MediaUploadControl control;
        std::vector<qint64> progress;
        const qint64 sent = runTask(zuno::transferMediaParts(false, control, 16 * MiB,
                                                             [&](qint64 b) { progress.push_back(b); }, s.io(), 40 * MiB));
        EXPECT_EQ(s.reads, (std::vector<std::pair<qint64, qint64>>{{33'554'432, 41'943'040}}));
        EXPECT_EQ(sent, 8 * MiB);
        // First what the server already held, then the same plus the part just sent, then the
        // server's own confirmation of the total.
        EXPECT_EQ(progress, (std::vector<qint64>{32 * MiB, 40 * MiB, 40 * MiB}));
    }
    struct Row {
        const char* what;
        qint64 partSize;
        qint64 total;
        std::vector<v1::MediaUploadStatus> statuses;
        qint64 readShortBy;
        const char* error;
    };
    // Answers that do not add up must stop the loop. Acknowledged bytes stuck at 16 would repeat
    // part 2 without end, and part 5 of 16-byte parts starts at 64, exactly the end of the blob.
    // The first three rows have no script, since bad dimensions are refused before the server is
    // asked.
    const std::vector<Row> rows = {
        {"part too large", 16 * MiB + 1, 40 * MiB, {}, 0, "invalid upload dimensions"},
        {"no part size", 0, 40 * MiB, {}, 0, "invalid upload dimensions"},
        {"empty blob", 16 * MiB, 0, {}, 0, "invalid upload dimensions"},
        {"acknowledged does not grow", 16, 64, {status(16, 2), status(16, 2)}, 0, "invalid acknowledged bytes"},
        {"acknowledged beyond the total", 16, 64, {status(65, 2)}, 0, "invalid acknowledged bytes"},
        {"completed but short", 16, 64, {status(48, 0, true)}, 0, "incomplete final object"},
        {"no next part but short", 16, 64, {status(48, 0)}, 0, "upload incomplete"},
        {"part beyond the blob", 16, 64, {status(0, 5)}, 0, "invalid part location"},
        {"local blob short", 16, 64, {status(0, 1)}, 1, "truncated local ciphertext"},
    };
    for (const Row& row : rows) {
        ScriptedParts s;
        s.statuses = row.statuses;
        s.readShortBy = row.readShortBy;
        MediaUploadControl control;
        EXPECT_EQ(testsupport::failureText(zuno::transferMediaParts(false, control, row.partSize, {}, s.io(), row.total)),
                  row.error)
            << row.what;
        if (row.partSize > 16 * MiB)
            EXPECT_EQ(s.statusCalls, 0) << "refused before asking";
    }
    {   // completing at the end: refused completion
        ScriptedParts s;
        // All 64 bytes are acknowledged at once, so no part is sent and the second status is the
        // answer to completing. Still not completed there, the upload must fail and not pass as
        // done.
        s.statuses = {status(64, 0), status(64, 0, false)};
        MediaUploadControl control;
        EXPECT_EQ(testsupport::failureText(zuno::transferMediaParts(true, control, 16, {}, s.io(), 64)), "upload incomplete");
    }
}

} // namespace

TEST_F(MediaTransferTest, RetryWaitsAreKeptBetweenAFloorAndACeiling) {
    struct Row {
        qint32 retryAfterMs;
        qint64 waited;
    };
    // A request for 0 ms is raised to 100, so the client does not hammer the server, and one for
    // 120,000 is lowered to 60,000, so it does not seem stuck.
    for (const Row& row : {Row{0, 100}, Row{120'000, 60'000}}) {
        store().waitsBeforeUpload = 1;
        store().retryAfterMs = row.retryAfterMs;
        // Counts upload requests since the service started, over both rows, so the checks compare
        // with the number taken before each upload.
        auto uploads = [&] {
            int n = 0;
            for (const auto& r : service.endpoint().received())
                n += r.envelope.has_upload_file();
            return n;
        };
        const int before = uploads();
        MediaUploadControl control;
        auto task = uploadMemory(randomBytes(10), control);
        bool done = false;
        // Started without runAdvancing, whose steps of 100 ms would hide a wait that is off by a
        // few milliseconds. The clock here moves only where the test moves it.
        auto drive = [&]() -> QCoro::Task<> {
            co_await std::move(task);
            done = true;
        };
        auto driver = drive();
        ASSERT_TRUE(testsupport::waitUntil([&] { return uploads() == before + 1; }, 5s));
        roundTrip(); // the "wait" is read: the retry timer runs
        // Stops one millisecond short of the expected wait, where nothing may be sent yet; the
        // single step further below must release the retry.
        clock->advance(row.waited - 1);
        roundTrip(); // a request sent too early would have reached the service first
        EXPECT_EQ(uploads(), before + 1) << row.retryAfterMs;
        clock->advance(1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 5s)) << row.retryAfterMs;
        // Exactly two requests: the one told to wait and the one that went through.
        EXPECT_EQ(uploads(), before + 2);
    }
}

TEST_F(MediaTransferTest, StoredMediaOutlivesAServerRestartAndOlderStateFilesLoad) {
    const QByteArray plain = randomBytes(3000);
    MediaUploadControl control;
    const UploadResult r = runAdvancing(uploadMemory(plain, control), clock.clock());
    const QByteArray lasting = service.lastingState();
    ASSERT_TRUE(QJsonDocument::fromJson(lasting).object().contains("media"));

    LoopbackService restarted;
    // The saved state describes the files, but their bytes lie in the store's folder, so the new
    // service is given that folder before the state is restored.
    restarted.mediaStore()->setFolder(store().folder());
    restarted.restoreLastingState(lasting);
    EXPECT_TRUE(restarted.mediaStore()->isReady(r.fileId));
    ZunoConnection again(restarted.wsUrl());
    runTask(again.connect());
    // Logging in, not registering, works only because the account came over with the same state.
    runTask(again.login(device(), QStringLiteral("ann@example.com"), std::nullopt, "Str0ng!Passw0rd"));
    const v1::FileDownload d = runTask(again.requestDownload(r.fileId));
    EXPECT_EQ(runTask(MediaCrypto::decrypt(runTask(zuno::mediaGetBytes(QString::fromStdString(d.download_url()))), r.key)),
              plain);

    QJsonObject older = QJsonDocument::fromJson(lasting).object();
    // Without this entry the state looks like one saved before media was kept. It must still load,
    // simply with no stored files.
    older.remove("media");
    LoopbackService fromOlder;
    EXPECT_NO_THROW(fromOlder.restoreLastingState(QJsonDocument(older).toJson()));
    EXPECT_FALSE(fromOlder.mediaStore()->isReady(r.fileId));
}

TEST_F(MediaTransferTest, WithoutAnOperationIdOnePutIsFinalAndTheCallersKeyReturns) {
    const QByteArray plain = randomBytes(4000);
    // Encrypted before the transfer, so that the returned key and the number of bytes sent can be
    // compared with known values.
    const zuno::EncryptedMedia sealed = runTask(MediaCrypto::encrypt(plain));
    int prepared = 0;
    auto prepare = [&]() -> QCoro::Task<EncryptedSource> {
        ++prepared;
        co_return zuno::memorySource(sealed.blob, sealed.keyB64);
    };
    auto openPlain = [plain] { return zuno::oneChunk(plain); };
    MediaUploadControl control;
    const UploadResult r = runAdvancing(
        zuno::transferAttachment(7, *conn, control, runTask(MediaCrypto::sha256Hex(plain)), "image/png", QString(),
                                 prepare, openPlain, std::nullopt, plain.size()),
        clock.clock());
    EXPECT_EQ(r.key, sealed.keyB64);
    EXPECT_EQ(r.sent, sealed.blob.size());
    // Ciphertext was asked for once. A second call would be wasted work here, and with a source
    // that encrypts each time it would give bytes that no longer match the key.
    EXPECT_EQ(prepared, 1);
    // No verified negotiation went over the connection at all; without an operation id the upload
    // takes the plain path.
    for (const auto& req : service.endpoint().received())
        EXPECT_FALSE(req.envelope.has_verified_media());
    EXPECT_EQ(runTask(download(r.fileId, r.key)), plain);
    // Progress went under the file id, the caller having named no key.
    EXPECT_EQ(MediaTransfers::I().stateOf(r.fileId)->phase, zuno::TransferPhase::done);
}

TEST_F(MediaTransferTest, CancellingAMultipartOrAProofStopsIt) {
    store().multipartFrom = 64 * 1024;
    store().partSize = 64 * 1024;
    // With the 28 bytes added the blob needs five parts, four full ones and a last one of 28
    // bytes. Cancelling once the first 64 KiB are counted has to leave fewer than four stored.
    const QByteArray plain = randomBytes(4 * 64 * 1024);
    const QString path = dir.filePath(QStringLiteral("many.bin"));
    writeFile(path, plain);
    {
        MediaUploadControl control;
        auto link = QObject::connect(&MediaTransfers::I(), &MediaTransfers::changed, [&] {
            if (auto s = MediaTransfers::I().stateOf("up:cx"); s && s->done >= 64 * 1024)
                control.cancel();
        });
        EXPECT_EQ(failureOf(uploadSpooled(path, QStringLiteral("cx"), control), clock.clock()), "MediaUploadCancelled");
        QObject::disconnect(link);
        EXPECT_LT(store().partPuts.size(), 4u);
    }
    // Stored once; the same file under another message is then proved, and a cancel stops the proof.
    MediaUploadControl first;
    runAdvancing(uploadSpooled(path, QStringLiteral("cy"), first), clock.clock());
    MediaUploadControl control;
    // Another message gets a spool of its own, but the hash of the content is equal, and that is
    // what leads the server to ask for a proof.
    const ResumeSpool spool = runTask(ResumeSpool::prepare(path, QStringLiteral("%1/cz").arg(accountId)));
    int plainPulls = 0;
    // Wraps the file's chunks to count the pulls and cancel during the second. The inner stream is
    // shared because each pull is a coroutine of its own and all must continue the same reading
    // position.
    auto openPlain = [&]() -> ChunkStream {
        auto inner = std::make_shared<ChunkStream>(zuno::fileChunks(path));
        return [&, inner]() -> QCoro::Task<std::optional<QByteArray>> {
            if (++plainPulls == 2)
                control.cancel();
            co_return co_await (*inner)();
        };
    };
    auto prepare = [spool]() -> QCoro::Task<EncryptedSource> { co_return spool.source(); };
    EXPECT_EQ(failureOf(zuno::transferAttachment(7, *conn, control, spool.sha256(), "video/mp4", spool.operationId("cz"),
                                                 prepare, openPlain, QStringLiteral("up:cz"), spool.size()),
                        clock.clock()),
              "MediaUploadCancelled");
    // The pull in progress was allowed to finish and no third one followed, so the cancel was
    // noticed between chunks.
    EXPECT_EQ(plainPulls, 2);
}

TEST_F(MediaTransferTest, FetchedAttachmentsLandInTheCacheOnlyWhenTheyVerify) {
    zuno::MediaCache cache(std::make_unique<zuno::IoMediaCache>(dir.filePath(QStringLiteral("media_cache"))));
    zuno::MediaCache::setInstance(&cache);
    for (qint64 size : {qint64(5000), qint64(300 * 1024)}) {
        const QByteArray plain = randomBytes(size);
        MediaUploadControl control;
        const UploadResult r = runAdvancing(uploadMemory(plain, control), clock.clock());
        const QString url = QString::fromStdString(runTask(conn->requestDownload(r.fileId)).download_url());
        // The small one in memory, the other streamed as an unknown size.
        const qint64 expected = size < 100'000 ? size + 28 : 0;

        store().tamper[r.fileId] = {.flipByteAt = 100};
        EXPECT_THROW(runTask(zuno::fetchAttachment(url, r.fileId, r.key, zuno::MediaKind::photo, expected)),
                     zuno::MediaAuthenticationError);
        // A blob that arrived whole but failed authentication must not be cached, or later reads
        // would be served the damaged content.
        EXPECT_FALSE(runTask(cache.get(r.fileId))) << size;
        EXPECT_EQ(MediaTransfers::I().stateOf(r.fileId)->phase, zuno::TransferPhase::done) << "the body came whole";

        store().tamper[r.fileId] = {.cutAt = 1000};
        EXPECT_THROW(runTask(zuno::fetchAttachment(url, r.fileId, r.key, zuno::MediaKind::photo, expected)), zuno::Error);
        // Here the body itself ended early, so the transfer reads failed, unlike the damaged blob
        // above, whose bytes all arrived.
        EXPECT_EQ(MediaTransfers::I().stateOf(r.fileId)->phase, zuno::TransferPhase::failed);

        store().tamper.erase(r.fileId);
        const zuno::FetchedAttachment got =
            runTask(zuno::fetchAttachment(url, r.fileId, r.key, zuno::MediaKind::photo, expected));
        EXPECT_EQ(readFile(got.file.path()), plain) << size;
        // Only the in-memory path hands the bytes back. For 5000 bytes the expected size is 5028
        // and they are present; for the larger file it is 0, meaning unknown, and the caller gets
        // just the file.
        EXPECT_EQ(got.bytes.has_value(), expected > 0) << size;
        if (got.bytes)
            EXPECT_EQ(*got.bytes, plain);
        EXPECT_EQ(MediaTransfers::I().stateOf(r.fileId)->done, size + 28);
    }
    runTask(cache.flush());
    zuno::MediaCache::setInstance(nullptr);
}
