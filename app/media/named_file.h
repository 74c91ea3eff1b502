#pragma once

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

namespace zuno {

// Received documents are handed to other programs as copies under their own
// names. The copies live in a folder only this user may enter, one subfolder
// per file id, so two attachments called "report.pdf" never open each
// other's bytes, and a copy never carries an exec bit.
class NamedFiles {
public:
    // The folder under the user's cache folder (tests point it elsewhere).
    static QString defaultRoot();
    explicit NamedFiles(QString root = defaultRoot()) : _root(std::move(root)) {}

    const QString& root() const { return _root; }

    // The path of a copy of `sourcePath` named `displayName` (made safe), in the
    // folder of `fileId`; an existing copy of the same size is reused as it is.
    // Entries older than 48 hours go first. Fails (StateError) when no copy can be made.
    QCoro::Task<QString> namedFileForOpen(QString sourcePath, QString displayName, QString fileId);

    // Removes entries older than 48 hours: files and links with QFile::remove
    // (a link goes, never what it points to), folders only once empty.
    void purge(const QDateTime& now) const;

    static constexpr qint64 kKeepSeconds = 172800;

private:
    QString _root;
};

// A short marker of a path's last part: ASCII letters, digits, "_" and "-",
// at most the first 12.
QString nameMarker(const QString& sourcePath);
// The folder name of a file id: the same characters, at most 64; the path's
// marker when the id has none of them.
QString fileIdFolder(const QString& fileId, const QString& sourcePath);

// The name a received file opens under: made safe for one path component;
// for a photo, audio or video MIME type the name ends in one of its extensions
// (the preferred one is appended otherwise), so the type the system picks by
// name is the one the sender declared.
QString openNameFor(const QString& displayName, const QString& mime);

// Whether a local file may run code when opened: by its name, its declared
// type, its first bytes or an exec bit.
bool fileMayRunCode(const QString& path, const QString& name, const QString& mime);

} // namespace zuno
