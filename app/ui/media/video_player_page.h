#pragma once

#include "kit/app_bar.h"
#include "ui/media/video_player_view.h"

class QToolButton;

namespace zuno {

// The player page: a black page with the video view under an app bar of a
// back button, the title, full screen and "Open with the system". While the
// window is full screen only the video shows. Without `openWithSystem` the
// page offers no "Open with the system".
class VideoPlayerPage : public kit::Page {
    Q_OBJECT
public:
    VideoPlayerPage(const QString& localFile, const QString& title, OpenWithSystem openWithSystem,
                    QWidget* parent = nullptr);

    VideoPlayerView* view() const { return _view; }

Q_SIGNALS:
    // Once, when the first frame is on screen, or the file was handed to the system.
    void opened();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _refresh();

    QString _file;
    OpenWithSystem _openWithSystem;
    VideoPlayerView* _view = nullptr;
    QToolButton* _full = nullptr;
    QToolButton* _system = nullptr;
    bool _reported = false;
};

} // namespace zuno
