#pragma once

#include "domain/attachment_rules.h"
#include "screens/conversation/attach_media_composer.h"
#include "screens/conversation/attach_thumbnail.h"
#include "screens/media/camera_capture_screen.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace zuno {

// The folder an open-file dialog starts in for a source: the profile's
// Pictures, Videos, Music or Documents folder when it exists, else the profile
// folder itself, else none. Worked out once per source for the process.
std::optional<QString> initialDirectoryFor(attach::PickSource source);

// What attaching needs of the desktop and of the pages of later steps, one
// replaceable function each, so tests can stand in for the dialog and the
// media composer.
struct AttachPlatform {
    // The open-file dialog for one file; none when the user picked nothing.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, attach::FileType type,
                                                      std::optional<QString> folder)>
        pickFile;
    std::function<std::optional<QString>(attach::PickSource)> initialDirectory;
    std::function<QCoro::Task<std::optional<MediaComposerResult>>(QWidget* context, QString caption,
                                                                  MediaComposerPayload payload)>
        composeMedia;
    // The camera page; none when the user closed it without a shot.
    std::function<QCoro::Task<std::optional<CameraShot>>(QWidget* context)> takePhoto;
    std::function<QCoro::Task<AttachPreview>(QString path, QString mime)> previewFromFile;
    std::function<QCoro::Task<AttachPreview>(QByteArray bytes, QString mime)> previewFromBytes;

    static AttachPlatform& I();
    // Back to the real dialog, folders, camera, composer and previews.
    void reset();
};

} // namespace zuno
