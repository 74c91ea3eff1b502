/*
 * Keeps an encrypted copy of an attachment on disk and serves it to the upload in ranges.
 * prepare() and remove() queue up in ordered(), then take the file lock and do their disk work in
 * SpoolIo. A new spool is built in ".stage" and renamed into place, and both a new and a found one
 * must pass open() before use. The resulting ResumeSpool holds plain values and a path; its reads
 * take neither the queue nor the lock, so the folder has to stay until the upload is done.
 */
#include "media/upload_spool.h"

#include "media/cache.h"
#include "media/crypto.h"

#include "core/completer.h"
#include "core/logging.h"
#include "store/pending_media_store.h"
#include "store/secure_vault.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zuno {

namespace {

constexpr qint64 kReadChunk = 256 * 1024;
// Tells a sealed key from a plain one in the manifest. Base64 has no colon, so a plain key cannot
// be taken for a sealed one.
const QString kSealedPrefix = QStringLiteral("vault:");

QString& rootOverride() {
    static QString path;
    return path;
}

constexpr QFileDevice::Permissions kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// mkpath also succeeds for a folder that exists, and the rights are then set again, so a folder
// with wider rights is narrowed. Parents created on the way are not touched.
bool makePrivateDir(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, kPrivateDir);
}

// The tail of the in-process chain of spool operations.
std::shared_ptr<core::Completer<bool>>& tail() {
    // Starts out completed, so the first operation does not wait.
    static auto done = [] {
        auto c = std::make_shared<core::Completer<bool>>();
        c->complete(true);
        return c;
    }();
    return done;
}

// Runs `action` after every earlier queued one, whatever became of those.
template <typename T>
QCoro::Task<T> ordered(std::function<QCoro::Task<T>()> action) {
    // Nothing suspends between reading the tail and replacing it, so operations line up in call
    // order: B waits for A's completer and C for B's. The swap has no mutex and relies on the
    // calls coming from one thread.
    auto previous = tail();
    auto mine = std::make_shared<core::Completer<bool>>();
    tail() = mine;
    co_await previous->wait();
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            mine->complete(true);
            co_return;
        } else {
            T result = co_await action();
            mine->complete(true);
            co_return result;
        }
    } catch (...) {
        // The value means "over", not "succeeded". Without this, one failed operation would leave
        // all later ones waiting for good.
        mine->complete(true);
        throw;
    }
}

// Holds the exclusive lock on ".lock" while alive.
class SpoolLock {
public:
    // Takes over the descriptor, which nobody else may close.
    explicit SpoolLock(int fd) : _fd(fd) {}
    ~SpoolLock() {
        if (_fd >= 0)
            ::close(_fd); // releases the lock
    }
    // A copy would close the same descriptor twice.
    SpoolLock(const SpoolLock&) = delete;
    SpoolLock& operator=(const SpoolLock&) = delete;

private:
    int _fd;
};

// Creates the root if needed, waits for the lock and clears the stage folder. The lock lasts as
// long as the returned object, so callers keep it in a local variable for their whole run.
QCoro::Task<std::unique_ptr<SpoolLock>> takeLock(QString root) {
    if (!makePrivateDir(root))
        throw StateError(QStringLiteral("Cannot create the media spool"));
    const QByteArray path = QFile::encodeName(root + QStringLiteral("/.lock"));
    // O_CLOEXEC matters here: a child process that inherited the descriptor would keep the lock
    // held after this process closed its own.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StateError(QStringLiteral("Cannot lock the media spool"));
    // Owned before the wait, so the throw below closes the descriptor too.
    auto lock = std::make_unique<SpoolLock>(fd);
    // Another process may hold it for a while: wait off the UI thread.
    QFuture<int> job = QtConcurrent::run([fd] {
        int r;
        // A signal can interrupt flock before the lock is granted; that is no failure, so it is
        // asked again.
        do {
            r = ::flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        return r;
    });
    // The stage folder may be cleared only once the lock is held, since until then another process
    // could be building in it.
    const int r = co_await job;
    if (r != 0)
        throw StateError(QStringLiteral("Cannot lock the media spool"));
    // Leftovers of an interrupted preparation.
    QDir(root + QStringLiteral("/.stage")).removeRecursively();
    co_return lock;
}

// A missing or unreadable file gives an empty array, which open() then treats as a malformed
// manifest.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Written by hand because QJsonObject would sort the members by name. Each string goes through a
// one-element array so that QJsonDocument does the escaping, and the brackets are then cut off:
// the array ["a"] leaves "a" with its quotes.
QString ResumeSpool::manifestText(const QString& source, qint64 size, const QString& sha256, const QString& keyField) {
    // Members in this order, compact.
    QByteArray out = "{\"source\":" + QJsonDocument(QJsonArray{source}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    out += ",\"size\":" + QByteArray::number(size);
    out += ",\"sha256\":" + QJsonDocument(QJsonArray{sha256}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    out += ",\"key\":" + QJsonDocument(QJsonArray{keyField}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    out += '}';
    return QString::fromUtf8(out);
}

namespace {

// What a valid spool on disk is; prepare() makes the ResumeSpool of it.
struct SpoolFacts {
    qint64 size = 0;
    QString sha256;
    // Already unsealed, ready for use.
    QString key;
    QString blobPath;
};

// The disk work behind ResumeSpool. prepare() and remove() take the lock themselves; encryptInto()
// and open() expect their caller to hold it.
struct SpoolIo {
    // Encrypts the source into `folder` (blob, then manifest), both private.
    static QCoro::Task<> encryptInto(QString source, QString folder, QString spoolId) {
        const QString blobPath = folder + QStringLiteral("/blob");
        const EncryptedFile written = co_await MediaCrypto::encryptFile(source, blobPath);
        QFile::setPermissions(blobPath, kPrivateFile);
        QString keyField = written.keyB64;
        // The spool ID goes in with the key, and open() passes the same ID to openSecret. Changing
        // how the ID is made in one place would cut off existing spools.
        const std::optional<QString> sealed =
            co_await SecureVault::instance().sealSecret(written.keyB64, spoolId.toUtf8());
        if (sealed)
            keyField = kSealedPrefix + *sealed;
        else
            qCWarning(lcMedia).noquote() << "vault unavailable; the spool key stays in its private manifest";
        QSaveFile manifest(folder + QStringLiteral("/manifest"));
        if (!manifest.open(QIODevice::WriteOnly))
            throw StateError(QStringLiteral("Media encryption failed"));
        // Set before any content is written, so the key does not pass through a file with wider
        // rights.
        manifest.setPermissions(kPrivateFile);
        // The result of write() need not be tested: QSaveFile remembers an error, and commit()
        // then fails and leaves no manifest behind.
        manifest.write(ResumeSpool::manifestText(source, written.plainBytes, written.sha256Hex, keyField).toUtf8());
        if (!manifest.commit())
            throw StateError(QStringLiteral("Media encryption failed"));
    }

    // The spool in `folder` for `localPath`, or none when it must be rebuilt;
    // StateError "Invalid media spool" when it is wrong and cannot be rebuilt.
    static QCoro::Task<std::optional<SpoolFacts>> open(QString folder, QString localPath, QString spoolId,
                                                        bool sourceExists) {
        // Three checks follow: the manifest's form, its match with the file and blob, and the key.
        // In each, a failure gives none while the source exists, so prepare() can build again, and
        // throws when it does not.
        const QByteArray text = readAll(folder + QStringLiteral("/manifest"));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        const QJsonObject m = doc.object();
        const QJsonValue size = m.value(u"size");
        // JSON numbers are doubles, so the size must survive the trip to an integer: 10.5 has no
        // integer form, toInteger() gives 0 and the comparison fails. A member that is absent
        // fails its type test as well.
        const bool wellFormed = error.error == QJsonParseError::NoError && doc.isObject() && size.isDouble() &&
                                double(size.toInteger()) == size.toDouble() && m.value(u"sha256").isString() &&
                                m.value(u"key").isString() && m.value(u"source").isString();
        if (!wellFormed) {
            // A damaged manifest would hold the message back for good: start again while the file is there.
            if (sourceExists)
                co_return std::nullopt;
            throw DecodeError(QStringLiteral("Invalid media spool manifest"));
        }
        const QString blobPath = folder + QStringLiteral("/blob");
        // The path is compared as text and the blob by length; neither content is read. A blob cut
        // short by even one byte is refused here.
        const bool matches = m.value(u"source").toString() == localPath &&
                             QFileInfo(blobPath).size() == size.toInteger() + blob::kOverhead;
        if (!matches) {
            // Another file now waits under this message: start again from it.
            if (sourceExists)
                co_return std::nullopt;
            throw StateError(QStringLiteral("Invalid media spool"));
        }
        QString key = m.value(u"key").toString();
        if (key.startsWith(kSealedPrefix)) {
            const std::optional<QString> opened =
                co_await SecureVault::instance().openSecret(key.mid(kSealedPrefix.size()), spoolId.toUtf8());
            if (!opened) {
                if (sourceExists)
                    co_return std::nullopt;
                throw StateError(QStringLiteral("Invalid media spool"));
            }
            key = *opened;
        }
        co_return SpoolFacts{.size = size.toInteger(),
                             .sha256 = m.value(u"sha256").toString(),
                             .key = key,
                             .blobPath = blobPath};
    }

    // Finds or builds the spool folder under the lock. A folder lacking its manifest or blob is
    // thrown away, a missing one is built from the source, and open() has the last word on the
    // result.
    static QCoro::Task<SpoolFacts> prepare(QString localPath, QString spoolId) {
        const QString root = ResumeSpool::root();
        // Held in the coroutine's frame across all the awaits below and released on return or
        // throw.
        auto lock = co_await takeLock(root);
        const QString folder = root + u'/' + spoolId;
        const QString stage = root + QStringLiteral("/.stage");
        // Two rounds suffice: the first may find a spool that does not fit and delete it, and the
        // second then builds a fresh one. If that does not fit either, the error below ends it.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Asked again in each round, as the file may disappear in between; the second round
            // then reports it as missing.
            const bool sourceExists = QFileInfo(localPath).isFile();
            if (QFileInfo::exists(folder) &&
                (!QFileInfo::exists(folder + QStringLiteral("/manifest")) || !QFileInfo::exists(folder + QStringLiteral("/blob")))) {
                if (!sourceExists)
                    throw MissingPendingMediaException(localPath);
                QDir(folder).removeRecursively();
            }
            if (!QFileInfo::exists(folder)) {
                if (!sourceExists)
                    throw MissingPendingMediaException(localPath);
                // Kept aside so that the stage folder is removed after a failure as well, before
                // the error goes on to the caller.
                std::exception_ptr failure;
                try {
                    if (!makePrivateDir(stage))
                        throw StateError(QStringLiteral("Media encryption failed"));
                    QTemporaryDir temp(stage + QStringLiteral("/media-XXXXXX"));
                    if (!temp.isValid())
                        throw StateError(QStringLiteral("Media encryption failed"));
                    // After the rename the folder is no longer the temporary object's to delete.
                    // One that fails before that goes away with the stage folder.
                    temp.setAutoRemove(false);
                    QFile::setPermissions(temp.path(), kPrivateDir);
                    co_await encryptInto(localPath, temp.path(), spoolId);
                    // The stage lies under the same root, so this is a plain rename: the spool
                    // appears under its final name complete or not at all.
                    if (!QDir().rename(temp.path(), folder))
                        throw StateError(QStringLiteral("Media encryption failed"));
                } catch (...) {
                    failure = std::current_exception();
                }
                QDir(stage).removeRecursively();
                if (failure)
                    std::rethrow_exception(failure);
            }
            std::optional<SpoolFacts> spool = co_await open(folder, localPath, spoolId, sourceExists);
            if (spool)
                co_return *spool;
            qCInfo(lcMedia).noquote() << "spool no longer matches its file; built again";
            // Reached only when open() gave none, which it does only while the source exists, so a
            // spool that could not be rebuilt is not deleted here.
            QDir(folder).removeRecursively();
        }
        throw StateError(QStringLiteral("Invalid media spool"));
    }

    // The lock keeps this from deleting a folder that another process is preparing. Readers are
    // not held off: a later non-empty readRange() on the removed blob fails with StateError.
    static QCoro::Task<> remove(QString spoolId) {
        const QString root = ResumeSpool::root();
        auto lock = co_await takeLock(root);
        const QString folder = root + u'/' + spoolId;
        if (QFileInfo::exists(folder))
            QDir(folder).removeRecursively();
    }
};

} // namespace

QString ResumeSpool::root() {
    if (!rootOverride().isEmpty())
        return rootOverride();
    return mediaDataFolder() + QStringLiteral("/resume_spool");
}

void ResumeSpool::setRootForTests(const QString& path) { rootOverride() = path; }

// Hashing turns any key, whatever its characters or length, into 64 hex digits that fit as a
// folder name.
QString ResumeSpool::_id(const QString& spoolKey) {
    return QString::fromLatin1(QCryptographicHash::hash(spoolKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<ResumeSpool> ResumeSpool::prepare(QString localPath, QString spoolKey) {
    // The captures are copies, and ordered() takes the function by value. A coroutine lambda
    // reaches its captures through the function object, so that object must live until the work is
    // over.
    std::function<QCoro::Task<ResumeSpool>()> action = [localPath, spoolKey]() -> QCoro::Task<ResumeSpool> {
        if (spoolKey.isEmpty())
            throw ArgumentError(QStringLiteral("Missing client message ID"));
        auto preparing = SpoolIo::prepare(localPath, _id(spoolKey));
        const SpoolFacts facts = co_await std::move(preparing);
        ResumeSpool spool;
        spool._size = facts.size;
        spool._sha256 = facts.sha256;
        spool._key = facts.key;
        spool._blobPath = facts.blobPath;
        co_return spool;
    };
    co_return co_await ordered<ResumeSpool>(std::move(action));
}

QCoro::Task<> ResumeSpool::remove(QString spoolKey) {
    std::function<QCoro::Task<>()> action = [spoolKey]() -> QCoro::Task<> {
        if (spoolKey.isEmpty())
            throw ArgumentError(QStringLiteral("Missing client message ID"));
        co_await SpoolIo::remove(_id(spoolKey));
    };
    co_await ordered<void>(std::move(action));
}

// The same scope and key give the same name, so a retry arrives at the same upload. Hash digits 12
// and 16 are replaced by the version 4 and the variant 8: a hash starting
// 0123456789abcdef0123456789abcdef gives 01234567-89ab-4def-8123-456789abcdef.
QString ResumeSpool::operationId(const QString& scope) const {
    const QString h = QString::fromLatin1(
        QCryptographicHash::hash((scope + u'/' + _key).toUtf8(), QCryptographicHash::Sha256).toHex());
    return h.mid(0, 8) + u'-' + h.mid(8, 4) + QStringLiteral("-4") + h.mid(13, 3) + QStringLiteral("-8") +
           h.mid(17, 3) + u'-' + h.mid(20, 12);
}

QCoro::Task<QByteArray> ResumeSpool::readRange(qint64 start, qint64 end) const {
    // start equal to end is allowed and gives an empty array.
    if (start < 0 || start > end || end > blobLength())
        throw ArgumentError(QStringLiteral("spool range %1..%2 outside 0..%3").arg(start).arg(end).arg(blobLength()));
    // Copied so that the job on the worker thread does not depend on this object still being
    // there.
    const QString path = _blobPath;
    QFuture<QByteArray> job = QtConcurrent::run([path, start, end] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(start))
            return QByteArray();
        return f.read(end - start);
    });
    QByteArray bytes = co_await job;
    // A file that cannot be opened gives an empty array above, so it ends here just like one that
    // is too short.
    if (bytes.size() != end - start)
        throw StateError(QStringLiteral("Incomplete media spool"));
    co_return bytes;
}

ChunkStream ResumeSpool::openRead() const {
    // Shared by all copies of the returned stream, so they advance together; another openRead()
    // starts at 0 again.
    auto offset = std::make_shared<qint64>(0);
    ResumeSpool self = *this;
    return [self, offset]() -> QCoro::Task<std::optional<QByteArray>> {
        if (*offset >= self.blobLength())
            co_return std::nullopt;
        // The offset moves on before the read, so a failed chunk is not offered again by this
        // stream. A blob of 600028 bytes comes as 262144, 262144 and 75740 bytes.
        const qint64 start = *offset;
        const qint64 end = qMin(start + kReadChunk, self.blobLength());
        *offset = end;
        co_return co_await self.readRange(start, end);
    };
}

EncryptedSource ResumeSpool::source() const {
    EncryptedSource s;
    s.key = _key;
    s.length = blobLength();
    // Both functions hold their own copy, so the source may outlive this object, though not the
    // blob file.
    ResumeSpool self = *this;
    s.open = [self] { return self.openRead(); };
    s.read = [self](qint64 start, qint64 end) { return self.readRange(start, end); };
    return s;
}

} // namespace zuno
