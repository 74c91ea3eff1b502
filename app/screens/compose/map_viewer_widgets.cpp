/*
 * Holds the controls that float over the map: a round button, a zoom ruler, the cluster joining
 * the two, and the information card. They hold no session state: the screen pushes values in
 * through setZoom and setContent, and clicks and drags go back out as signals. The ruler's thumb
 * therefore moves only once the screen has accepted a picked zoom and set it. Colours come from
 * the theme at each paint.
 */
#include "screens/compose/map_viewer_widgets.h"

#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_content.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;

namespace {

// The effect belongs to the widget, which deletes it. Qt allows one effect per widget, so a second
// call would replace the first shadow.
void addShadow(QWidget* w, qreal blur, qreal down) {
    auto* shadow = new QGraphicsDropShadowEffect(w);
    shadow->setBlurRadius(blur * 2);
    shadow->setOffset(0, down);
    shadow->setColor(QColor(0, 0, 0, 66));
    w->setGraphicsEffect(shadow);
}

} // namespace

// ---- MapButton ----

MapButton::MapButton(const QString& icon, bool shadow, QWidget* parent) : QAbstractButton(parent), _icon(icon) {
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
    // Tab can focus the button but a click doesn't, so using the mouse doesn't bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    if (shadow)
        addShadow(this, 6, 2);
}

// Limits clicks to the drawn circle of radius 23 around the centre (23, 23). A click at (23, 3) is
// 20 away and counts; one at (3, 3) is about 28 away and doesn't, though it lies inside the square
// widget.
bool MapButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 23.0 * 23.0;
}

void MapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::Theme& theme = kit::theme();
    QColor fill = theme.color(ColorRole::surface);
    if (isDown())
        fill = fill.darker(108);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (hasFocus()) {
        p.setPen(QPen(theme.color(ColorRole::primary), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 1.5 so that the ring, 2 wide, stays inside the widget and isn't cut off at its
        // edge.
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    const QColor ink = theme.color(ColorRole::onSurface);
    // The 22-pixel icon is centred by 12 on each side. The device pixel ratio is passed along to
    // keep it sharp on dense screens.
    p.drawPixmap(QRect(12, 12, 22, 22), kit::iconPixmap(_icon, ink, 22, devicePixelRatioF()));
}

// ---- ZoomRuler ----

ZoomRuler::ZoomRuler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("map-zoom-ruler"));
    setFixedSize(46, 160);
    setCursor(Qt::SizeVerCursor);
}

// Only repaints and emits nothing, so a zoom set in answer to zoomPicked doesn't start a loop.
void ZoomRuler::setZoom(double zoom) {
    if (zoom == _zoom)
        return;
    _zoom = zoom;
    update();
}

// 0 at the smallest zoom and 1 at the largest; with limits of 13 and 17, zoom 15 gives 0.5. Values
// outside are clamped, which keeps the thumb on the track.
double ZoomRuler::fraction(double zoom) {
    return std::clamp((zoom - kViewerMinZoom) / (kViewerMaxZoom - kViewerMinZoom), 0.0, 1.0);
}

// The inverse of the thumb position in paintEvent, with the same margin of 6 at both ends. At
// height 160 the span is 148: y 6 gives the largest zoom, y 154 the smallest, and y 80 the middle.
// A pointer dragged past an end stays at that limit.
double ZoomRuler::zoomFor(double y, double height) {
    // At least 1, so that a height of 12 or less can't lead to a division by zero.
    const double span = std::max(1.0, height - 12);
    const double c = std::clamp(1.0 - (y - 6) / span, 0.0, 1.0);
    return kViewerMinZoom + (kViewerMaxZoom - kViewerMinZoom) * c;
}

void ZoomRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::Theme& theme = kit::theme();
    const QColor ink = theme.color(ColorRole::onSurface);
    const double h = height();
    p.setPen(Qt::NoPen);
    QColor track = ink;
    track.setAlphaF(0.30);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(width() / 2.0 - 2, 6, 4, h - 12), 2, 2);
    QColor tick = ink;
    tick.setAlphaF(0.40);
    p.setBrush(tick);
    // Five ticks split the track into four equal parts, one per whole zoom step between 13 and 17.
    // At height 160 they are centred on y 6, 43, 80, 117 and 154.
    for (int k = 0; k <= 4; ++k)
        p.drawRoundedRect(QRectF(17, 6 + k * (h - 12) / 4 - 0.9, 12, 1.8), 1, 1);
    // y grows downwards, so the fraction is turned round to put the largest zoom at the top, next
    // to the plus button.
    const double y = 6 + (h - 12) * (1 - fraction(_zoom));
    const QRectF thumb(11, y - 2.25, 24, 4.5);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(thumb.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), 4.5, 4.5);
    p.setBrush(theme.color(ColorRole::primary));
    p.drawRoundedRect(thumb, 4.5, 4.5);
}

// Starts a drag but picks nothing yet; the first zoom goes out on a move or on the release. Other
// buttons go to the base class.
void ZoomRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _dragging = true;
}

void ZoomRuler::mouseMoveEvent(QMouseEvent* event) {
    if (_dragging)
        Q_EMIT zoomPicked(zoomFor(event->position().y(), height()));
}

// Emits once more at the final position, so a plain click without a move also picks a zoom. The
// release of another button leaves the drag running.
void ZoomRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    Q_EMIT zoomPicked(zoomFor(event->position().y(), height()));
}

// ---- ZoomCluster ----

ZoomCluster::ZoomCluster(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapZoomCluster"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Neither button has a shadow of its own: the cluster casts one around the whole shape, and
    // theirs would fall on the ruler.
    _in = new MapButton(QStringLiteral("add"), false, this);
    _in->setObjectName(QStringLiteral("mapZoomIn"));
    _ruler = new ZoomRuler(this);
    _out = new MapButton(QStringLiteral("remove"), false, this);
    _out->setObjectName(QStringLiteral("mapZoomOut"));
    column->addWidget(_in);
    column->addWidget(_ruler);
    column->addWidget(_out);
    // The sum of the three children without spacing, 252 in all. _place in the screen relies on
    // this height to put the next button below.
    setFixedSize(46, 46 + 160 + 46);
    addShadow(this, 6, 2);
}

void ZoomCluster::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme().color(ColorRole::surface));
    // A radius of 23 is half the width, so the ends are half circles that match the round buttons.
    p.drawRoundedRect(QRectF(rect()), 23, 23);
}

// ---- MapInfoCard ----

MapInfoCard::MapInfoCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapInfoCard"));
    setMaximumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 8, 12);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    _icon = new kit::IconView(QStringLiteral("place"), 18, this);
    header->addWidget(_icon, 0, Qt::AlignVCenter);
    _status = kit::makeLabel(QString(), kit::TextStyle::bodySmall, ColorRole::onSurfaceVariant, this);
    _status->setObjectName(QStringLiteral("mapInfoStatus"));
    _status->setStyleSheet(QStringLiteral("font-weight:600;"));
    header->addWidget(_status, 1, Qt::AlignVCenter);
    _stop = new kit::Button(kit::ButtonVariant::text, QString(), this);
    _stop->setObjectName(QStringLiteral("mapInfoStop"));
    connect(_stop, &QPushButton::clicked, this, &MapInfoCard::stopRequested);
    header->addWidget(_stop, 0, Qt::AlignVCenter);
    column->addLayout(header);
    _address = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, ColorRole::onSurface, this);
    _address->setObjectName(QStringLiteral("mapInfoAddress"));
    _address->setWordWrap(true);
    _address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_address);
    _detail = kit::makeLabel(QString(), kit::TextStyle::labelSmall, ColorRole::onSurfaceVariant, this);
    _detail->setObjectName(QStringLiteral("mapInfoDetail"));
    _detail->setWordWrap(true);
    column->addWidget(_detail);
    _recipients = kit::makeLabel(QString(), kit::TextStyle::labelSmall, ColorRole::onSurfaceVariant, this);
    _recipients->setObjectName(QStringLiteral("mapInfoRecipients"));
    _recipients->setWordWrap(true);
    column->addWidget(_recipients);
    addShadow(this, 10, 3);
}

// Replaces the whole content, so fields left empty clear what was shown before. While a stop is
// running the button stays visible but disabled, with dots as its label.
void MapInfoCard::setContent(const Content& c) {
    const ColorRole tone = c.live ? ColorRole::primary : ColorRole::onSurfaceVariant;
    _icon->setName(c.live ? QStringLiteral("share_location") : QStringLiteral("place"));
    _icon->setColorRole(int(tone));
    _status->setText(c.status);
    kit::setTextColor(_status, tone);
    _stop->setVisible(c.showStop);
    _stop->setLabel(c.stopping ? QStringLiteral("…") : L::stop());
    _stop->setEnabled(!c.stopping);
    _address->setText(c.address);
    _detail->setText(c.detail);
    _recipients->setText(c.recipients);
    // An empty label would still take up a row and its spacing; a hidden one is left out of the
    // layout.
    _recipients->setVisible(!c.recipients.isEmpty());
    // Gives the card a size that fits the new texts; within the screen, _place then sets its width
    // and height.
    adjustSize();
}

void MapInfoCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme().color(ColorRole::surface));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

} // namespace zuno
