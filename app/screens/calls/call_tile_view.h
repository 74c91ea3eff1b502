#pragma once

#include "screens/calls/call_tiles.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace zuno {

class CallVideoView;
class ZunoAvatar;
class ZunoSession;

// One participant of the grid: the video or the avatar, the status badge, the
// name with the microphone state and, with video, the full-screen button.
class CallTileView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool fullscreen = false;
        bool thumbnail = false;
        bool videoCall = false;
        ZunoSession* session = nullptr;
        std::function<void(qint64)> onSelect;
        std::function<void()> onExit;
    };
    CallTileView(CallTileData tile, Options options, QWidget* parent = nullptr);

    const CallTileData& tile() const { return _tile; }
    bool compact() const;
    CallVideoView* video() const { return _video; }
    // The badge's text (its tooltip when compact), or empty.
    QString status() const { return callTileStatus(_tile); }
    bool bordered() const { return _tile.isSpeaking && _tile.micOn; }
    bool showsCameraOff() const { return !_tile.renderer && _options.videoCall && !_tile.ringing; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _place();

    CallTileData _tile;
    Options _options;
    CallVideoView* _video = nullptr;
    ZunoAvatar* _avatar = nullptr;
    QWidget* _overlay = nullptr;
    QWidget* _nameBar = nullptr;
    QWidget* _nameHolder = nullptr;
    QWidget* _fullHolder = nullptr;
    QAbstractButton* _full = nullptr;
};

} // namespace zuno
