#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace zuno {

// What the media viewer borrows from the players and the desktop: each may be
// empty, and the viewer then does without (a video shows its poster frame,
// the open-with-the-system button is hidden).
struct MediaViewerHooks {
    // The desktop video player page for a local file, owned by `parent`.
    std::function<QWidget*(QWidget* parent, const QString& localFile)> videoView;
    // Opens a received file with the system's default application; true when it did.
    std::function<QCoro::Task<bool>(QWidget* context, QString localFile)> openWithSystem;

    static MediaViewerHooks& I();
};

} // namespace zuno
