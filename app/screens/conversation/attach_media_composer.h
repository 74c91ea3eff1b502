#pragma once

#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zuno {

// A picked file on its way to the media composer.
struct MediaComposerPayload {
    v1::MessageKind kind = v1::MESSAGE_KIND_DOCUMENT;
    QString name;
    QString mime;
    QByteArray bytes;            // empty when the file is read from `path`
    std::optional<QString> path; // none for bytes held only in memory
    std::optional<QByteArray> thumb;
    qint64 size = 0;
};

// What the user settled on in the media composer.
struct MediaComposerResult {
    QString caption;
    std::optional<QByteArray> editedBytes;
    std::optional<QString> editedMime;
    std::optional<QByteArray> cover;
};

// The media composer on the navigator of `context`, opened with the initial
// caption; none when the user discarded the file.
QCoro::Task<std::optional<MediaComposerResult>> openMediaComposer(QWidget* context, QString caption,
                                                                  MediaComposerPayload payload);

} // namespace zuno
