/*
 * Makes the preview of an attachment from a file or from bytes in memory, and answers unusable
 * input with an empty preview instead of an error. An image file is read and scaled in one
 * background job, while a video first yields a frame that then takes the same scaling as image
 * bytes.
 */
#include "screens/conversation/attach_thumbnail.h"

#include "media/desktop_video_io.h"
#include "media/thumbnail.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

bool isImage(const QString& mime) { return mime.startsWith(QStringLiteral("image/")); }
bool isVideo(const QString& mime) { return mime.startsWith(QStringLiteral("video/")); }

AttachPreview previewOf(const std::optional<ImageThumb>& thumb) {
    if (!thumb)
        return {};
    return {thumb->jpeg, thumb->sourceSize};
}

} // namespace

AttachPreview imagePreviewNow(const QByteArray& encoded) { return previewOf(imageThumbSync(encoded)); }

QCoro::Task<AttachPreview> attachPreviewFromFile(QString path, QString mime) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 1 || info.size() > kMaxThumbInputBytes)
        co_return AttachPreview{};
    if (isVideo(mime)) {
        // The poster is ffmpeg's frame scaled to 640 wide: its size gives the
        // video's shape, which is all the feed's box needs.
        auto grabbing = desktopVideoThumbnail(path);
        std::optional<QByteArray> frame = co_await std::move(grabbing);
        if (!frame)
            co_return AttachPreview{};
        auto scaling = imageThumb(std::move(*frame));
        const std::optional<ImageThumb> thumb = co_await std::move(scaling);
        co_return previewOf(thumb);
    }
    if (!isImage(mime))
        co_return AttachPreview{};
    // The path is copied into the job, which runs on another thread.
    QFuture<AttachPreview> job = QtConcurrent::run([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return AttachPreview{};
        // Reading stops one byte past the limit, so a file that grew after the size check is not
        // loaded whole, yet its length still shows that it is too large.
        return imagePreviewNow(file.read(kMaxThumbInputBytes + 1));
    });
    co_return co_await std::move(job);
}

// Video bytes give an empty preview, since grabbing a frame needs a path.
QCoro::Task<AttachPreview> attachPreviewFromBytes(QByteArray bytes, QString mime) {
    if (!isImage(mime) || bytes.size() < 1 || bytes.size() > kMaxThumbInputBytes)
        co_return AttachPreview{};
    auto scaling = imageThumb(std::move(bytes));
    const std::optional<ImageThumb> thumb = co_await std::move(scaling);
    co_return previewOf(thumb);
}

} // namespace zuno
