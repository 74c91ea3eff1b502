/*
 * Draws the photo being edited and turns mouse gestures into calls on the PhotoEditController,
 * which holds the edits themselves. A press picks the gesture from the active tool and opens an
 * action or a stroke, moves feed it, and the release closes it, so one drag lies between one begin
 * and one end. Points are converted between canvas pixels and fractions of the rotated picture
 * through visibleRegion and viewRect. Changing the tool or hiding the widget ends a gesture under
 * way. The controller is held weakly, so the event handlers check it first.
 */
#include "screens/media/photo_canvas.h"

#include "media/photo_editor_render.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace zuno {

PhotoCanvas::PhotoCanvas(PhotoEditController& editor, QWidget* parent) : QWidget(parent), _editor(&editor) {
    setObjectName(QStringLiteral("photoCanvas"));
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Edits need no update() of their own here: whatever the controller reports as changed
    // repaints the canvas.
    connect(&editor, &PhotoEditController::changed, this, qOverload<>(&QWidget::update));
}

void PhotoCanvas::setTool(MediaComposerTool tool) {
    if (tool == _tool)
        return;
    // Must come before _tool changes, so the old tool's gesture is closed first. Setting the same
    // tool again returns earlier and leaves a gesture alone.
    _cancel();
    _tool = tool;
    setCursor(tool == MediaComposerTool::none ? Qt::ArrowCursor
              : tool == MediaComposerTool::text ? Qt::IBeamCursor
                                                : Qt::CrossCursor);
    update();
}

QRectF PhotoCanvas::visibleRegion() const {
    if (!_editor || _tool == MediaComposerTool::crop)
        return QRectF(0, 0, 1, 1);
    return _editor->crop();
}

QRectF PhotoCanvas::viewRect() const {
    if (!_editor)
        return {};
    const QRectF v = visibleRegion();
    const QSizeF region(_editor->rotatedWidth() * v.width(), _editor->rotatedHeight() * v.height());
    if (region.isEmpty())
        return {};
    // The smaller ratio makes the region fit both ways. For a 600x600 canvas and a 4000x3000
    // picture cropped to half its width, the region is 2000x3000, the scale 0.2, and the result
    // 400x600 at x = 100.
    const double scale = std::min(width() / region.width(), height() / region.height());
    const QSizeF size = region * scale;
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// Divides by the size of viewRect, so that must not be empty; a press outside it never starts a
// gesture. With a crop from 0.25 to 0.75 shown at x 100 to 500, the canvas x 300 gives 0.5.
QPointF PhotoCanvas::toFull(QPointF p) const {
    const QRectF v = visibleRegion(), r = viewRect();
    return {v.left() + (p.x() - r.left()) / r.width() * v.width(), v.top() + (p.y() - r.top()) / r.height() * v.height()};
}

std::optional<int> PhotoCanvas::textAt(QPointF p) const {
    if (!_editor)
        return std::nullopt;
    const auto& texts = _editor->texts();
    const int w = _editor->rotatedWidth(), m = std::min(w, _editor->rotatedHeight());
    // Searches from the end of the list, so where texts overlap the later one is hit.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        const QRectF box = photoTextRectInView(*it, viewRect(), _editor->fontFamily(), w, visibleRegion(), m);
        if (p.x() >= box.left() && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom())
            return it->id;
    }
    return std::nullopt;
}

void PhotoCanvas::paintEvent(QPaintEvent*) {
    if (!_editor || _editor->image().isNull())
        return;
    QPainter p(this);
    paintPhotoEditor(p, *_editor, viewRect(), _tool == MediaComposerTool::crop);
}

void PhotoCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_editor)
        return;
    const QPointF p = e->position();
    const QRectF r = viewRect();
    if (!r.contains(p))
        return;
    _pressed = true;
    _moved = false;
    _pressAt = p;
    switch (_tool) {
    case MediaComposerTool::crop: {
        const QRectF c = _editor->crop();
        const QRectF frame(QPointF(r.left() + c.left() * r.width(), r.top() + c.top() * r.height()),
                           QPointF(r.left() + c.right() * r.width(), r.top() + c.bottom() * r.height()));
        _grip = photo_geometry::cropHandleAt(frame, p, _editor->aspect().has_value());
        // A press away from every grip opens no action, so the release has nothing to commit.
        if (_grip != CropHandle::none) {
            _cropAtGrab = c;
            _editor->beginAction();
        }
        break;
    }
    case MediaComposerTool::draw:
        _drawing = true;
        _editor->beginStroke(toFull(p), _ink, _penWidth);
        break;
    case MediaComposerTool::text:
        _draggedText = textAt(p);
        if (_draggedText)
            _editor->beginAction();
        break;
    case MediaComposerTool::none:
        break;
    }
}

void PhotoCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!_pressed || !_editor)
        return;
    const QPointF p = e->position();
    // Once set, _moved stays set until the next press: a drag that returns to its start doesn't
    // count as a tap.
    if ((p - _pressAt).manhattanLength() >= QApplication::startDragDistance())
        _moved = true;
    const QRectF r = viewRect();
    if (_grip != CropHandle::none) {
        // The shift is measured from the press and applied to the crop saved then, not to the
        // current one, so clamping in one step doesn't carry over into the next.
        const QPointF shift((p.x() - _pressAt.x()) / r.width(), (p.y() - _pressAt.y()) / r.height());
        _editor->setCrop(photo_geometry::resizeCropNormalized(_editor->aspect(), shift, _grip, _editor->rotatedHeight(),
                                                              _editor->rotatedWidth(), _cropAtGrab));
    } else if (_drawing) {
        _editor->extendStroke(toFull(p));
    } else if (_draggedText && _moved) {
        _editor->moveText(*_draggedText, toFull(p));
    }
}

void PhotoCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_pressed || !_editor)
        return;
    _pressed = false;
    if (_grip != CropHandle::none) {
        _grip = CropHandle::none;
        _editor->commitAction();
    } else if (_drawing) {
        _drawing = false;
        _editor->endStroke();
    } else if (_tool == MediaComposerTool::text) {
        // The dragged text is cleared and its action committed before the callbacks run, so they
        // start with no gesture open.
        const std::optional<int> dragged = std::exchange(_draggedText, std::nullopt);
        if (dragged)
            _editor->commitAction();
        if (_moved)
            return;
        // A tap: edit the text under it, or place a new one.
        if (dragged) {
            if (auto text = _editor->textById(*dragged); text && onEditText)
                onEditText(*text);
        } else if (onAddTextAt) {
            onAddTextAt(toFull(_pressAt));
        }
    }
}

void PhotoCanvas::hideEvent(QHideEvent*) { _cancel(); }

// Makes both closing calls whether or not anything is open, so the controller has to accept them
// while idle.
void PhotoCanvas::_cancel() {
    _pressed = false;
    _grip = CropHandle::none;
    _drawing = false;
    _draggedText.reset();
    if (_editor) {
        _editor->endStroke();
        _editor->commitAction();
    }
}

} // namespace zuno
