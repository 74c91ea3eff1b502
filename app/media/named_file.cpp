/*
 * Copies a received file into a private cache folder under a readable name, and works out open
 * names and whether a file may run code. namedFileForOpen reads the clock, then runs makeNamedCopy
 * on a pooled thread: it closes the root folder to others, purges expired entries, prepares the
 * file id's subfolder and reuses or writes the copy. A failure comes back as text in CopyResult
 * and turns into a StateError after the await. Calls share only the folders on disk, so reuse and
 * expiry rest on file sizes and times.
 */
#include "media/named_file.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "domain/document_risk.h"
#include "domain/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Other characters are dropped, not replaced, and max counts the kept ones: "a/b.c" becomes "abc".
// With no dot or slash left, a result used as a folder name cannot lead out of its parent.
QString keptCharacters(const QString& text, qsizetype max) {
    QString out;
    for (const QChar c : text) {
        if (out.size() >= max)
            break;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            out += c;
    }
    return out;
}

// A folder of ours: created when missing, a link in its place replaced, and
// closed to everybody else.
bool ensurePrivateFolder(const QString& path) {
    // isSymLink is asked separately because exists() follows a link and is false for a dangling
    // one. A link to a folder, left in place, would let mkpath succeed and the permissions land on
    // its target.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(path);
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, kPrivateFolder);
}

// Links are never ours (older versions made them): they always go.
bool stale(const QFileInfo& info, const QDateTime& cutoff) {
    return info.isSymLink() || (info.lastModified().isValid() && info.lastModified() < cutoff);
}

struct CopyResult {
    QString path;
    QString error; // empty on success
};

// Copies through a temporary file in the same folder, then sets the copy's
// permissions to the owner's read and write only. Empty on success.
QString copyPrivately(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read the file to open");
    // The target name appears only at commit(); a return before it discards the temporary file.
    // makeNamedCopy relies on this, since it judges an existing copy by its size alone.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not copy the file to open");
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size())
            return QStringLiteral("Could not copy the file to open");
    // read() gives an empty array both at the end and on failure, so leaving the loop does not
    // prove that the whole source was read.
    if (in.error() != QFileDevice::NoError || !out.commit())
        return QStringLiteral("Could not copy the file to open");
    QFile::setPermissions(target, kPrivateFile);
    return {};
}

CopyResult makeNamedCopy(const QString& root, const QString& sourcePath, const QString& displayName,
                         const QString& fileId, const QDateTime& now) {
    const QString noFolder = QStringLiteral("Could not prepare the folder for opened files");
    if (!ensurePrivateFolder(root))
        return {{}, noFolder};
    // Has to run before the id's folder is prepared: purge may empty and remove that very folder
    // when it has expired, and the next step then makes it anew.
    NamedFiles(root).purge(now);
    const QString folder = QDir(root).filePath(fileIdFolder(fileId, sourcePath));
    if (!ensurePrivateFolder(folder))
        return {{}, noFolder};
    const QString target = QDir(folder).filePath(sanitizeFileNameForOpen(displayName));
    const QFileInfo existing(target);
    if (!existing.isSymLink() && existing.isFile() && existing.size() == QFileInfo(sourcePath).size()) {
        QFile::setPermissions(target, kPrivateFile);
        return {target, {}};
    }
    if (existing.exists() || existing.isSymLink())
        QFile::remove(target);
    // The path is filled in even when copying failed, so the caller has to look at the error
    // first.
    return {target, copyPrivately(sourcePath, target)};
}

} // namespace

QString NamedFiles::defaultRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("zuno-open"));
}

QString nameMarker(const QString& sourcePath) {
    return keptCharacters(QFileInfo(sourcePath).fileName(), 12);
}

QString fileIdFolder(const QString& fileId, const QString& sourcePath) {
    const QString id = keptCharacters(fileId, 64);
    if (!id.isEmpty())
        return id;
    const QString marker = nameMarker(sourcePath);
    return marker.isEmpty() ? QStringLiteral("file") : marker;
}

QString openNameFor(const QString& displayName, const QString& mime) {
    QString name = sanitizeFileNameForOpen(displayName);
    if (!mime.startsWith(QStringLiteral("image/")) && !mime.startsWith(QStringLiteral("audio/")) &&
        !mime.startsWith(QStringLiteral("video/")))
        return name;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mime);
    if (!type.isValid() || type.preferredSuffix().isEmpty())
        return name;
    // If sanitising leaves the names alone, "photo.JPG" sent as image/jpeg stays, since the suffix
    // is compared in lower case, and "notes.exe" sent as image/png becomes "notes.exe.png".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!suffix.isEmpty() && type.suffixes().contains(suffix))
        return name;
    return sanitizeFileNameForOpen(name + u'.' + type.preferredSuffix());
}

bool fileMayRunCode(const QString& path, const QString& name, const QString& mime) {
    if (isRunnableName(name) || isRunnableMime(mime))
        return true;
    const QFileInfo info(path);
    if (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
    if (looksRunnable(head))
        return true;
    // What the content says it is, whatever the sender called it.
    const QMimeType sniffed = QMimeDatabase().mimeTypeForData(head);
    if (isRunnableMime(sniffed.name()))
        return true;
    // A subtype of a runnable type counts as well, even when its own name is not recognised.
    for (const QString& parent : sniffed.allAncestors())
        if (isRunnableMime(parent))
            return true;
    return false;
}

void NamedFiles::purge(const QDateTime& now) const {
    // With now at noon on Wednesday the cutoff is noon on Monday; an entry changed exactly then
    // stays.
    const QDateTime cutoff = now.addSecs(-kKeepSeconds);
    const QDir root(_root);
    // System brings in dangling links, which would otherwise not be listed and so never removed.
    const auto filters = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QFileInfo& entry : root.entryInfoList(filters)) {
        if (entry.isSymLink() || !entry.isDir()) {
            if (stale(entry, cutoff))
                QFile::remove(entry.absoluteFilePath());
            continue;
        }
        if (!stale(entry, cutoff))
            continue;
        // One level of our own copies; anything deeper is left where it is.
        for (const QFileInfo& inner : QDir(entry.absoluteFilePath()).entryInfoList(filters))
            if (inner.isSymLink() || !inner.isDir())
                QFile::remove(inner.absoluteFilePath());
        root.rmdir(entry.fileName()); // only when empty
    }
}

QCoro::Task<QString> NamedFiles::namedFileForOpen(QString sourcePath, QString displayName, QString fileId) {
    const QDateTime now = core::Clock::I().now();
    // The job gets copies of its arguments, and nothing after the await touches this object.
    QFuture<CopyResult> job = QtConcurrent::run(makeNamedCopy, _root, sourcePath, displayName, fileId, now);
    const CopyResult result = co_await std::move(job);
    if (!result.error.isEmpty()) {
        qCDebug(lcMedia) << "no copy to open:" << result.error;
        throw StateError(result.error);
    }
    co_return result.path;
}

} // namespace zuno
