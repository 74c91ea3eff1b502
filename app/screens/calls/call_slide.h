#pragma once

#include "screens/calls/call_tiles.h"

#include <QTransform>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace zuno {

class CallVideoView;

// A shared screen over the whole call screen: zoom up to eight times with the
// buttons, keys or wheel, and move around by dragging or with the arrow keys.
class CallSlide : public QWidget {
    Q_OBJECT
public:
    CallSlide(CallTileData tile, std::function<void()> onExit, QWidget* controls, QWidget* parent = nullptr);

    double scale() const;
    QTransform transform() const { return _transform; }
    QString label() const;
    void zoom(double factor);
    void fit();
    // The zoomable area and where the picture sits in it.
    QSizeF viewport() const;
    QRectF content() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _set(const QTransform& t);
    void _refreshBar();
    void _layoutBar();

    CallTileData _tile;
    std::function<void()> _onExit;
    QTransform _transform;
    QWidget* _viewer = nullptr;
    CallVideoView* _video = nullptr;
    QWidget* _bar = nullptr;
    QLabel* _label = nullptr;
    QWidget* _zoomBar = nullptr;
    QLabel* _percent = nullptr;
    QAbstractButton* _minus = nullptr;
    QAbstractButton* _plus = nullptr;
    QWidget* _barHolder = nullptr;
    QWidget* _controls = nullptr;
    QPointF _dragFrom;
    bool _dragging = false;
    QSize _frame;
};

} // namespace zuno
