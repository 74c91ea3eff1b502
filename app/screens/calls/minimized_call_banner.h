#pragma once

#include "core/clock.h"

#include <QWidget>

class QLabel;

namespace zuno {

class CallService;

// The green bar over the app while a call is collapsed: the talk time (a tap
// brings the call screen back) and the red button that ends the call.
class MinimizedCallBanner : public QWidget {
    Q_OBJECT
public:
    explicit MinimizedCallBanner(CallService& calls, QWidget* parent = nullptr);
    QString text() const;
    // Rebuilds the parts that follow the call (the secure toggle, the tooltip).
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _tick();

    CallService& _calls;
    QWidget* _lead = nullptr;
    QWidget* _toggle = nullptr;
    QWidget* _spacer = nullptr;
    QLabel* _text = nullptr;
    QWidget* _area = nullptr;
    QWidget* _end = nullptr;
    bool _toggleShown = false;
    core::TimerHandle _clock; // the talk time's second tick
};

// "Call 01:05".
QString bannerText(qint64 talkMs);

} // namespace zuno
