#pragma once

#include "screens/conversation/review_playback.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace kit {
class IconButton;
class Slider;
} // namespace kit

namespace zuno {

class RecordingControls;

// Plays a voice message in review: play/pause, a slider and the time.
class VoiceReviewPlayer : public QWidget {
    Q_OBJECT
public:
    VoiceReviewPlayer(QString path, int durationMs, QWidget* parent);
    ~VoiceReviewPlayer() override;

    QString path() const { return _path; }
    // The player's duration once it reported one, else the review's.
    qint64 total() const { return _duration >= 1 ? _duration : _durationMs; }
    qint64 position() const { return _position; }
    ReviewPlayback::State state() const { return _state; }
    bool hasPlayer() const { return _player != nullptr; }
    QString error() const { return _error; }
    void toggle();
    void seekFraction(double fraction);

private:
    void _refresh();

    QString _path;
    int _durationMs;
    std::unique_ptr<ReviewPlayback> _player;
    ReviewPlayback::State _state = ReviewPlayback::State::stopped;
    qint64 _position = 0;
    qint64 _duration = 0;
    bool _loading = false;
    QString _error;
    QLabel* _title = nullptr;
    QWidget* _play = nullptr;
    kit::Slider* _slider = nullptr;
    QLabel* _time = nullptr;
    QLabel* _errorLabel = nullptr;
};

// The review bar in place of the input: the capture, retake, delete and send.
class RecordReviewBar : public QWidget {
    Q_OBJECT
public:
    RecordReviewBar(RecordingControls& controls, QWidget* parent);
    void refresh();
    VoiceReviewPlayer* player() const { return _player; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    RecordingControls& _controls;
    QWidget* _picture = nullptr;
    QLabel* _label = nullptr;
    kit::IconButton* _cover = nullptr;
    QWidget* _playerSlot = nullptr;
    VoiceReviewPlayer* _player = nullptr;
    kit::IconButton* _retake = nullptr;
    kit::IconButton* _delete = nullptr;
    QWidget* _send = nullptr;
    QString _shownPhoto; // the photo file the picture was read from
};

} // namespace zuno
