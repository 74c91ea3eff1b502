// Received attachments end to end: the session's download orchestration over
// the media pipeline that start-up hands it, against the development server.
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/crypto.h"
#include "media/media_transfers.h"
#include "media/received_media.h"

#include "session/sync_test_peer.h"

#include "core/connectivity.h"
#include "core/preferences.h"
#include "devserver/loopback_demo.h"
#include "devserver/loopback_media.h"
#include "protocol/api_error.h"
#include "store/auto_download_policy.h"
#include "store/diag_events.h"
#include "store/local_db.h"
#include "store/pref_queue.h"
#include "store/traffic_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using Peer = SyncTestPeer;

// Drives a signed-in session against a loopback server and checks how received attachments and
// avatars are fetched, decrypted, cached, counted as traffic and reported on failure. A test
// usually stores an encrypted blob on the server with received(), asks the session for it as a
// file or as bytes, then compares the result with the plaintext and looks at the cache, the
// transfer state and the traffic meter. Cache, meter, connectivity and download policy are
// process-wide instances that the fixture installs and removes around each test. Failures are read
// back from the diagnostic events kept in preferences.
QByteArray randomBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        out[i] = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// A file that cannot be opened gives the same empty array as an empty file, so comparing with
// non-empty expected bytes also proves the file was readable.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The detail of the "media.download_failed" event with this reason (the first
// one: later ones only count), none when there is none.
std::optional<QString> downloadFailure(const QString& reason) {
    for (const QString& entry : prefqueue::read(DiagEvents::kKey)) {
        const QStringList f = prefqueue::fields(entry);
        if (f.size() >= 3 && f[0] == QStringLiteral("media.download_failed") && f[1] == reason)
            return f[2];
    }
    return std::nullopt;
}
// Sums the count field of the matching entries instead of counting entries, since repeats of a
// failure raise the number in an existing entry. One entry with count 2 and another with count 1
// give 3.
int downloadFailureCount() {
    int n = 0;
    for (const QString& entry : prefqueue::read(DiagEvents::kKey)) {
        const QStringList f = prefqueue::fields(entry);
        if (f.size() >= 4 && f[0] == QStringLiteral("media.download_failed"))
            n += f[3].toInt();
    }
    return n;
}

// Runs the task while app time moves on in steps, so waits on the app clock pass.
template <typename T>
T runAdvancing(QCoro::Task<T> task, core::ManualClock& clock, qint64 stepMs) {
    // The driver and this loop share the state object: the loop polls its done flag, then takes
    // the error or the value from it.
    auto state = std::make_shared<testsupport::detail::TaskState<T>>();
    auto driver = testsupport::detail::drive(std::move(task), state);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!state->done) {
        // This limit is real time from QElapsedTimer, not app time, so a task that never finishes
        // ends the test after a minute however far the manual clock has moved.
        if (elapsed.elapsed() > 60'000)
            throw testsupport::TaskTimedOut();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2);
        clock.advance(stepMs);
    }
    // The error is checked first because a failed task leaves no value to dereference.
    if (state->error)
        std::rethrow_exception(state->error);
    return std::move(*state->value);
}

// Connects one session, signed in as Mira, to the loopback server, with Bob as the sender of what
// she receives. The constructor body runs after the members are built, so it can hand their
// addresses to the process-wide instances. MediaTransfers has no per-test object and is disposed
// at both ends instead, so transfer states from one test do not reach the next.
class AttachmentDownloadTest : public ::testing::Test {
protected:
    AttachmentDownloadTest() {
        MediaTransfers::I().dispose();
        MediaCache::setInstance(&cache);
        TrafficMeter::setInstance(&meter);
        Connectivity::setInstance(&network);
        AutoDownloadPolicy::setInstance(&policy);
        rig.adoptSignedIn(service);
        s.setAttachmentMedia(&media);
    }
    // Runs before the members are destroyed. The session lets go of the pipeline first, then the
    // cache finishes its pending work while it is still the installed instance, and only then are
    // the instance pointers cleared. Leaving one set would let later code reach a destroyed
    // member.
    ~AttachmentDownloadTest() override {
        s.setAttachmentMedia(nullptr);
        runTask(cache.flush());
        AutoDownloadPolicy::setInstance(nullptr);
        Connectivity::setInstance(nullptr);
        TrafficMeter::setInstance(nullptr);
        MediaCache::setInstance(nullptr);
        MediaTransfers::I().dispose();
    }

    // Bob's message in `chat` with an encrypted file of these bytes, stored by the
    // server and put in my model as a push would.
    v1::Message received(qint64 chat, const QByteArray& plain, const char* mime = "image/jpeg") {
        // The attachment carries the plaintext size and the key, while the server holds only the
        // sealed blob. The blob's own size goes into blobBytes, because traffic is compared with
        // the encrypted length and not with the attachment's size.
        const EncryptedMedia sealed = runTask(MediaCrypto::encrypt(plain));
        const QString fileId = service.mediaStore()->storePublic(bob, sealed.blob, QString::fromLatin1(mime));
        v1::Message message = posted(chat);
        v1::Attachment a;
        a.set_file_id(fileId.toStdString());
        a.set_mime(mime);
        a.set_size(plain.size());
        a.set_key(sealed.keyB64.toStdString());
        *message.mutable_attachment() = a;
        // The server's copy gets the same attachment as the returned message, so both sides agree
        // on file id, key and size before a test changes either of them.
        service.editMessage(chat, message.seq(), [&](v1::Message& m) { *m.mutable_attachment() = a; });
        blobBytes[fileId] = sealed.blob.size();
        return message;
    }
    // A message of Bob's, once its push has reached my model (so it cannot
    // overwrite what the test puts there afterwards).
    v1::Message posted(qint64 chat) {
        v1::Message message = service.postMessage(chat, bob, QStringLiteral("file"));
        EXPECT_TRUE(waitUntil([&] { return s.cachedMessage(chat, message.seq()) != nullptr; }));
        return message;
    }
    // Hands the message straight to the session's applier without a server push, so a test can put
    // in a copy that differs from the server's, such as one with another sender.
    void ingest(const v1::Message& message) { Peer::d(s).applier.ingestServerMessage(message); }
    testsupport::LoopbackMediaStore& store() { return *service.mediaStore(); }
    // Counts file requests since the server started, not since the last call, so a test that has
    // already made some must compare with an earlier count.
    int getFileRequests() {
        int n = 0;
        for (const auto& r : service.endpoint().received())
            n += r.envelope.body_case() == v1::Envelope::kGetFile;
        return n;
    }
    qint64 photoTraffic() { return meter.countOf(TrafficSlice::total, TrafficCategory::photo); }

    // Declaration order is construction order and matters here: the accounts and the chat come
    // from the service, the rig needs the account id, the session reference needs the rig, and the
    // pipeline needs the session. Moving one of them above what it uses would read an unbuilt
    // member.
    testsupport::ScopedManualClock clock;
    QTemporaryDir dir;
    testsupport::ScopedPreferences prefs;
    MediaCache cache{std::make_unique<IoMediaCache>(dir.filePath(QStringLiteral("media_cache")))};
    TrafficMeter meter;
    SettableConnectivity network{{ConnectivityResult::wifi}};
    AutoDownloadPolicy policy;
    testsupport::LoopbackService service;
    const qint64 me = service.addAccount({"mira", "mira@example.com", "Str0ng!password", "Mira"});
    const qint64 bob = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
    SessionRig rig{me};
    ZunoSession& s = *rig.session;
    ReceivedMedia media{s};
    std::map<QString, qint64> blobBytes;
};

TEST_F(AttachmentDownloadTest, TwoCallersShareOneDownloadAndTheNextOpenReadsTheCacheEvenOffline) {
    const QByteArray plain = randomBytes(200 * 1024);
    const v1::Message message = received(chat, plain);
    const QString fileId = QString::fromStdString(message.attachment().file_id());

    // Both tasks are created before either is waited for, so the second request meets a download
    // still under way and not a finished one.
    auto first = s.downloadAttachment(message.attachment());
    auto second = s.downloadAttachment(message.attachment());
    const QString path = runTask(std::move(first));
    EXPECT_EQ(runTask(std::move(second)), path);
    EXPECT_EQ(readFile(path), plain);
    EXPECT_EQ(photoTraffic(), blobBytes[fileId]) << "one fetch, counted once as the encrypted blob";
    EXPECT_EQ(getFileRequests(), 1);
    ASSERT_TRUE(MediaTransfers::I().stateOf(fileId));
    EXPECT_EQ(MediaTransfers::I().stateOf(fileId)->phase, TransferPhase::done);
    EXPECT_EQ(MediaTransfers::I().stateOf(fileId)->done, blobBytes[fileId]);

    // This second message must be made while still online, because posted() waits for its push to
    // reach the model. It stays undownloaded to serve as the uncached case below.
    const v1::Message other = received(chat, randomBytes(100));
    auto offline = Peer::release(s);
    EXPECT_EQ(runTask(s.downloadAttachment(message.attachment())), path);
    EXPECT_EQ(runTask(s.attachmentBytes(message.attachment())), plain);
    EXPECT_EQ(photoTraffic(), blobBytes[fileId]) << "nothing was downloaded again";
    EXPECT_EQ(getFileRequests(), 1);

    // An uncached file offline fails with the state error and is recorded as such.
    EXPECT_EQ(stateErrorOf(s.downloadAttachment(other.attachment())), texts::noConnection());
    EXPECT_EQ(downloadFailure(QStringLiteral("offline")),
              QStringLiteral("file=%1 image/jpeg: нет соединения").arg(QString::fromStdString(other.attachment().file_id())));
}

// The bytes a caller asks for are the ones decrypted, not a reread of the
// cache: a cache smaller than the file trims it the moment it is stored, and
// one that cannot write at all only loses its copy.
TEST_F(AttachmentDownloadTest, BytesComeFromTheDownloadItselfWhateverTheCacheKeeps) {
    struct Row {
        qint64 size;
        bool cacheWritable;
    };
    const std::vector<Row> rows = {
        {50 * 1024, true}, {11 * 1024 * 1024, true}, // in memory, then streamed
        {50 * 1024, false}, {11 * 1024 * 1024, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const QString folder = dir.filePath(QStringLiteral("small_cache_%1").arg(i));
        // An ordinary file under the folder's name keeps the cache from creating its directory,
        // which makes storing fail without touching permissions.
        if (!row.cacheWritable) {
            QFile blocker(folder); // a file where the cache's folder would be
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        // The limit of 4096 bytes is below both test sizes, the smaller being 51200 bytes, so even
        // a writable cache cannot keep the file once it trims.
        MediaCache small{std::make_unique<IoMediaCache>(folder, /*maxBytes=*/4096)};
        MediaCache::setInstance(&small);
        const QByteArray plain = randomBytes(row.size);
        const v1::Message message = received(chat, plain, "application/pdf");
        const QString fileId = QString::fromStdString(message.attachment().file_id());
        // A PDF is counted under files and not photo. The meter keeps adding up over the rows, so
        // each row compares the difference with its own blob size.
        const qint64 trafficBefore = meter.countOf(TrafficSlice::total, TrafficCategory::files);

        EXPECT_EQ(runTask(s.attachmentBytes(message.attachment()), std::chrono::seconds(60)), plain) << i;
        EXPECT_FALSE(runTask(small.get(fileId))) << i << ": the cache could not keep it";
        EXPECT_EQ(meter.countOf(TrafficSlice::total, TrafficCategory::files) - trafficBefore, blobBytes[fileId]) << i;

        // Asked at once for the file and for the bytes, in either order: the
        // bytes always come, the file only when the cache could store it.
        for (bool bytesFirst : {false, true}) {
            // The optional lets the bytes request start either before or after the file request.
            // Whichever comes first starts the download, and the one that joins must still get
            // what it asked for.
            std::optional<QCoro::Task<QByteArray>> bytes;
            if (bytesFirst)
                bytes.emplace(s.attachmentBytes(message.attachment()));
            auto file = s.downloadAttachment(message.attachment());
            if (!bytesFirst)
                bytes.emplace(s.attachmentBytes(message.attachment()));
            if (row.cacheWritable)
                EXPECT_FALSE(runTask(std::move(file), std::chrono::seconds(60)).isEmpty()) << i;
            else
                EXPECT_THROW(runTask(std::move(file), std::chrono::seconds(60)), Error) << i << ": no file to show";
            EXPECT_EQ(runTask(std::move(*bytes), std::chrono::seconds(60)), plain) << i << " " << bytesFirst;
        }
        // The small cache is local to this pass: its pending work is finished, then the fixture's
        // cache is installed again before the small one goes out of scope.
        runTask(small.flush());
        MediaCache::setInstance(&cache);
    }
}

TEST_F(AttachmentDownloadTest, ACutOrDamagedBlobFailsLeavesNothingCachedAndTheNextAskDownloadsAgain) {
    for (qint64 size : {qint64(50 * 1024), qint64(11 * 1024 * 1024)}) { // in memory, then streamed
        const QByteArray plain = randomBytes(size);
        const v1::Message message = received(chat, plain, "video/mp4");
        const QString fileId = QString::fromStdString(message.attachment().file_id());
        const QString detailStart = QStringLiteral("file=") + fileId + QStringLiteral(" video/mp4: ");

        const int failuresBefore = downloadFailureCount();
        // Cuts the blob to about half, at 25600 bytes for the small file and 5767168 for the large
        // one, so the in-memory and the streamed path both meet an early end.
        store().tamper[fileId] = {.cutAt = size / 2};
        EXPECT_THROW(runTask(s.attachmentFile(message.attachment())), Error) << size;
        EXPECT_FALSE(runTask(cache.get(fileId))) << "a truncated body is never cached";
        EXPECT_EQ(MediaTransfers::I().stateOf(fileId)->phase, TransferPhase::failed);
        EXPECT_EQ(downloadFailureCount(), failuresBefore + 1) << "recorded once";

        // Replaces the cut with one changed byte. The body now has its full length, so only the
        // integrity check during decryption can reject it, which is why the reason looked up is
        // decrypt_mac.
        store().tamper[fileId] = {.flipByteAt = 100};
        EXPECT_THROW(runTask(s.attachmentFile(message.attachment())), Error);
        const auto mac = downloadFailure(QStringLiteral("decrypt_mac"));
        ASSERT_TRUE(mac) << size;
        // The stored detail belongs to the first failure with this reason. On the second, larger
        // pass it still names the small file, so its start is compared only on the first pass.
        if (size < 1024 * 1024)
            EXPECT_TRUE(mac->startsWith(detailStart)) << mac->toStdString();
        EXPECT_FALSE(runTask(cache.get(fileId)));

        // A failure is not remembered: the next ask downloads, and a success is kept.
        store().tamper.erase(fileId);
        const QString path = runTask(s.attachmentFile(message.attachment()));
        EXPECT_EQ(QFileInfo(path).size(), size);
        EXPECT_EQ(readFile(path), plain);
        // Purging the video kind drops the cached copy, so the same path coming back next shows
        // that the session keeps successful results itself.
        runTask(cache.purge({MediaKind::video}));
        EXPECT_EQ(runTask(s.attachmentFile(message.attachment())), path) << "remembered without asking the cache";
    }
}

TEST_F(AttachmentDownloadTest, AnExpiredAnswerMarksEveryCopyOnceAndOnlyInTheModelItWasAskedFor) {
    network.set({ConnectivityResult::none}); // nothing downloads by itself here
    const v1::Message message = received(chat, randomBytes(1000));
    // A second message with the same file id, like a forwarded copy. One expired answer for that
    // file has to mark both.
    v1::Message copy = posted(chat);
    *copy.mutable_attachment() = message.attachment();
    service.editMessage(chat, copy.seq(), [&](v1::Message& m) { *m.mutable_attachment() = message.attachment(); });
    ingest(message);
    ingest(copy);
    const QString fileId = QString::fromStdString(message.attachment().file_id());
    // Only the server learns of the expiry. My model still holds the file as available, so the
    // session has to send a request to find out.
    service.editMessage(chat, message.seq(), [](v1::Message& m) { m.mutable_attachment()->set_expired(true); });

    QSignalSpy changed(&s, &ZunoSession::changed);
    try {
        runTask(s.downloadAttachment(message.attachment()));
        ADD_FAILURE() << "an expired file downloads nothing";
    } catch (const ZunoApiError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("media_expired"));
    }
    // One notification for two marked messages: the signal belongs to the answer, not to each
    // message changed.
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_TRUE(s.mediaExpired(message.attachment()));
    for (qint64 seq : {message.seq(), copy.seq()}) {
        EXPECT_TRUE(s.cachedMessage(chat, seq)->attachment().expired());
        // Loads the model from the database again, so the mark must have been saved and not merely
        // set in memory.
        const LoadedModel stored = rig.db().load();
        ASSERT_TRUE(stored.messages.value(chat).contains(seq));
        EXPECT_TRUE(stored.messages.value(chat).value(seq).attachment().expired()) << seq;
    }
    EXPECT_TRUE(downloadFailure(QStringLiteral("not_found")));

    // Known expired now: refused locally, with no request and no notification.
    EXPECT_THROW(runTask(s.attachmentFile(message.attachment())), ZunoApiError);
    EXPECT_THROW(runTask(s.attachmentBytes(message.attachment())), ZunoApiError);
    EXPECT_EQ(testsupport::settledCount(changed, 0), 1);

    // A second such answer for another model (after a reset) changes nothing there.
    const v1::Message late = received(chat, randomBytes(1000));
    service.editMessage(chat, late.seq(), [](v1::Message& m) { m.mutable_attachment()->set_expired(true); });
    ingest(late);
    auto& connection = *s.connection();
    // The request is started but not waited for, so the reset on the next line falls between
    // question and answer. The caller still gets the error, but the late answer must not mark the
    // file in the new model.
    auto request = Peer::d(s).downloads.getMedia(connection, QString::fromStdString(late.attachment().file_id()));
    Peer::d(s).modelState.reset(me);
    EXPECT_THROW(runTask(std::move(request)), ZunoApiError);
    EXPECT_FALSE(s.mediaExpired(late.attachment()));
}

// Whether a new message of someone else downloads by itself, by media kind,
// network and chat type, under the default policy; my own never does.
TEST_F(AttachmentDownloadTest, AutomaticDownloadFollowsThePolicyInEveryChatType) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {me, bob}, QStringLiteral("G"));
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bob, me}, QStringLiteral("C"));
    struct Row {
        const char* mime;
        ConnectivityResults network;
        qint64 chatId;
        bool mine;
        bool downloads;
    };
    const ConnectivityResults wifi{ConnectivityResult::wifi}, mobile{ConnectivityResult::mobile},
        ethernet{ConnectivityResult::ethernet}, none{ConnectivityResult::none};
    const std::vector<Row> rows = {
        {"image/jpeg", wifi, chat, false, true},      {"image/jpeg", wifi, group, false, true},
        {"image/jpeg", wifi, channel, false, true},   {"image/png", ethernet, chat, false, true},
        {"image/jpeg", mobile, chat, false, false},   {"image/jpeg", none, group, false, false},
        {"video/mp4", wifi, chat, false, false},      {"application/pdf", wifi, channel, false, false},
        {"audio/ogg", wifi, group, false, false},     {"image/jpeg", wifi, chat, true, false},
        {"image/jpeg", wifi, group, true, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        network.set(row.network);
        v1::Message message = received(row.chatId, randomBytes(2000), row.mime);
        // Only the local copy gets my id as its sender; the server still has Bob's. The two such
        // rows match rows that do download, so the sender alone decides.
        if (row.mine)
            message.set_sender_id(me);
        const QString fileId = QString::fromStdString(message.attachment().file_id());
        ingest(message);
        if (row.downloads) {
            // A download is awaited through the cache, since it starts by itself and leaves no
            // task to wait for.
            EXPECT_TRUE(waitUntil([&] { return runTask(cache.get(fileId)).has_value(); })) << i;
        } else {
            // Nothing can be awaited when no download is expected, so queued work is run first.
            // The missing transfer state then shows that none was even begun, which an empty cache
            // alone would not.
            testsupport::processQueuedEvents();
            EXPECT_FALSE(MediaTransfers::I().stateOf(fileId)) << "row " << i << ": no request";
            EXPECT_FALSE(runTask(cache.get(fileId))) << i;
        }
    }
    // A larger photo than the policy's limit stays too.
    policy.maxBytes = 1000;
    // Network, chat and kind match the first row, where a photo of 2000 bytes was downloaded. With
    // the limit now at 1000, size is the only difference.
    network.set(wifi);
    const v1::Message big = received(chat, randomBytes(2000));
    ingest(big);
    testsupport::processQueuedEvents();
    EXPECT_FALSE(MediaTransfers::I().stateOf(QString::fromStdString(big.attachment().file_id())));
}

TEST_F(AttachmentDownloadTest, WithoutAMediaPipelineDownloadsFailClearly) {
    const v1::Message message = received(chat, randomBytes(100));
    // The message is made first, then the pipeline is taken away, so the failure comes from the
    // missing pipeline and not from an unknown file.
    s.setAttachmentMedia(nullptr);
    EXPECT_THROW(runTask(s.downloadAttachment(message.attachment())), NoMediaPipelineError);
}

TEST_F(AttachmentDownloadTest, NormalisedAudioWaitsWhileTheServerPreparesItAndGivesUpAfterTenMinutes) {
    network.set({ConnectivityResult::none});
    const v1::Message message = received(chat, randomBytes(3000), "audio/ogg");
    // The development server's normalised copy comes under an id of its own, cached apart.
    const v1::Message fresh = received(chat, randomBytes(3000), "audio/ogg");
    const QString normal = runTask(s.downloadNormalizedAudio(fresh.attachment()));
    EXPECT_EQ(QFileInfo(normal).size(), 3000);
    // Both requests start from one attachment, yet the paths must differ: sharing one cache entry
    // would let the original be played as the normalised copy or the other way round.
    EXPECT_NE(normal, runTask(s.downloadAttachment(fresh.attachment())));
    // A server that answers with the file itself does not normalise.
    v1::Envelope itself;
    // The answer carries the id that was asked for, which is how the session tells an untouched
    // original from a normalised copy. The download address is never meant to be used.
    itself.mutable_file_download()->set_file_id(message.attachment().file_id());
    itself.mutable_file_download()->set_download_url("http://127.0.0.1:9/blob");
    service.setFault(v1::Envelope::kGetFile, {testsupport::Reply::with(itself), 1});
    EXPECT_EQ(testsupport::failureText(s.downloadNormalizedAudio(message.attachment())),
              QStringLiteral("normalize unsupported by server"));

    v1::Envelope preparing;
    preparing.mutable_file_download()->set_file_id("norm-1");
    preparing.mutable_file_download()->set_preparing(true);
    service.setFault(v1::Envelope::kGetFile, {testsupport::Reply::with(preparing)});
    const int before = getFileRequests();
    const qint64 started = core::Clock::I().nowMs();
    try {
        // Each pass moves app time by 100 ms, so the long wait ends in a few real seconds or so.
        // This only works because the polling delay follows the app clock.
        runAdvancing(s.downloadNormalizedAudio(message.attachment()), clock.clock(), 100);
        ADD_FAILURE() << "a copy that never gets ready fails";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("normalize timeout"));
    }
    const qint64 waited = core::Clock::I().nowMs() - started;
    EXPECT_GE(waited, AttachmentDownloads::kNormalizeLimitMs);
    // The wait may overshoot the limit a little, because time keeps moving in steps while the last
    // answer is on its way.
    EXPECT_LE(waited, AttachmentDownloads::kNormalizeLimitMs + 10'000);
    // Every 1.2 s of app time plus the answer's own time: never more often.
    const int asked = getFileRequests() - before;
    // The extra one is the first request, made before any delay. With a limit of 600000 ms and a
    // poll of 1200 ms this allows 500 + 1 = 501 requests.
    EXPECT_LE(asked, AttachmentDownloads::kNormalizeLimitMs / AttachmentDownloads::kNormalizePollMs + 1);
    // The lower bound rules out a session that asks a few times and then merely waits for the
    // limit.
    EXPECT_GE(asked, 200);
    service.clearFaults();
}

// ---- avatars ------------------------------------------------------------------

TEST_F(AttachmentDownloadTest, AvatarsComeFromTheServerOnceThenFromTheCache) {
    // The fixture sets only the attachment source, so a test of avatars has to register theirs
    // itself.
    s.setAvatarSource(&media);
    const QByteArray png = testsupport::demoAvatarPng(1, 32);
    const QString fileId = store().storePublic(bob, png, QStringLiteral("image/png"));
    // Another account's picture is public once it is an avatar.
    EXPECT_EQ(runTask(s.fetchAvatarBytes(fileId)), std::nullopt) << "not an avatar yet: the server has none for us";
    service.editChat(chat, [&](v1::Chat& c) { c.set_avatar_file_id(fileId.toStdString()); });
    EXPECT_EQ(runTask(s.fetchAvatarBytes(fileId)), png);
    // Avatars are stored unencrypted, so the traffic equals the picture's own size, with no sealed
    // blob to compare.
    EXPECT_EQ(photoTraffic(), png.size());

    auto offline = Peer::release(s);
    EXPECT_EQ(runTask(s.fetchAvatarBytes(fileId)), png) << "cached: no connection needed";
    EXPECT_EQ(photoTraffic(), png.size());
}

} // namespace
} // namespace zuno
