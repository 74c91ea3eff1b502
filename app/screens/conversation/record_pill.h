#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace kit {
class IconButton;
class IconView;
} // namespace kit

namespace zuno {

class CircleRecorder;
class RecordingControls;

// The round record button: its presses go to the controls' gesture.
class RecordButton : public QWidget {
    Q_OBJECT
public:
    RecordButton(RecordingControls& controls, QWidget* parent);
    void refresh();
    // A press and release at once: switches between a voice message and a round video.
    void tap();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    RecordingControls& _controls;
};

// The send arrow of a locked recording.
QWidget* makeSendArrow(RecordingControls& controls, QWidget* parent);

// The live camera picture cut to a circle, or a camera icon while there is none.
class CirclePreview : public QWidget {
    Q_OBJECT
public:
    CirclePreview(int side, QWidget* parent);
    void setRecorder(CircleRecorder* recorder);
    QSize sizeHint() const override { return {_side, _side}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _side;
    QPointer<CircleRecorder> _recorder;
    QMetaObject::Connection _frames;
};

// The voice level: a bar whose height follows the input.
class LevelBar : public QWidget {
    Q_OBJECT
public:
    explicit LevelBar(QWidget* parent);
    void setLevel(double level);
    double level() const { return _level; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double _level = 0;
};

// The recording pill in place of the input while a capture runs.
class RecordPill : public QWidget {
    Q_OBJECT
public:
    RecordPill(RecordingControls& controls, QWidget* parent);
    void refresh();
    static QString timerText(int seconds);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    RecordingControls& _controls;
    CirclePreview* _preview = nullptr;
    kit::IconView* _stateIcon = nullptr;
    LevelBar* _level = nullptr;
    QLabel* _timer = nullptr;
    QLabel* _hint = nullptr;
    kit::IconView* _upArrow = nullptr;
    kit::IconButton* _flip = nullptr;
    kit::IconButton* _pause = nullptr;
    kit::IconButton* _cancel = nullptr;
};

// The composer's camera: its picture, video/photo choice, switch, sound,
// close and the shutter.
class CameraPill : public QWidget {
    Q_OBJECT
public:
    CameraPill(RecordingControls& controls, QWidget* parent);
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RecordingControls& _controls;
    CirclePreview* _preview = nullptr;
    QWidget* _videoChoice = nullptr;
    QWidget* _photoChoice = nullptr;
    kit::IconButton* _flip = nullptr;
    kit::IconButton* _mic = nullptr;
    kit::IconButton* _close = nullptr;
    QWidget* _shutter = nullptr;
};

} // namespace zuno
