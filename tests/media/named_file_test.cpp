// Copies of received documents for other programs: where they go, what they
// are called, what they may do, and how old ones leave.
#include "media/named_file.h"

#include "core/clock.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

using testsupport::runTask;
using zuno::NamedFiles;

// Replaces what the path held, since WriteOnly truncates. The mode is set explicitly after
// closing, so the umask has no say in it. The path is returned so that calls can be nested.
QString write(const QString& path, const QByteArray& bytes, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    f.setPermissions(perms);
    return path;
}

// Moves both the access and the modification time back, in whole seconds. It works on folders as
// well as files.
void age(const QString& path, qint64 seconds) {
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-seconds);
    struct utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// root() only builds a path, and nothing in the fixture creates that folder. Sources lie beside it
// in the same temporary directory, so a copy that lands outside root() can be noticed.
class NamedFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return QDir(dir.path()).filePath(QStringLiteral("zuno-open")); }
    QString source(const QString& name, const QByteArray& bytes,
                   QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner) {
        return write(QDir(dir.path()).filePath(name), bytes, perms);
    }
};

// Two documents may share a name. The file id picks the folder, so both keep "report.pdf" and
// neither overwrites the other.
TEST_F(NamedFilesTest, OneFolderPerFileIdClosedToOthers) {
    NamedFiles files(root());
    const QString a = source(QStringLiteral("cache-a"), "first");
    const QString b = source(QStringLiteral("cache-b"), "second");
    const QString pa = runTask(files.namedFileForOpen(a, QStringLiteral("report.pdf"), QStringLiteral("fileA")));
    const QString pb = runTask(files.namedFileForOpen(b, QStringLiteral("report.pdf"), QStringLiteral("fileB")));
    EXPECT_NE(pa, pb);
    EXPECT_EQ(QFileInfo(pa).fileName(), "report.pdf");
    EXPECT_EQ(QFileInfo(pa).dir().dirName(), "fileA");
    QFile fa(pa), fb(pb);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), "first");
    EXPECT_EQ(fb.readAll(), "second");
    // It has to be a copy of its own: a link would lead the other program straight to the cached
    // file.
    EXPECT_FALSE(QFileInfo(pa).isSymLink());
    const auto folder = QFileInfo(root()).permissions();
    EXPECT_EQ(folder & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther), 0);
    EXPECT_EQ(QFileInfo(QFileInfo(pa).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(NamedFilesTest, HostileNamesStayInsideAndCopiesNeverRun) {
    NamedFiles files(root());
    // The source carries execute bits on purpose, so a copy that simply took over its mode would
    // fail below.
    const QString s = source(QStringLiteral("cache-x"), "#!/bin/sh\necho hi\n",
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    // The file id "../id" is hostile too, so both parts of the path are put to the test in each
    // round.
    for (const QString name : {QStringLiteral("../../escape.sh"), QStringLiteral(".."), QStringLiteral("a\\b:c"),
                               QStringLiteral("/etc/passwd")}) {
        SCOPED_TRACE(name.toStdString());
        const QString p = runTask(files.namedFileForOpen(s, name, QStringLiteral("../id")));
        // The slash matters: without it a sibling folder whose name merely begins like the root
        // would pass.
        EXPECT_TRUE(QFileInfo(p).absoluteFilePath().startsWith(root() + u'/'));
        EXPECT_EQ(QFileInfo(p).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), 0);
    }
    // Two steps up from a folder inside the root is the temporary directory itself, so this is
    // where "../../escape.sh" would land if the name were used as given.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("escape.sh"))));
}

TEST_F(NamedFilesTest, ReusesAFreshCopyAndReplacesAStaleOne) {
    NamedFiles files(root());
    const QString s = source(QStringLiteral("cache"), "bytes");
    const QString p = runTask(files.namedFileForOpen(s, QStringLiteral("n.txt"), QStringLiteral("id")));
    // Moved an hour back so that a rewrite would show as a newer time. Without this, a copy made
    // again at once could carry nearly the same time and go unnoticed.
    age(p, 3600);
    const QDateTime before = QFileInfo(p).lastModified();
    EXPECT_EQ(runTask(files.namedFileForOpen(s, QStringLiteral("n.txt"), QStringLiteral("id"))), p);
    EXPECT_EQ(QFileInfo(p).lastModified(), before);
    // A copy of other length (a cut-off earlier copy) is made again.
    write(p, "by");
    // The copy now holds 2 bytes against 5 in the source, and this difference in length is what
    // makes it stale.
    runTask(files.namedFileForOpen(s, QStringLiteral("n.txt"), QStringLiteral("id")));
    EXPECT_EQ(QFileInfo(p).size(), 5);
}

TEST_F(NamedFilesTest, PurgeRemovesOldEntriesButNeverFollowsALink) {
    NamedFiles files(root());
    const QString s = source(QStringLiteral("cache"), "bytes");
    const QString old = runTask(files.namedFileForOpen(s, QStringLiteral("old.txt"), QStringLiteral("old")));
    const QString fresh = runTask(files.namedFileForOpen(s, QStringLiteral("new.txt"), QStringLiteral("new")));
    // Someone's own folder, linked in: its files must survive.
    QDir(dir.path()).mkdir(QStringLiteral("precious"));
    const QString keep = write(QDir(dir.path()).filePath(QStringLiteral("precious/keep.txt")), "mine");
    ASSERT_TRUE(QFile::link(QDir(dir.path()).filePath(QStringLiteral("precious")),
                            QDir(root()).filePath(QStringLiteral("link"))));
    // The age is two days and 100 seconds. Making the copy gave its folder a current time as well,
    // so the folder is aged separately; the new copy and its folder stay as they are.
    age(old, 172900);
    age(QFileInfo(old).path(), 172900);
    files.purge(QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(old).path()));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    // The link goes although it was made a moment ago, and only the link: its target keeps its
    // file. isSymLink looks at the entry itself, while exists would follow it.
    EXPECT_FALSE(QFileInfo(QDir(root()).filePath(QStringLiteral("link"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(keep));
}

// The source was never created. The failure comes out of the task as an error with this text, not
// as an empty path.
TEST_F(NamedFilesTest, ACopyThatCannotBeMadeFails) {
    NamedFiles files(root());
    EXPECT_EQ(testsupport::failureText(files.namedFileForOpen(QDir(dir.path()).filePath(QStringLiteral("gone")),
                                                              QStringLiteral("x.txt"), QStringLiteral("id"))),
              "Could not read the file to open");
}

TEST(NamedFileNames, MarkersFoldersAndMediaExtensions) {
    // The marker is taken from the last part of the path, without the dot, and is cut at 12
    // characters.
    EXPECT_EQ(zuno::nameMarker(QStringLiteral("/cache/x.y-Z_1234567890abc")), "xy-Z_1234567");
    // Dots and slashes are dropped rather than replaced, so an id cannot climb out of its folder.
    // With an empty id, the name of the cached file takes its place.
    EXPECT_EQ(zuno::fileIdFolder(QStringLiteral("f_1-2/../x"), {}), "f_1-2x");
    EXPECT_EQ(zuno::fileIdFolder(QString(), QStringLiteral("/c/abc.bin")), "abcbin");
    struct Row {
        const char* name;
        const char* mime;
        const char* out;
    } rows[] = {
        {"photo.jpg", "image/jpeg", "photo.jpg"},
        {"photo.desktop", "image/jpeg", "photo.desktop.jpg"},
        {"clip", "video/mp4", "clip.mp4"},
        {"song.MP3", "audio/mpeg", "song.MP3"},
        {"report.pdf", "application/pdf", "report.pdf"},
        {"run.sh", "application/octet-stream", "run.sh"},
    };
    // For image, video and audio types the name must end in a fitting extension, compared without
    // regard to case; otherwise one is added, so "photo.desktop" opens as a picture. Names of the
    // two application types stay as they are, even "run.sh".
    for (const Row& row : rows)
        EXPECT_EQ(zuno::openNameFor(QString::fromUtf8(row.name), QString::fromLatin1(row.mime)), row.out) << row.name;
}

// Each positive case carries one sign only, be it name, type, content or mode, with the rest
// harmless. So any single sign has to be enough.
TEST(NamedFileNames, WhatMayRunCode) {
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& bytes, QFile::Permissions perms) {
        return write(dir.filePath(QString::fromLatin1(name)), bytes, perms);
    };
    const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
    // Harmless content and mode, shared by the next four checks, so that only the name and the
    // type differ between them.
    const QString text = file("t", "plain words", rw);
    EXPECT_FALSE(zuno::fileMayRunCode(text, QStringLiteral("notes.txt"), QStringLiteral("text/plain")));
    EXPECT_TRUE(zuno::fileMayRunCode(text, QStringLiteral("launch.desktop"), QStringLiteral("text/plain")));
    EXPECT_TRUE(zuno::fileMayRunCode(text, QStringLiteral("Setup.EXE"), {}));
    EXPECT_TRUE(zuno::fileMayRunCode(text, QStringLiteral("notes.txt"), QStringLiteral("application/x-shellscript")));
    EXPECT_TRUE(zuno::fileMayRunCode(file("s", "#!/bin/sh\nrm -rf ~\n", rw), QStringLiteral("notes.txt"), {}));
    // The literal is split because E is a hex digit and would be read as part of the \x7F escape.
    // The length is 1 + 3 + 2 bytes.
    EXPECT_TRUE(zuno::fileMayRunCode(file("e", QByteArray("\x7F" "ELF\x02\x01", 6), rw), QStringLiteral("a.pdf"), {}));
    EXPECT_TRUE(zuno::fileMayRunCode(file("d", "[Desktop Entry]\nExec=x\n", rw), QStringLiteral("a.txt"), {}));
    // Plain text under a plain name: the owner's execute bit alone decides.
    EXPECT_TRUE(zuno::fileMayRunCode(file("x", "plain", rw | QFile::ExeOwner), QStringLiteral("a.txt"), {}));
    // A page, a drawing or a print program sent under a harmless name is told by its content.
    EXPECT_TRUE(zuno::fileMayRunCode(file("h", "<!DOCTYPE html>\n<html><script>x()</script>", rw),
                                     QStringLiteral("notes.txt"), {}));
    // The XML declaration comes first, so the svg element has to be found beyond the opening line.
    EXPECT_TRUE(zuno::fileMayRunCode(file("g", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">", rw),
                                     QStringLiteral("notes.txt"), {}));
    EXPECT_TRUE(zuno::fileMayRunCode(file("p", "%!PS-Adobe-3.0\n", rw), QStringLiteral("report.pdf"), {}));
}

} // namespace
