/*
 * Shows a picture that is decoded once, in the constructor, or an error widget in its place. On
 * success the image is kept and painted scaled to the box. On failure a child widget fills the
 * layout, and the picture's own painting does nothing from then on.
 */
#include "ui/media/ref_image.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "media/ref_media.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

RefImage::RefImage(const MediaRef& ref, RefImageOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("refImage"));
    // A single given side fixes only that axis; the other follows from sizeHint.
    if (_options.width && _options.height)
        setFixedSize(*_options.width, *_options.height);
    else if (_options.width)
        setFixedWidth(*_options.width);
    else if (_options.height)
        setFixedHeight(*_options.height);

    if (std::optional<QImage> decoded = decodeRefImage(ref, _options.cacheWidth)) {
        _image = std::move(*decoded);
        return;
    }
    _failed = true; // decodeRefImage has handed the file to the cache for deletion
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A builder that returns null falls back to the stub, so a failed picture never stays blank.
    QWidget* error = _options.errorBuilder ? _options.errorBuilder(this) : nullptr;
    layout->addWidget(error ? error : new BrokenMediaStub(this));
}

QSize RefImage::sizeHint() const {
    if (_failed || _image.isNull())
        return {_options.width.value_or(120), _options.height.value_or(120)};
    const QSize natural = _image.deviceIndependentSize().toSize();
    // The free side keeps the proportions: a width of 200 for an 800 × 600 picture gives a height
    // of 150. The qMax calls prevent a division by zero and a height of 0 for a very flat picture.
    if (_options.width && !_options.height)
        return {*_options.width, qMax(1, natural.height() * *_options.width / qMax(1, natural.width()))};
    if (_options.height && !_options.width)
        return {qMax(1, natural.width() * *_options.height / qMax(1, natural.height())), *_options.height};
    return natural;
}

void RefImage::paintEvent(QPaintEvent*) {
    if (_failed || _image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize box = size();
    // Cover fills the box and runs over, contain fits inside it. A 400 × 200 picture in a 100 ×
    // 100 box is drawn 200 × 100 from x = -50 with cover, and 100 × 50 from y = 25 with contain.
    QSize drawn = _image.size().scaled(box, _options.fit == ImageFit::cover ? Qt::KeepAspectRatioByExpanding
                                                                              : Qt::KeepAspectRatio);
    const QRect target(QPoint((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    p.setClipRect(rect());
    p.drawImage(target, _image);
}

BrokenMediaStub::BrokenMediaStub(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brokenMediaStub"));
    setMinimumSize(32, 32);
}

void BrokenMediaStub::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const kit::Theme& theme = kit::theme();
    QColor fill = theme.color(kit::ColorRole::surfaceContainerHighest);
    if (!fill.isValid())
        fill = theme.color(kit::ColorRole::surface);
    p.fillRect(rect(), fill);
    // A third of the shorter side within limits: a 32 px box gets a 16 px icon, 120 px gets 40 and
    // 300 px gets 48.
    const int side = qBound(16, qMin(width(), height()) / 3, 48);
    const QPixmap icon = kit::iconPixmap(QStringLiteral("broken_image"), theme.color(kit::ColorRole::onSurfaceVariant),
                                         side, devicePixelRatioF());
    if (!icon.isNull())
        p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), icon);
}

} // namespace zuno
