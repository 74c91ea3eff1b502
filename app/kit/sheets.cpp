/*
 * Shows content in a modal sheet at the bottom of a window and hands its closing value back to the
 * opener. openBottomSheet wraps the content in a SheetPanel, gives that to a ModalOverlay and
 * waits on the overlay's result. closeModal works from the other end, finding the overlay from a
 * widget inside it.
 */
#include "kit/sheets.h"

#include "kit/animations.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kit {

SheetPanel::SheetPanel(QWidget* content, std::optional<QColor> background, QWidget* parent)
    : QWidget(parent), _content(content), _background(background) {
    setObjectName(QStringLiteral("sheetPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void SheetPanel::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = t.metrics.sheetRadius;
    QPainterPath path;
    const QRectF rect = this->rect();
    // Top corners rounded, bottom corners square.
    path.moveTo(rect.bottomLeft());
    path.lineTo(rect.left(), rect.top() + r);
    // A negative sweep runs clockwise, here from the left edge (180) to the top (90).
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.bottomRight());
    path.closeSubpath();
    p.fillPath(path, _background.value_or(t.color(ColorRole::surface)));
}

// QCoro tasks start at once, so the sheet is already open when the caller gets the task, before
// any co_await.
QCoro::Task<std::any> openBottomSheet(QWidget* anchor, QWidget* content, SheetOptions options) {
    auto* overlay = new ModalOverlay(anchor, ModalOverlay::Placement::bottom, AnimationPolicy::allowsMenuAnimations(),
                                     options.objectName);
    overlay->setPanel(new SheetPanel(content, options.background));
    auto closing = overlay->result();
    co_return co_await std::move(closing);
}

// An overlay that is already closed also gives false, and the new value is dropped.
bool closeModal(const QWidget* inside, std::any value) {
    ModalOverlay* overlay = ModalOverlay::of(inside);
    if (!overlay || overlay->isClosed())
        return false;
    overlay->close(std::move(value));
    return true;
}

} // namespace kit
