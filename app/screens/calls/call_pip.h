#pragma once

#include <QWidget>

#include <optional>

namespace zuno {

class CallService;
class CallVideoView;

// Where the floating self view rests; the call screen keeps it across rebuilds.
struct CallPipPlace {
    bool rightSide = true;
    double offsetY = 0;
};

// The user's own camera or shared screen, floating over the call; it can be
// dragged anywhere and snaps to the nearer side edge when let go.
class CallPip : public QWidget {
    Q_OBJECT
public:
    // Placed inside `area` (its parent), following its size.
    CallPip(CallService& calls, CallPipPlace& place, QWidget* area);

    QRectF box() const;
    // Keeps clear of the band at the top of the area (the call's top row).
    void setTopInset(int pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _place();
    double _aspect() const;
    QSizeF _room() const;

    CallService& _calls;
    CallPipPlace& _where;
    CallVideoView* _video = nullptr;
    std::optional<double> _dragLeft;
    int _topInset = 0;
    QPointF _last;
};

} // namespace zuno
