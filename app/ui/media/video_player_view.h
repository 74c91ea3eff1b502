#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace kit {
class IdleControls;
class Slider;
} // namespace kit

namespace zuno {

class MpvPlayer;

// Hands a local file to the system's default application; given by the
// screen that shows the player. Empty: no "Open with the system".
using OpenWithSystem = std::function<void(QWidget* context, const QString& localFile)>;

// A video file playing over libmpv, frames rendered in software: click or
// space to play and pause, double-click left or right half (J / I, arrow
// keys) to skip 10 s, wheel and arrow up/down for the volume, F and Escape
// for full screen. The control strip hides itself while the video plays. An
// open or playback failure shows the unavailable panel instead.
class VideoPlayerView : public QWidget {
    Q_OBJECT
public:
    VideoPlayerView(const QString& localFile, OpenWithSystem openWithSystem, QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    MpvPlayer& player() const { return *_player; }
    std::optional<QString> errorText() const { return _error; }
    bool hasFrame() const { return !_frame.isNull(); }
    QImage frame() const { return _frame; }
    bool fullScreen() const { return _fullscreenOn; }

    void togglePlay();
    void adjustVolume(int delta);
    void toggleFullscreen();
    void skip(bool forward);

Q_SIGNALS:
    // Once, when the first frame is on screen: the user really opened the video.
    void opened();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _render();
    void _refresh();
    void _showError(const QString& text);
    QRect _videoRect() const;

    QString _file;
    MpvPlayer* _player = nullptr;
    QImage _frame;
    bool _frameWanted = false;
    bool _reported = false;
    std::optional<QString> _error;
    bool _fullscreenOn = false;
    bool _seeking = false;
    bool _skipForward = false;
    kit::IdleControls* _idle = nullptr;
    QWidget* _surface = nullptr;
    QWidget* _strip = nullptr;
    QWidget* _errorPanel = nullptr;
    QLabel* _errorDetail = nullptr;
    QToolButton* _play = nullptr;
    QToolButton* _volume = nullptr;
    QToolButton* _full = nullptr;
    kit::Slider* _seek = nullptr;
    QLabel* _time = nullptr;
    QWidget* _spinner = nullptr;
};

} // namespace zuno
