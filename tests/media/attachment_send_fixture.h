/*
 * Builds an end-to-end setup in which one account's session sends media through a loopback service
 * and another account reads it back. The constructor points the process-wide cache, spool root and
 * transfer registry at temporary places, adds two accounts with a private chat, then attaches the
 * media part to the session; the destructor undoes this in reverse. A test calls goOnline,
 * enqueues a send made by sendOf, waits on drained, and then lets a Reader fetch the history and
 * decrypt the attachment for comparison with the bytes written to disk.
 */
#pragma once

// A signed-in session with the real media pipeline against the development
// server's service (its media store included), and a second account that
// reads the chat and downloads what arrived.
#include "session/sync_test_peer.h"

#include "devserver/loopback_media.h"
#include "media/attachment_upload.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/crypto.h"
#include "media/media_download.h"
#include "media/media_fetch.h"
#include "media/media_transfers.h"
#include "media/upload_spool.h"
#include "session/media/attachment_uploads.h"
#include "session/session_errors.h"
#include "store/pending_media_store.h"

#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <numeric>

namespace attachtest {

using namespace synctest;
using testsupport::LoopbackService;
namespace v1 = zuno::v1;

inline const QString kPassword = QStringLiteral("Str0ng!password");

// Fills the buffer in 32-bit words and then tops up the remainder one byte at a time. For n = 10,
// two words cover bytes 0 to 7 and the loop writes bytes 8 and 9.
inline QByteArray randomBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(out.data());
    QRandomGenerator::global()->fillRange(words, n / 4);
    for (qint64 i = n / 4 * 4; i < n; ++i)
        out[i] = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// Returns an empty path when the file can't be opened or the write falls short; otherwise the
// local QFile closes on return, so the content is complete before a caller uses the path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

inline zuno::PendingMediaSend sendOf(qint64 chatId, const QString& path, const QString& mime, const QString& name,
                                     v1::MessageKind kind = v1::MESSAGE_KIND_DOCUMENT) {
    zuno::PendingMediaSend send;
    send.chatId = chatId;
    send.file = zuno::PendingMediaFile::fromPath(path);
    send.kind = kind;
    send.mime = mime;
    send.name = name;
    return send;
}

// The other side: its own connection, signed in, reading what arrived.
class Reader {
public:
    // The constructor blocks until the connection is up and signed in, in that order, so the other
    // methods can send requests at once.
    Reader(LoopbackService& service, qint64 accountId) : _conn(service.wsUrl()) {
        runTask(_conn.connect());
        runTask(_conn.tokenAuth(service.signIn(accountId).accessToken));
    }
    QList<v1::Message> messages(qint64 chatId) {
        const v1::MessagePage page = runTask(_conn.history(chatId));
        return QList<v1::Message>(page.messages().begin(), page.messages().end());
    }
    QList<v1::Message> withAttachment(qint64 chatId) {
        QList<v1::Message> out;
        for (const auto& m : messages(chatId))
            if (m.has_attachment())
                out << m;
        return out;
    }
    // Downloads and decrypts as a client does: the plaintext lands in the media cache.
    QByteArray download(const v1::Attachment& attachment) {
        const QString fileId = QString::fromStdString(attachment.file_id());
        const v1::FileDownload d = runTask(_conn.requestDownload(fileId));
        // The last size passed is the plaintext size plus 28, because the stored form of an
        // attachment is 28 bytes longer than its plaintext; the part count in the mid-upload test
        // adds the same 28.
        const zuno::FetchedAttachment fetched = runTask(
            zuno::fetchAttachment(QString::fromStdString(d.download_url()), fileId,
                                  QString::fromStdString(attachment.key()), zuno::MediaKind::document,
                                  attachment.size() + 28),
            std::chrono::seconds(120));
        // The result holds either bytes in memory or a file. A file that can't be opened gives an
        // empty array, which a comparison with non-empty content then reports.
        if (fetched.bytes)
            return *fetched.bytes;
        QFile f(fetched.file.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    zuno::ZunoConnection& connection() { return _conn; }

private:
    zuno::ZunoConnection _conn;
};

class AttachmentSendTest : public ::testing::Test {
protected:
    // The global singletons are redirected before the session rig is built, so that nothing the
    // session does can reach a spool or cache left by an earlier test.
    AttachmentSendTest() {
        zuno::MediaTransfers::I().dispose();
        zuno::ResumeSpool::setRootForTests(dir.filePath(QStringLiteral("resume_spool")));
        zuno::MediaCache::setInstance(&cache);
        anna = service.addAccount({"anna", "anna@example.com", kPassword, "Anna"});
        bob = service.addAccount({"bob", "bob@example.com", kPassword, "Bob"});
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
        rig = std::make_unique<SessionRig>(anna, /*withDb=*/false);
        media = std::make_unique<zuno::MediaAttachments>(*rig->session);
        media->attach();
    }
    // The media part refers to the rig's session and therefore goes first. The global cache
    // pointer is cleared here because the cache it points to is a member and dies right after this
    // body.
    ~AttachmentSendTest() override {
        media.reset();
        rig.reset();
        zuno::MediaCache::setInstance(nullptr);
        zuno::ResumeSpool::setRootForTests({});
        zuno::MediaTransfers::I().dispose();
    }

    zuno::ZunoSession& s() { return *rig->session; }
    zuno::ZunoSession::Private& d() { return s()._private(); }
    testsupport::LoopbackMediaStore& store() { return *service.mediaStore(); }
    // The sync after sign-in has to finish before sending; a chat added on the service later needs
    // another run, as the forwarding test does.
    void goOnline() {
        rig->adoptSignedIn(service);
        runTask(d().sync.run(s().connection()));
    }
    // The connection taken from the session is kept in the fixture, so it isn't destroyed at the
    // moment of going offline.
    void goOffline() { released = zuno::SyncTestPeer::release(s()); }
    // An empty outbox alone isn't enough: the flush that emptied it may still be finishing, so
    // both conditions must hold. Returns false when the bound runs out.
    bool drained(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        return testsupport::waitUntil([&] { return s().outbox().empty() && !d().outbox.flushing(); }, bound);
    }
    QStringList spools() const {
        return QDir(dir.filePath(QStringLiteral("resume_spool"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    std::map<QString, QString> aborts() { return d().store->loadMediaAborts(*d().storeScope()); }

    // Declaration order matters: members are built top down and destroyed bottom up. This one
    // therefore outlasts everything below it, and dir exists before the cache, whose initialiser
    // asks it for a path.
    testsupport::ScopedHome home; // the pending-media store lives under it
    QTemporaryDir dir;
    zuno::MediaCache cache{std::make_unique<zuno::IoMediaCache>(dir.filePath(QStringLiteral("media_cache")))};
    LoopbackService service;
    qint64 anna = 0, bob = 0, chat = 0;
    std::unique_ptr<SessionRig> rig;
    std::unique_ptr<zuno::MediaAttachments> media;
    std::unique_ptr<zuno::ZunoConnection> released;
};

} // namespace attachtest
