#pragma once

#include "media/photo_editor.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuno {

// The active photo tool of the media composer.
enum class MediaComposerTool { none, crop, draw, text };

// Shows the photo being edited and turns presses and drags into edits of the
// active tool: crop grips, pen strokes, text placing and dragging.
class PhotoCanvas : public QWidget {
    Q_OBJECT
public:
    PhotoCanvas(PhotoEditController& editor, QWidget* parent = nullptr);

    void setTool(MediaComposerTool tool);
    void setInk(const QColor& ink) { _ink = ink; }
    void setPenWidth(double width) { _penWidth = width; }
    std::function<void(const PhotoText&)> onEditText;
    std::function<void(QPointF picturePoint)> onAddTextAt;

    // The part of the picture shown: all of it while cropping, else the crop.
    QRectF visibleRegion() const;
    // Where that part lies in the canvas, fitted and centred.
    QRectF viewRect() const;
    // A canvas point in picture coordinates (not clamped).
    QPointF toFull(QPointF p) const;
    std::optional<int> textAt(QPointF p) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent*) override;

private:
    void _cancel();

    QPointer<PhotoEditController> _editor;
    MediaComposerTool _tool = MediaComposerTool::none;
    QColor _ink = Qt::white;
    double _penWidth = 0.009;

    bool _pressed = false;
    bool _moved = false;
    QPointF _pressAt;
    CropHandle _grip = CropHandle::none;
    QRectF _cropAtGrab{0, 0, 1, 1};
    bool _drawing = false;
    std::optional<int> _draggedText;
};

} // namespace zuno
