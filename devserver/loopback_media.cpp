/*
 * Keeps uploaded files in a folder and moves their bytes over a small HTTP listener of its own.
 * requestUpload makes an Upload record, PUT requests bring the bytes as one blob or in parts, and
 * verifiedMedia joins, decrypts and checks them before the file becomes ready for GET. An upload
 * without an operation id skips that last step and is ready once its bytes are in. The calls and
 * the listener share the _uploads map, while _conns holds the request state of each socket.
 * Counters and switches such as failPuts and tamper let a caller make transfers fail or arrive
 * spoiled.
 */
#include "devserver/loopback_media.h"

#include "core/clock.h"
#include "devserver/loopback_accept.h"
#include "devserver/loopback_accounts.h"
#include "devserver/loopback_http_framing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <openssl/evp.h>

#include <functional>

namespace testsupport {

Q_LOGGING_CATEGORY(lcLoopbackMedia, "zuno.devserver.media")

namespace v1 = zuno::v1;

namespace {

constexpr qint64 kMaxPlainBytes = 100LL * 1024 * 1024;
// What encryption adds to a file: a 12-byte nonce in front and a 16-byte tag behind.
constexpr qint64 kOverhead = 28;
constexpr qint64 kChunk = 256 * 1024;
// A request head that reaches this size without its closing blank line ends the connection.
constexpr qint64 kMaxHead = 16 * 1024;
constexpr int kQuietMs = 30'000;

ServiceError badRequest(const QString& text) { return ServiceError{v1::ERROR_CODE_BAD_REQUEST, text}; }
ServiceError notFound() { return ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("файл не найден")}; }

// Streams the plaintext of a stored blob to `sink`; false when the key does not open it.
bool openBlob(const QString& path, const QByteArray& key, bool encrypted,
              const std::function<void(const char*, qint64)>& sink) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A public file is stored as plaintext, so the key is not looked at.
    if (!encrypted) {
        while (!f.atEnd()) {
            const QByteArray chunk = f.read(4 * 1024 * 1024);
            sink(chunk.constData(), chunk.size());
        }
        return true;
    }
    // The layout is nonce, ciphertext, tag: a file of 128 bytes holds 100 of ciphertext. Anything
    // under 28 bytes cannot hold even an empty message.
    const qint64 total = f.size();
    if (total < kOverhead || key.size() != 32)
        return false;
    const QByteArray nonce = f.read(12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key.constData()),
                                        reinterpret_cast<const unsigned char*>(nonce.constData())) == 1;
    qint64 left = total - kOverhead;
    QByteArray out;
    while (ok && left > 0) {
        const QByteArray chunk = f.read(qMin<qint64>(left, 4 * 1024 * 1024));
        // The file ended early or could not be read; without this exit the loop would never
        // finish, since left no longer shrinks.
        if (chunk.isEmpty()) {
            ok = false;
            break;
        }
        left -= chunk.size();
        // GCM gives out as many bytes as it takes in, so the buffer needs no extra block.
        out.resize(chunk.size());
        int n = 0;
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                               reinterpret_cast<const unsigned char*>(chunk.constData()), int(chunk.size())) == 1;
        // The sink gets plaintext before the tag has been checked. What it collected counts only
        // if the whole call returns true.
        if (ok)
            sink(out.constData(), n);
    }
    QByteArray tag = f.read(16);
    if (ok)
        ok = tag.size() == 16 && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1;
    int n = 0;
    unsigned char tail[16];
    // This is where the tag is compared, so a wrong key or a changed byte shows up here. GCM has
    // no bytes left to write at this point; tail only serves as the required buffer.
    if (ok)
        ok = EVP_DecryptFinal_ex(ctx, tail, &n) == 1;
    // Success and failure both come through here, and freeing a null context is allowed.
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// SHA-256 through OpenSSL: Qt's own digest is several times slower, and the
// check of a 100 MB upload would hold the server's loop for that long.
class Sha256 {
public:
    Sha256() : _ctx(EVP_MD_CTX_new()) {
        if (!_ctx || EVP_DigestInit_ex(_ctx, EVP_sha256(), nullptr) != 1)
            _ok = false;
    }
    ~Sha256() { EVP_MD_CTX_free(_ctx); }
    // A copy would free the same context a second time.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    // One failure sticks: later calls do nothing, and hex() then returns an empty string.
    void add(const char* p, qint64 n) { _ok = _ok && EVP_DigestUpdate(_ctx, p, size_t(n)) == 1; }
    // Lower-case hex; empty when anything failed.
    QString hex() {
        // This finishes the context, so hex() is called once, after the last add().
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!_ok || EVP_DigestFinal_ex(_ctx, digest, &length) != 1)
            return {};
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    EVP_MD_CTX* _ctx;
    bool _ok = true;
};

} // namespace

// One file from the first request to its expiry. It moves from waiting for bytes, through
// received, to ready; expired ends it, but the record stays so that callers can tell an expired
// file from an unknown one.
struct LoopbackMediaStore::Upload {
    QString fileId;
    qint64 owner = 0;
    qint64 chatId = 0;
    qint64 size = 0;
    QString mime, sha256, resumeKey, operationId;
    // Set when the request carried an operation id. Such an upload becomes ready only through
    // verifiedMedia.
    bool verified = false;
    bool isPublic = false;
    qint64 blobLength = -1; // -1: whatever the one PUT brings (no verified negotiation)
    // 0 means that the blob comes in a single PUT; otherwise it is the length of each part but the
    // last.
    qint32 partSize = 0;
    // Numbers of the parts on disk, counted from 1. As a set it counts a part sent twice only
    // once.
    std::set<int> parts;
    bool received = false; // the whole blob is on disk as one file
    bool ready = false;
    bool expired = false;
    // Stays empty for public files, which have no key.
    QByteArray contentKey;
    QByteArray challenge;  // while "prove" is asked
    QString sameAs;        // the stored file the proof is checked against
    // How many more times _reply answers "wait" before it lets the upload start.
    int waitsLeft = 0;
    // The same for verifiedMedia, once the bytes have arrived.
    int readyWaitsLeft = 0;
    // Part of each URL handed out; the listener refuses a request whose t differs.
    QString token;
    qint64 createdMs = 0;

    // Rounds up: 25 bytes in parts of 10 give (25 + 9) / 10 = 3 parts, and partLength(3) is
    // min(10, 25 - 20) = 5.
    int partCount() const { return partSize > 0 ? int((blobLength + partSize - 1) / partSize) : 1; }
    qint64 partLength(int n) const { return qMin<qint64>(partSize, blobLength - qint64(partSize) * (n - 1)); }
};

// The request in progress on one socket. It is reset by assigning Conn{} rather than by replacing
// the map entry, so references held further up the call chain stay valid.
struct LoopbackMediaStore::Conn {
    QByteArray head;
    bool inBody = false;
    QByteArray method;
    QString fileId;
    int part = 0; // 0: the whole blob
    QString token;
    qint64 bodyLeft = 0;
    qint64 bodyTotal = 0;
    // Null when the PUT was refused: its body is still read to the end, then answered with 400.
    std::unique_ptr<QFile> sink;
    // GET
    std::unique_ptr<QFile> source;
    qint64 sendLeft = 0;
    qint64 sentSoFar = 0;
    // Copied when the GET begins, so changing the store's settings does not affect a transfer
    // under way.
    Tamper tamper;
};

LoopbackMediaStore::LoopbackMediaStore(QString folder, QObject* parent) : QObject(parent) {
    // Without a folder the store works in a temporary one, which is deleted together with
    // _ownFolder.
    if (folder.isEmpty()) {
        _ownFolder = std::make_unique<QTemporaryDir>();
        folder = _ownFolder->path();
    }
    _folder = folder;
    QDir().mkpath(_folder);
    _tcp = new QTcpServer(this);
    // Port 0 lets the system pick a free one; port() tells which. Only this machine can connect.
    if (!_tcp->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("media store: no port");
    // Out of descriptors it pauses instead of spinning; the quiet ones end by themselves.
    _accept = std::make_unique<PausingAccept>(_tcp, [this](QTcpSocket* socket) { _onConnection(socket); }, nullptr);
    _accept->start();
}

// Paths are built from _folder at each use and no file is moved. Records made earlier would look
// for their bytes in the new folder, and the temporary folder goes away with its contents, so call
// this before anything is stored.
void LoopbackMediaStore::setFolder(const QString& path) {
    _folder = path;
    QDir().mkpath(_folder);
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _ownFolder.reset();
}

LoopbackMediaStore::~LoopbackMediaStore() {
    _accept->stop();
    // Dropping the entries closes the files that transfers still hold open.
    _conns.clear();
}

quint16 LoopbackMediaStore::port() const { return _tcp->serverPort(); }

QString LoopbackMediaStore::_blobPath(const QString& fileId) const { return _folder + u'/' + fileId + QStringLiteral(".blob"); }
QString LoopbackMediaStore::_partPath(const QString& fileId, int part) const {
    return _folder + u'/' + fileId + QStringLiteral(".part") + QString::number(part);
}

QString LoopbackMediaStore::_newToken() const {
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes, which give 32 hex digits. The two numbers have to
    // change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

// Looks through the uploads of all accounts, expired ones too. An empty id matches an upload that
// was made without one.
std::optional<QString> LoopbackMediaStore::fileIdOf(const QString& operationId) const {
    for (const auto& [id, u] : _uploads)
        if (u->operationId == operationId)
            return id;
    return std::nullopt;
}

bool LoopbackMediaStore::isReady(const QString& fileId) const {
    const Upload* u = _find(fileId);
    return u && u->ready && !u->expired;
}

// Returns the blob as it lies on disk, which is ciphertext unless the file is public. Parts not
// yet joined are not seen, and a missing blob gives an empty array.
QByteArray LoopbackMediaStore::storedBytes(const QString& fileId) const {
    QFile f(_blobPath(fileId));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Never returns null. A file of another account throws the same error as one that does not exist,
// so the caller cannot tell the two apart.
LoopbackMediaStore::Upload* LoopbackMediaStore::_find(qint64 accountId, const QString& fileId) {
    auto it = _uploads.find(fileId);
    if (it == _uploads.end() || it->second->owner != accountId)
        throw notFound();
    return it->second.get();
}

// Checks neither owner nor expiry; that is left to the caller, who must also handle null.
const LoopbackMediaStore::Upload* LoopbackMediaStore::_find(const QString& fileId) const {
    auto it = _uploads.find(fileId);
    return it == _uploads.end() ? nullptr : it->second.get();
}

bool LoopbackMediaStore::_complete(const Upload& u) const {
    if (u.received)
        return true;
    // Comparing the counts is enough, because _beginRequest lets in only part numbers from 1 to
    // partCount().
    return u.partSize > 0 && int(u.parts.size()) == u.partCount();
}

// Counts only the unbroken run from part 1. With 25 bytes in parts of 10 and parts 1 and 3
// present, it returns 10 and sets nextPart to 2; part 3 counts once part 2 has arrived. A nextPart
// of 0 means nothing is left to send.
qint64 LoopbackMediaStore::_acknowledged(const Upload& u, int* nextPart) const {
    if (u.received) {
        *nextPart = 0;
        return u.blobLength;
    }
    qint64 acknowledged = 0;
    for (int n = 1; n <= u.partCount(); ++n) {
        if (!u.parts.count(n)) {
            *nextPart = n;
            return acknowledged;
        }
        acknowledged += u.partLength(n);
    }
    *nextPart = 0;
    return acknowledged;
}

// Joins the parts into the one blob file.
bool LoopbackMediaStore::_assemble(Upload& u) {
    if (u.received)
        return true;
    if (!_complete(u))
        return false;
    // Opening for writing empties the file, so what an earlier broken attempt left is overwritten.
    QFile out(_blobPath(u.fileId));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (int n = 1; n <= u.partCount(); ++n) {
        QFile part(_partPath(u.fileId, n));
        if (!part.open(QIODevice::ReadOnly))
            return false;
        while (!part.atEnd())
            out.write(part.read(4 * 1024 * 1024));
    }
    out.close();
    // The parts go only after all of them were copied. A return from the loop above leaves them in
    // place for another try.
    for (int n = 1; n <= u.partCount(); ++n)
        QFile::remove(_partPath(u.fileId, n));
    u.received = true;
    return true;
}

// Takes the bytes away but keeps the record, so the same file id can be uploaded again.
void LoopbackMediaStore::_dropBytes(Upload& u) {
    QFile::remove(_blobPath(u.fileId));
    for (int n = 1; n <= u.partCount(); ++n)
        QFile::remove(_partPath(u.fileId, n));
    u.parts.clear();
    u.received = false;
}

// The order of the tests is the order of precedence: ready, prove, wait, upload. Calling it is not
// free of effect, because each "wait" uses up one of waitsLeft.
v1::FileUpload LoopbackMediaStore::_reply(Upload& u) {
    v1::FileUpload out;
    out.set_file_id(u.fileId.toStdString());
    if (!u.verified) {
        out.set_upload_url(QStringLiteral("http://127.0.0.1:%1/media/put/%2?t=%3").arg(port()).arg(u.fileId, u.token).toStdString());
        out.set_part_size(0);
        return out;
    }
    if (u.ready) {
        out.set_state("ready");
        // After a proof the blob is a copy encrypted under the earlier uploader's key, so the
        // client has to learn the key from here.
        out.set_content_key(u.contentKey.toStdString());
        return out;
    }
    if (!u.challenge.isEmpty()) {
        out.set_state("prove");
        out.set_challenge(u.challenge.toStdString());
        return out;
    }
    if (u.waitsLeft > 0) {
        --u.waitsLeft;
        out.set_state("wait");
        out.set_retry_after_ms(retryAfterMs);
        return out;
    }
    out.set_state("upload");
    out.set_part_size(u.partSize);
    out.set_upload_received(_complete(u));
    // With parts no URL is given here; status() hands out the URL of the next part.
    if (u.partSize == 0)
        out.set_upload_url(QStringLiteral("http://127.0.0.1:%1/media/put/%2?t=%3").arg(port()).arg(u.fileId, u.token).toStdString());
    return out;
}

// Registers an upload and says how to go on. Throws for a size of zero or less and for one above
// the limit; both checks concern the plain size, not the blob.
v1::FileUpload LoopbackMediaStore::requestUpload(qint64 accountId, const v1::UploadFileRequest& r) {
    expireDue();
    if (r.size() <= 0)
        throw badRequest(QStringLiteral("the file is empty"));
    if (r.size() > kMaxPlainBytes)
        throw badRequest(QStringLiteral("файл больше 100 МиБ"));
    const QString operationId = QString::fromStdString(r.operation_id());
    // A repeated request with the same operation id gets its existing upload back instead of a
    // second file. An expired one is passed over, so the id can then start afresh.
    if (!operationId.isEmpty()) {
        for (auto& [id, u] : _uploads)
            if (u->owner == accountId && u->operationId == operationId && !u->expired)
                return _reply(*u);
    }
    auto u = std::make_unique<Upload>();
    u->fileId = QStringLiteral("f") + _newToken();
    u->owner = accountId;
    u->chatId = r.chat_id();
    u->size = r.size();
    u->mime = QString::fromStdString(r.mime());
    u->sha256 = QString::fromStdString(r.sha256()).toLower();
    u->resumeKey = QString::fromStdString(r.resume_key());
    u->operationId = operationId;
    u->verified = !operationId.isEmpty();
    u->isPublic = r.public_plaintext();
    u->token = _newToken();
    u->createdMs = core::Clock::I().nowMs();
    if (u->verified) {
        // An encrypted file of 1000 bytes arrives as a blob of 1028, a public one as 1000. The
        // choice between parts and a single PUT depends on this blob length.
        u->blobLength = u->isPublic ? r.size() : r.size() + kOverhead;
        u->partSize = u->blobLength >= multipartFrom ? partSize : 0;
        u->waitsLeft = waitsBeforeUpload;
        u->readyWaitsLeft = waitsBeforeReady;
        // The matching file may belong to any account. Knowing its hash and size is therefore not
        // enough, and the client has to prove that it holds the content.
        if (dedupByProof && !u->isPublic) {
            for (const auto& [id, other] : _uploads)
                if (other->ready && !other->expired && !other->isPublic && other->sha256 == u->sha256 &&
                    other->size == u->size) {
                    u->sameAs = id;
                    u->challenge = QByteArray(32, Qt::Uninitialized);
                    // Eight 32-bit words for the 32 bytes.
                    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(u->challenge.data()), 8);
                    break;
                }
        }
    }
    // The record lives on the heap, so this reference stays valid when the pointer moves into the
    // map.
    Upload& stored = *u;
    _uploads.emplace(stored.fileId, std::move(u));
    return _reply(stored);
}

// Finishes a verified upload, either by a proof that the client has the content of a stored file
// or by checking the uploaded bytes. The client may call it repeatedly: a ready file gives the
// same answer each time, and missing parts or a wait give a reply instead of an error.
v1::FileUpload LoopbackMediaStore::verifiedMedia(qint64 accountId, const v1::VerifiedMediaRequest& r) {
    expireDue();
    Upload& u = *_find(accountId, QString::fromStdString(r.file_id()));
    if (u.expired)
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("файл больше не хранится")};
    if (u.ready)
        return _reply(u);
    if (r.has_proof()) {
        const Upload* same = _find(u.sameAs);
        if (u.challenge.isEmpty() || !same || !same->ready)
            throw badRequest(QStringLiteral("no proof was asked"));
        // The expected proof is HMAC-SHA256 over the plaintext with the challenge as its key. The
        // stored file has to be decrypted for this, since the client never saw its ciphertext.
        QMessageAuthenticationCode mac(QCryptographicHash::Sha256, u.challenge);
        qint64 count = 0;
        const bool opened = openBlob(_blobPath(same->fileId), same->contentKey, true, [&](const char* p, qint64 n) {
            mac.addData(p, n);
            count += n;
        });
        // Cleared whatever the result, so a challenge is good for one try. After a wrong proof
        // _reply moves on to "wait" or "upload".
        u.challenge.clear();
        if (opened && count == u.size && mac.result() == QByteArray::fromStdString(r.proof())) {
            // The new file gets a blob of its own, so either of the two can expire without taking
            // the other's bytes.
            QFile::copy(_blobPath(same->fileId), _blobPath(u.fileId));
            u.received = true;
            u.contentKey = same->contentKey;
            u.ready = true;
        }
        // A wrong proof: the bytes must come after all.
        return _reply(u);
    }
    if (!_assemble(u))
        return _reply(u); // still "upload": parts are missing
    if (u.readyWaitsLeft > 0) {
        --u.readyWaitsLeft;
        // Built by hand because _reply would not report this wait: with the bytes in and the file
        // not ready, it ends at "upload".
        v1::FileUpload out;
        out.set_file_id(u.fileId.toStdString());
        out.set_state("wait");
        out.set_retry_after_ms(retryAfterMs);
        return out;
    }
    const QByteArray key = r.finish_public() ? QByteArray() : QByteArray::fromStdString(r.upload_key());
    // The way of finishing must match the way the upload began, and an encrypted file needs a
    // 32-byte key. The bytes stay after this error, so a correct call can still follow.
    if (r.finish_public() != u.isPublic || (!u.isPublic && key.size() != 32))
        throw badRequest(QStringLiteral("wrong finish for this upload"));
    Sha256 digest;
    qint64 count = 0;
    // Hash and length are taken from the plaintext, the same content the client described in
    // requestUpload.
    const bool opened = openBlob(_blobPath(u.fileId), key, !u.isPublic, [&](const char* p, qint64 n) {
        digest.add(p, n);
        count += n;
    });
    if (!opened || count != u.size || digest.hex() != u.sha256) {
        qCInfo(lcLoopbackMedia).noquote() << "upload" << u.fileId << "failed verification; its bytes are dropped";
        // The bytes go before the error is thrown, so the next request with this operation id is
        // told to upload again instead of meeting the same bad blob.
        _dropBytes(u);
        throw badRequest(QStringLiteral("media verification failed"));
    }
    u.contentKey = key;
    u.ready = true;
    return _reply(u);
}

// Tells how far an upload has come. Parts are joined only if complete is true: with all parts
// present and complete false, next_part is 0 while completed is still false.
v1::MediaUploadStatus LoopbackMediaStore::status(qint64 accountId, const QString& fileId, bool complete) {
    Upload& u = *_find(accountId, fileId);
    if (complete && _complete(u))
        _assemble(u);
    v1::MediaUploadStatus out;
    int next = 0;
    out.set_acknowledged_bytes(_acknowledged(u, &next));
    out.set_next_part(next);
    if (next > 0)
        out.set_part_url(QStringLiteral("http://127.0.0.1:%1/media/part/%2/%3?t=%4")
                             .arg(port()).arg(u.fileId).arg(next).arg(u.token).toStdString());
    out.set_completed(u.received);
    // An upload that is not verified has no finishing call, so having its bytes is enough.
    if (!u.verified && u.received)
        u.ready = true;
    return out;
}

void LoopbackMediaStore::abort(qint64 accountId, const QString& resumeKey) {
    for (auto it = _uploads.begin(); it != _uploads.end();) {
        // An empty key must match nothing, or it would remove each unfinished upload of the
        // account that was made without one. Ready files are left alone.
        if (it->second->owner == accountId && it->second->resumeKey == resumeKey && !resumeKey.isEmpty() &&
            !it->second->ready) {
            _dropBytes(*it->second);
            it = _uploads.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<QUrl> LoopbackMediaStore::downloadUrl(const QString& fileId, bool* expired) const {
    const Upload* u = _find(fileId);
    // Filled in before any return, so a caller that gets no URL can tell an expired file from one
    // that is unknown or unfinished.
    if (expired)
        *expired = u && u->expired;
    if (!u || u->expired || !(u->ready || (!u->verified && u->received)))
        return std::nullopt;
    return QUrl(QStringLiteral("http://127.0.0.1:%1/media/get/%2?t=%3").arg(port()).arg(fileId, u->token));
}

bool LoopbackMediaStore::ownedBy(const QString& fileId, qint64 accountId) const {
    const Upload* u = _find(fileId);
    return u && u->owner == accountId;
}

// Gives the type and size of a file even when it cannot be fetched; download_url is then left
// unset.
std::optional<v1::FileDownload> LoopbackMediaStore::describe(const QString& fileId) const {
    const Upload* u = _find(fileId);
    if (!u)
        return std::nullopt;
    v1::FileDownload d;
    d.set_file_id(fileId.toStdString());
    d.set_mime(u->mime.toStdString());
    d.set_size(u->size);
    if (const auto url = downloadUrl(fileId))
        d.set_download_url(url->toString().toStdString());
    return d;
}

// Stores bytes that are already at hand, with no negotiation or PUT, and makes them ready at once.
QString LoopbackMediaStore::storePublic(qint64 owner, const QByteArray& bytes, const QString& mime) {
    auto u = std::make_unique<Upload>();
    u->fileId = QStringLiteral("f") + _newToken();
    u->owner = owner;
    u->size = bytes.size();
    u->mime = mime;
    u->isPublic = true;
    u->blobLength = bytes.size();
    u->received = true;
    u->ready = true;
    u->token = _newToken();
    u->createdMs = core::Clock::I().nowMs();
    QDir().mkpath(_folder);
    QFile f(_blobPath(u->fileId));
    // The record is added only after the write succeeded, so a failure leaves no file id without
    // bytes.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw ServiceError{v1::ERROR_CODE_INTERNAL, QStringLiteral("cannot store the file")};
    const QString id = u->fileId;
    _uploads.emplace(id, std::move(u));
    return id;
}

// No timer calls this: it runs at the start of requestUpload, verifiedMedia and each HTTP request
// from this machine. A file made at 1000 with a lifetime of 500 expires at 1500 exactly.
void LoopbackMediaStore::expireDue() {
    const qint64 now = core::Clock::I().nowMs();
    for (auto& [id, u] : _uploads)
        if (!u->expired && now - u->createdMs >= lifetimeMs) {
            _dropBytes(*u);
            u->expired = true;
            u->ready = false;
        }
}

// Saves the records, not the bytes, which stay in the folder. The 64-bit numbers are written as
// strings because a JSON number is a double and exact only up to 2^53. Challenges and remaining
// waits are not saved, so an upload that was asked for a proof comes back as a plain "upload".
QJsonObject LoopbackMediaStore::toJson() const {
    QJsonArray files;
    for (const auto& [id, u] : _uploads) {
        QJsonArray parts;
        for (int p : u->parts)
            parts.append(p);
        files.append(QJsonObject{
            {"fileId", u->fileId}, {"owner", QString::number(u->owner)}, {"chatId", QString::number(u->chatId)},
            {"size", QString::number(u->size)}, {"mime", u->mime}, {"sha256", u->sha256},
            {"resumeKey", u->resumeKey}, {"operationId", u->operationId}, {"verified", u->verified},
            {"public", u->isPublic}, {"blobLength", QString::number(u->blobLength)}, {"partSize", u->partSize},
            {"parts", parts}, {"received", u->received}, {"ready", u->ready}, {"expired", u->expired},
            // The store's own copy of what the uploader sent at the finish; it is what it serves keys from.
            {"contentKey", QString::fromLatin1(u->contentKey.toBase64())}, {"token", u->token},
            {"createdMs", QString::number(u->createdMs)}});
    }
    return QJsonObject{{"files", files}};
}

// Replaces all records with the saved ones. The blobs are not looked for, so _folder must already
// point to the folder they were written in.
void LoopbackMediaStore::restore(const QJsonObject& json) {
    _uploads.clear();
    for (const QJsonValue& v : json.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        auto u = std::make_unique<Upload>();
        u->fileId = o.value("fileId").toString();
        if (u->fileId.isEmpty())
            continue;
        u->owner = o.value("owner").toString().toLongLong();
        u->chatId = o.value("chatId").toString().toLongLong();
        u->size = o.value("size").toString().toLongLong();
        u->mime = o.value("mime").toString();
        u->sha256 = o.value("sha256").toString();
        u->resumeKey = o.value("resumeKey").toString();
        u->operationId = o.value("operationId").toString();
        u->verified = o.value("verified").toBool();
        u->isPublic = o.value("public").toBool();
        u->blobLength = o.value("blobLength").toString().toLongLong();
        u->partSize = o.value("partSize").toInt();
        for (const QJsonValue& p : o.value("parts").toArray())
            u->parts.insert(p.toInt());
        u->received = o.value("received").toBool();
        u->ready = o.value("ready").toBool();
        u->expired = o.value("expired").toBool();
        u->contentKey = QByteArray::fromBase64(o.value("contentKey").toString().toLatin1());
        u->token = o.value("token").toString();
        u->createdMs = o.value("createdMs").toString().toLongLong();
        const QString id = u->fileId;
        _uploads.emplace(id, std::move(u));
    }
}

// ---- the HTTP listener ----

void LoopbackMediaStore::_onConnection(QTcpSocket* socket) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // answers go out at once
    _conns.emplace(socket, std::make_unique<Conn>());
    // A connection on which nothing moves for long ends (real time, as on the main
    // port): a stalled or idle request holds no descriptor for ever.
    auto* quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    quiet->start(kQuietMs);
    // Aborting leads to the disconnected handler below, which removes the entry.
    connect(quiet, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, quiet] {
        quiet->start(kQuietMs);
        _onData(socket);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, quiet] {
        quiet->start(kQuietMs);
        _pumpGet(socket);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        _conns.erase(socket);
        // Deleted later because this runs inside one of the socket's own signals. The timer is its
        // child and goes with it.
        socket->deleteLater();
    });
}

void LoopbackMediaStore::_answer(QTcpSocket* socket, int status, const QByteArray& body) {
    const QByteArray reason = status == 200   ? "OK"
                              : status == 403 ? "Forbidden"
                              : status == 404 ? "Not Found"
                              : status == 400 ? "Bad Request"
                                              : "Internal Server Error";
    // The length is needed because the connection stays open: it alone tells the client where the
    // answer ends.
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body);
}

// Reads whatever has arrived, switching between head and body. A request may come split at any
// byte, so all progress is kept in Conn between calls.
void LoopbackMediaStore::_onData(QTcpSocket* socket) {
    auto it = _conns.find(socket);
    if (it == _conns.end())
        return;
    Conn& conn = *it->second;
    while (socket->bytesAvailable() > 0) {
        if (!conn.inBody) {
            conn.head += socket->read(qMin<qint64>(socket->bytesAvailable(), kMaxHead));
            const qsizetype end = conn.head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (conn.head.size() >= kMaxHead)
                    socket->abort();
                return;
            }
            // What came after the head belongs to the body; give it back by keeping it aside.
            const QByteArray rest = conn.head.mid(end + 4);
            conn.head.truncate(end);
            conn.inBody = true;
            _beginRequest(socket, conn);
            // _beginRequest may have refused the request and erased the entry. conn would then
            // refer to freed memory, so the map is asked before it is touched.
            if (!_conns.count(socket))
                return;
            if (!rest.isEmpty()) {
                const qint64 n = qMin<qint64>(rest.size(), conn.bodyLeft);
                if (conn.sink)
                    conn.sink->write(rest.constData(), n);
                conn.bodyLeft -= n;
                bytesReceived += n;
            }
        } else {
            // Never reads past the body, so a following request on the same connection stays in
            // the socket.
            const QByteArray chunk = socket->read(qMin<qint64>(conn.bodyLeft, 1024 * 1024));
            if (conn.sink)
                conn.sink->write(chunk);
            conn.bodyLeft -= chunk.size();
            bytesReceived += chunk.size();
        }
        if (conn.inBody && conn.bodyLeft <= 0 && conn.method == "PUT")
            _endPut(socket, conn);
        // From here bytesWritten drives the transfer through _pumpGet.
        if (conn.method == "GET")
            return;
    }
}

// Parses the head and sets the request up: a PUT gets its sink, a GET gets its source and first
// bytes. value() yields an empty item for anything missing, so a malformed request line ends in
// the 404 at the bottom.
void LoopbackMediaStore::_beginRequest(QTcpSocket* socket, Conn& conn) {
    // Only this machine's pages and names, as on the main port.
    if (!http_framing::fromThisMachine(conn.head)) {
        _answer(socket, 403);
        _conns.erase(socket);
        socket->disconnectFromHost();
        return;
    }
    const QList<QByteArray> lines = conn.head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    conn.method = first.value(0);
    const QUrl url(QString::fromLatin1(first.value(1)));
    conn.bodyLeft = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Header names are compared without regard to case. With no such header the body counts as
        // empty.
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "content-length")
            conn.bodyLeft = lines[i].mid(colon + 1).trimmed().toLongLong();
    }
    conn.bodyTotal = conn.bodyLeft;
    conn.token = QUrlQuery(url).queryItemValue(QStringLiteral("t"));
    // /media/put/ID has three pieces and means the whole blob; /media/part/ID/2 has four and sets
    // part to 2.
    const QStringList path = url.path().split(u'/', Qt::SkipEmptyParts); // media, put|part|get, id, [n]
    conn.fileId = path.value(2);
    conn.part = path.value(1) == u"part" ? path.value(3).toInt() : 0;
    expireDue();
    const Upload* u = _find(conn.fileId);
    const bool known = u && u->token == conn.token && !u->expired && path.value(0) == u"media";
    if (conn.method == "PUT") {
        ++puts;
        // A ready file takes no more bytes. Beyond that the announced length must be exact: with
        // 25 bytes in parts of 10, part 3 is accepted only with 5. For an unverified upload any
        // length will do.
        bool fits = known && !u->ready;
        if (fits && conn.part > 0)
            fits = u->partSize > 0 && conn.part <= u->partCount() && conn.bodyTotal == u->partLength(conn.part);
        else if (fits)
            fits = u->partSize == 0 && (u->blobLength < 0 || conn.bodyTotal == u->blobLength);
        if (fits) {
            // Written under a temporary name, so a transfer that breaks off never replaces a part
            // or blob stored before.
            conn.sink = std::make_unique<QFile>(conn.part > 0 ? _partPath(conn.fileId, conn.part) + ".tmp"
                                                              : _blobPath(conn.fileId) + ".tmp");
            if (!conn.sink->open(QIODevice::WriteOnly))
                conn.sink.reset();
        }
        // With no body to wait for, the request is finished here. That resets conn, so _onData
        // does not finish it again.
        if (conn.bodyLeft == 0)
            _endPut(socket, conn);
        return;
    }
    if (conn.method == "GET" && known && path.value(1) == u"get" && (u->ready || (!u->verified && u->received))) {
        conn.source = std::make_unique<QFile>(_blobPath(conn.fileId));
        if (!conn.source->open(QIODevice::ReadOnly)) {
            _answer(socket, 404);
            conn = Conn{};
            return;
        }
        conn.tamper = tamper.count(conn.fileId) ? tamper.at(conn.fileId) : Tamper{};
        // A file of 1000 bytes with padBytes 24 counts as 1024. With cutAt 600 only 600 bytes are
        // sent, while the header still promises 1024 unless announce sets another number.
        const qint64 real = conn.source->size() + conn.tamper.padBytes;
        conn.sendLeft = conn.tamper.cutAt ? qMin(*conn.tamper.cutAt, real) : real;
        conn.sentSoFar = 0;
        const qint64 announced = conn.tamper.announce.value_or(real);
        // Without a length the client can tell the end only by the closing of the connection.
        if (conn.tamper.closeDelimited)
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
        else
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(announced) + "\r\nConnection: keep-alive\r\n\r\n");
        _pumpGet(socket);
        return;
    }
    _answer(socket, 404);
    conn = Conn{};
}

// Closes a PUT and answers it: 500 for a failure that was asked for, 200 when the bytes are
// stored, 400 when the request did not fit or its record is gone.
void LoopbackMediaStore::_endPut(QTcpSocket* socket, Conn& conn) {
    bool ok = conn.sink != nullptr;
    QString tmp;
    if (conn.sink) {
        tmp = conn.sink->fileName();
        conn.sink->close();
        conn.sink.reset();
    }
    // failPuts fails the next so many PUTs, failPart one PUT of a given part. Refused PUTs use up
    // neither.
    const bool failThis = failPuts > 0 || (failPart && *failPart == conn.part && conn.part > 0);
    // Looked up again, because abort() or restore() may have removed the record while the body was
    // arriving.
    Upload* u = _uploads.count(conn.fileId) ? _uploads.at(conn.fileId).get() : nullptr;
    if (ok && failThis) {
        if (failPuts > 0)
            --failPuts;
        if (failPart && *failPart == conn.part)
            failPart.reset();
        QFile::remove(tmp);
        _answer(socket, 500);
    } else if (ok && u) {
        // Cuts off ".tmp".
        const QString target = tmp.chopped(4);
        // QFile::rename does not overwrite, so the old file has to go first when a part is sent
        // again.
        QFile::remove(target);
        QFile::rename(tmp, target);
        if (conn.part > 0) {
            u->parts.insert(conn.part);
            partPuts.emplace_back(u->fileId, conn.part);
        } else {
            u->received = true;
            // No length was agreed beforehand, so the file on disk decides it.
            if (u->blobLength < 0)
                u->blobLength = QFileInfo(target).size();
            if (!u->verified)
                u->ready = true;
        }
        _answer(socket, 200);
    } else {
        if (!tmp.isEmpty())
            QFile::remove(tmp);
        _answer(socket, 400);
    }
    // The connection stays open, and the next request on it must start with an empty head.
    conn = Conn{};
}

// Sends a file piece by piece. It stops once 4 × 256 KiB are queued in the socket and is called
// again when bytes have gone out, so a large file is never held in memory whole.
void LoopbackMediaStore::_pumpGet(QTcpSocket* socket) {
    auto it = _conns.find(socket);
    // bytesWritten also fires for plain answers, which have no source.
    if (it == _conns.end() || !it->second->source)
        return;
    Conn& conn = *it->second;
    while (conn.sendLeft > 0 && socket->bytesToWrite() < 4 * kChunk) {
        QByteArray chunk = conn.source->read(qMin(kChunk, conn.sendLeft));
        if (chunk.size() < qMin(kChunk, conn.sendLeft))
            chunk.append(QByteArray(qMin(kChunk, conn.sendLeft) - chunk.size(), '\0')); // the padding
        // The position counts from the start of the file: byte 300000 falls into the second chunk,
        // which starts at 262144, at index 37856.
        if (conn.tamper.flipByteAt && *conn.tamper.flipByteAt >= conn.sentSoFar &&
            *conn.tamper.flipByteAt < conn.sentSoFar + chunk.size())
            chunk[*conn.tamper.flipByteAt - conn.sentSoFar] = char(chunk[*conn.tamper.flipByteAt - conn.sentSoFar] ^ 0x01);
        socket->write(chunk);
        bytesSent += chunk.size();
        conn.sentSoFar += chunk.size();
        conn.sendLeft -= chunk.size();
    }
    if (conn.sendLeft <= 0) {
        // Read before the reset below clears it. Padding and a flipped byte are not listed, since
        // the announced length is still true then and the connection can serve another request.
        const bool cut = conn.tamper.cutAt.has_value() || conn.tamper.announce.has_value() || conn.tamper.closeDelimited;
        conn = Conn{};
        if (cut)
            socket->disconnectFromHost(); // what was announced never fully comes
    }
}

} // namespace testsupport
