/*
 * Reads an MP3's cover in two steps on a worker thread: the fixed-size tag header tells how long
 * the tag body is, and only that body is then loaded and searched for a picture.
 */
#include "media/audio_artwork.h"

#include "domain/id3_artwork.h"

#include <QFile>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

// Exactly `length` bytes at `offset`, none when the file holds fewer.
std::optional<QByteArray> range(QFile& file, qint64 offset, qint64 length) {
    if (!file.seek(offset))
        return std::nullopt;
    QByteArray bytes = file.read(length);
    // A short read means a truncated file, and a partial tag is not passed on to the parser.
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readTagPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto head = range(file, 0, id3::kHeaderSize);
    if (!head)
        return std::nullopt;
    const auto header = id3::parseHeader(*head);
    if (!header)
        return std::nullopt;
    // The body starts right after the header, and its length comes from the parsed header, so the
    // header must be accepted first.
    auto body = range(file, id3::kHeaderSize, header->bodySize);
    if (!body)
        return std::nullopt;
    return id3::pictureInTag(std::move(*body), *header);
}

} // namespace

bool isMp3(const QString& fileName, const QString& mime) {
    static const QStringList types = {QStringLiteral("audio/mpeg"),  QStringLiteral("audio/mp3"),
                                      QStringLiteral("audio/mpeg3"), QStringLiteral("audio/x-mp3"),
                                      QStringLiteral("audio/x-mpeg"), QStringLiteral("audio/x-mpeg-3")};
    // Parameters and case are dropped: "Audio/MPEG; x=1" becomes "audio/mpeg". Either the name or
    // the type is enough.
    const QString type = mime.section(u';', 0, 0).trimmed().toLower();
    return fileName.toLower().endsWith(QStringLiteral(".mp3")) || types.contains(type);
}

QCoro::Task<std::optional<QByteArray>> readMp3Artwork(MediaRef ref, QString fileName, QString mime) {
    if (!isMp3(fileName, mime))
        co_return std::nullopt;
    // The job captures just the path, so the worker thread shares no object with this coroutine.
    const QString path = ref.path();
    auto job = [path] { return readTagPicture(path); };
    QFuture<std::optional<QByteArray>> future = QtConcurrent::run(job);
    std::optional<QByteArray> picture = co_await future;
    co_return picture;
}

} // namespace zuno
