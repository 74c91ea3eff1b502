/*
 * Works out the rectangle of the floating self view from the room below the top inset, the
 * picture's aspect ratio and the stored place, and applies it again whenever one of them changes.
 * The side and vertical offset belong to the caller and outlast this widget, while the horizontal
 * drag position exists only from the first move until release.
 */
#include "screens/calls/call_pip.h"

#include "calls/call_service.h"
#include "kit/icons.h"
#include "screens/calls/call_layout.h"
#include "screens/calls/call_widgets.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zuno {

CallPip::CallPip(CallService& calls, CallPipPlace& place, QWidget* area) : QWidget(area), _calls(calls), _where(place) {
    setObjectName(QStringLiteral("call-local-pip"));
    setCursor(Qt::OpenHandCursor);
    if (_calls.media().localPreviewOn()) {
        _video = new CallVideoView(_calls.media().localVideo(), this);
        _video->setCover(!_calls.media().screenSharing());
        // Without this the video child would take the mouse events, and a drag on the picture
        // would not reach the handlers here.
        _video->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(_video, &CallVideoView::frameSizeChanged, this, [this] { _place(); });
    }
    area->installEventFilter(this);
    _place();
    raise();
}

double CallPip::_aspect() const {
    if (_video && !_video->frameSize().isEmpty())
        return double(_video->frameSize().width()) / _video->frameSize().height();
    return _calls.media().localAspect();
}

QSizeF CallPip::_room() const {
    const QSizeF area = parentWidget()->size();
    return {area.width(), std::max(0.0, area.height() - _topInset)};
}

QRectF CallPip::box() const {
    return calllayout::pipRect(_room(), _aspect(), _where.rightSide, _where.offsetY, _dragLeft).translated(0, _topInset);
}

void CallPip::setTopInset(int pixels) {
    _topInset = std::max(0, pixels);
    _place();
}

void CallPip::_place() { setGeometry(box().toRect()); }

bool CallPip::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        _place();
    return false;
}

void CallPip::mousePressEvent(QMouseEvent* e) {
    _last = e->globalPosition();
    e->accept();
}

void CallPip::mouseMoveEvent(QMouseEvent* e) {
    const QPointF d = e->globalPosition() - _last;
    _last = e->globalPosition();
    const QSizeF area = _room();
    const QRectF now = box();
    const double m = calllayout::pipMargin(area, now.size());
    // In an area 400 wide, with a view 120 wide and a margin of 12, the left edge stays between 12
    // and 268. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp does not allow.
    _dragLeft = std::clamp(now.left() + d.x(), m, std::max(m, area.width() - m - now.width()));
    _where.offsetY = std::clamp(_where.offsetY + d.y(), 0.0, std::max(0.0, area.height() - now.height() - 2 * m));
    _place();
    e->accept();
}

void CallPip::mouseReleaseEvent(QMouseEvent* e) {
    // The middle of the view decides the side: dropped at 150 with a width of 120 in an area 400
    // wide, 210 is past 200, so it goes right. A click without a move leaves the side alone.
    if (_dragLeft)
        _where.rightSide = *_dragLeft + width() / 2.0 >= parentWidget()->width() / 2.0;
    _dragLeft.reset();
    _place();
    e->accept();
}

void CallPip::resizeEvent(QResizeEvent*) {
    // The one pixel left free on each side keeps the painted border visible around the video.
    if (_video)
        _video->setGeometry(rect().adjusted(1, 1, -1, -1));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    // The mask also clips the video child, whose square corners would otherwise cover the rounded
    // ones.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CallPip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, QColor(0x20, 0x22, 0x26));
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawPath(path);
    if (!_video) {
        const int s = 28;
        p.drawPixmap(QPointF((width() - s) / 2.0, (height() - s) / 2.0),
                     kit::iconPixmap(QStringLiteral("videocam_off"), QColor(255, 255, 255, 200), s, devicePixelRatioF()));
    }
}

} // namespace zuno
