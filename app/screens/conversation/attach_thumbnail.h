#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// The small JPEG preview a sent photo carries, and the picture's own size.
struct AttachPreview {
    std::optional<QByteArray> thumb;
    QSize size; // empty when unknown
};

// Decoding and scaling run as a background job; nothing here fails. A
// video's preview is a frame from its middle (media/desktop_video_io).
QCoro::Task<AttachPreview> attachPreviewFromFile(QString path, QString mime);
QCoro::Task<AttachPreview> attachPreviewFromBytes(QByteArray bytes, QString mime);

// The preview of encoded image bytes: the longer side at most 480, JPEG of at
// most 64 KiB (quality 70, then 55, then halved at 60); none when it does not decode.
AttachPreview imagePreviewNow(const QByteArray& encoded);

} // namespace zuno
