#pragma once

// Small videos and stand-in helper programs made in the test run.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testsupport {

// A test-pattern video of `seconds` made by the real ffmpeg; empty when ffmpeg is absent.
inline QString makeTestVideo(const QDir& dir, const QString& name, const QString& seconds,
                             const QString& size = QStringLiteral("320x240")) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString out = dir.filePath(name);
    QProcess p;
    p.start(ffmpeg, {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=%1:size=%2:rate=25").arg(seconds, size), QStringLiteral("-c:v"),
                     QStringLiteral("mpeg4"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), out});
    p.waitForFinished(60000);
    return p.exitCode() == 0 && QFile::exists(out) ? out : QString();
}

// An executable shell script standing in for a helper.
inline QString makeScript(const QDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace testsupport
