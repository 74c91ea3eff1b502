#pragma once

#include "core/clock.h"
#include "core/life_token.h"
#include "screens/conversation/recording_platform.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace kit {
class ProgressRing;
}

namespace zuno {

class CirclePreview;
class CircleRecorder;

// The clock of a circle: minutes (at least two digits, not wrapped), seconds
// and tenths: 01:05,4; 62:03,1.
QString circleClockText(qint64 ms);

// The full-window page over a running circle recording: the round preview,
// the clock, pause and continue, switching the camera while paused, cancel
// and send. It only drives the recorder it is given; "send" closes it with
// the finished file and the recorded time without pauses, anything else
// closes it with nothing.
class CircleRecordScreen : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<qint64()> elapsedMs;
        std::function<bool()> paused;
        std::function<bool()> flipOffered;
    };
    CircleRecordScreen(CircleRecorder& recorder, Callbacks callbacks, QString sendLabel, QWidget* parent = nullptr);

    // Pushes the page on the outermost navigator above `context` and waits for it.
    static QCoro::Task<std::optional<CircleRecordResult>> open(QWidget* context, CircleRecorder& recorder);

    bool sending() const { return _sending; }
    bool flipCoverShown() const { return _coverShown; }
    // Draws the page again from the recorder's state (the clock tick).
    void refresh();

    QCoro::Task<> togglePause();
    QCoro::Task<> flip();
    QCoro::Task<> cancel();
    QCoro::Task<> send();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void _onEpochBump();
    void _close(std::optional<CircleRecordResult> result);
    void _place();

    CircleRecorder& _recorder;
    Callbacks _callbacks;
    QString _sendLabel;
    bool _sending = false;
    bool _coverShown = false;
    core::TimerHandle _tick;
    core::TimerHandle _coverTimer;
    core::LifeToken _life;

    CirclePreview* _preview = nullptr;
    QWidget* _cover = nullptr;
    QToolButton* _flip = nullptr;
    QToolButton* _pause = nullptr;
    QWidget* _status = nullptr;
    QWidget* _dot = nullptr;
    QLabel* _clock = nullptr;
    QToolButton* _cancel = nullptr;
    QToolButton* _send = nullptr;
    kit::ProgressRing* _sendRing = nullptr;
};

} // namespace zuno
