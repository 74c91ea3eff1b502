/*
 * Turns text into a module matrix with libqrencode, paints that matrix, and shows it in a
 * fixed-size square widget. A QrCodePainter encodes once when built and stays a plain value; the
 * widget's setters build a new one and hand it to _replace, which swaps it in and schedules a
 * paint only if something differs. The logo is a child widget above the code, so painting the code
 * never draws it. Its flag also raises the error correction, which ties the matrix to the flag as
 * well as to the text. The app icon is loaded once and shared by the logo and appIconPixmap, both
 * falling back to a drawn tile.
 */
#include "ui/qr_code.h"

#include "kit/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <memory>

namespace zuno {

// Keeps step with operator==: equal styles hash alike. Whether an override is set goes in
// separately, because an unset one and a fully transparent black one both contribute 0 as their
// colour.
size_t qHash(const QrCodeStyle& style, size_t seed) {
    return qHashMulti(seed, style.color.rgba(), style.eyeColorOverride.has_value(),
                      style.eyeColorOverride ? style.eyeColorOverride->rgba() : 0u, int(style.shape));
}

std::optional<QrMatrix> encodeQr(const QString& data, bool highCorrection) {
    // The final argument 1 keeps letter case; with 0 the library would encode lower-case letters
    // as upper-case. The unique_ptr frees the library's result on every return path.
    const QByteArray utf8 = data.toUtf8();
    // Version 0 asks for the smallest version; the library picks each segment's mode.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, highCorrection ? QR_ECLEVEL_H : QR_ECLEVEL_M, QR_MODE_8, 1),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    QrMatrix m;
    m.size = code->width;
    m.dark.resize(size_t(m.size) * size_t(m.size));
    // The library stores one byte per module, row by row, with flags in the higher bits. Only the
    // lowest bit says dark, so the rest is masked off.
    for (size_t i = 0; i < m.dark.size(); ++i)
        m.dark[i] = code->data[i] & 1;
    return m;
}

// _matrix is initialised from _data and _showLogo, not from the parameters, as data has been moved
// from by then. This relies on _matrix being declared after both members.
QrCodePainter::QrCodePainter(QString data, QrCodeStyle style, bool showLogo)
    : _data(std::move(data)), _style(std::move(style)), _showLogo(showLogo), _matrix(encodeQr(_data, _showLogo)) {}

// The matrix needs no comparison, since it follows entirely from the text and the logo flag.
bool QrCodePainter::shouldRepaint(const QrCodePainter& old) const {
    return !(old._data == _data && old._style == _style && old._showLogo == _showLogo);
}

namespace {

// The eyes are the 7 by 7 finder patterns in three corners; the bottom right has none. With n = 21
// they cover rows or columns 0 to 6 and 14 to 20.
bool inEye(int r, int c, int n) {
    return (r < 7 && c < 7) || (r < 7 && c >= n - 7) || (r >= n - 7 && c < 7);
}

void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color) {
    if (radius <= 0) {
        p.fillRect(rect, color);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
}

} // namespace

void QrCodePainter::paint(QPainter& p, qreal width) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const QRectF whole(0, 0, width, width);
    if (!_matrix) {
        // A visible marker instead of a code nobody could read.
        p.fillRect(whole, Qt::white);
        p.fillRect(whole.adjusted(8, 8, -8, -8), Qt::red);
        p.restore();
        return;
    }
    const int n = _matrix->size;
    // Two modules of quiet zone on each side add 4 to the count. For n = 21 and a width of 250, a
    // module is 10 wide and the code runs from 20 to 230.
    const qreal a = width / (n + 4);
    const qreal origin = 2 * a;
    p.fillRect(whole, Qt::white);

    QPainterPath modules;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Eye modules are left out here, because the eyes are drawn whole below, with their
            // own colour and corners.
            if (!_matrix->isDark(r, c) || inEye(r, c, n))
                continue;
            const qreal x = origin + c * a;
            const qreal y = origin + r * a;
            switch (_style.shape) {
            case QrModuleShape::square:
                // The overlap keeps hairline gaps from showing between neighbours.
                modules.addRect(QRectF(x, y, a + 0.15, a + 0.15));
                break;
            case QrModuleShape::rounded:
                modules.addRoundedRect(QRectF(x + 0.03 * a, y + 0.03 * a, 0.94 * a, 0.94 * a), 0.28 * a, 0.28 * a);
                break;
            case QrModuleShape::dots:
                modules.addEllipse(QPointF(x + a / 2, y + a / 2), 0.42 * a, 0.42 * a);
                break;
            }
        }
    }
    // The square modules overlap slightly. Under the default odd-even rule those shared strips
    // would cancel out and show white; winding keeps them filled.
    modules.setFillRule(Qt::WindingFill);
    p.fillPath(modules, _style.color);

    const qreal radius = _style.shape == QrModuleShape::square ? 0 : _style.shape == QrModuleShape::rounded ? 1.2 * a : 1.1 * a;
    const QColor eye = _style.eyeColor();
    // Pairs are column first, then row: top left, top right, bottom left. Each eye is stacked from
    // the outside in, so the order of the three fills matters: a 7-module block, a 5-module white
    // hole leaving a ring one module thick, and a 3-module centre. For rounded modules of size 10
    // the radii are 12, 6.6 and 3.6.
    for (const auto& [column, row] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
        const qreal x = origin + column * a;
        const qreal y = origin + row * a;
        fillRounded(p, QRectF(x, y, 7 * a, 7 * a), radius, eye);
        fillRounded(p, QRectF(x + a, y + a, 5 * a, 5 * a), 0.55 * radius, Qt::white);
        fillRounded(p, QRectF(x + 2 * a, y + 2 * a, 3 * a, 3 * a), 0.3 * radius, eye);
    }
    p.restore();
}

namespace {

// The shipped icon, looked up once: from the resources, else beside the program.
const QPixmap& shippedIcon() {
    // The first call settles the result for the whole run, a failed look-up included. It must come
    // after the application object exists, which QPixmap needs.
    static const QPixmap icon = [] {
        QPixmap pm(QStringLiteral(":/assets/icon/zuno_icon.png"));
        if (pm.isNull())
            pm.load(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/icon/zuno_icon.png")));
        return pm;
    }();
    return icon;
}

// The gradient tile with the send arrow, centred in a square of `box`; the tile
// is 0.78 of the box, the arrow `glyph` wide.
void paintFallbackTile(QPainter& p, const QRectF& box, qreal glyph) {
    const qreal side = 0.78 * box.width();
    const QRectF tile(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, QColor(0xFF3C78EBu));
    gradient.setColorAt(1, QColor(0xFF7C6BF0u));
    QPainterPath path;
    const qreal radius = 0.55 * glyph;
    path.addRoundedRect(tile, radius, radius);
    p.fillPath(path, gradient);
    // At least one pixel, so that a tiny box never asks for an empty arrow. The arrow is requested
    // at the target device's pixel ratio and drawn at its logical size.
    const int g = qMax(1, qRound(glyph));
    const QPixmap arrow = kit::iconPixmap(QStringLiteral("send"), Qt::white, g, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    if (!arrow.isNull())
        p.drawPixmap(QRectF(box.center().x() - g / 2.0, box.center().y() - g / 2.0, g, g), arrow, arrow.rect());
}

// The round logo over the code's centre: a white disc with a soft shadow, the
// app icon covering it, or the fallback tile while there is no icon.
class QrLogo : public QWidget {
public:
    explicit QrLogo(QWidget* parent) : QWidget(parent) {
        // Clicks on the logo pass through to the code view beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 31));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(10);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF disc = QRectF(rect());
        QPainterPath clip;
        clip.addEllipse(disc);
        p.fillPath(clip, Qt::white);
        // Set after the white ground is filled, so whatever follows is cut to the circle. An icon
        // of 200 by 100 on a disc 60 wide is drawn 120 by 60, and the clip removes what sticks
        // out.
        p.setClipPath(clip);
        const QPixmap& icon = shippedIcon();
        if (!icon.isNull()) {
            // Cover the disc: scale the shorter side to the disc, centre the rest.
            const QSizeF scaled = QSizeF(icon.size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
            p.drawPixmap(QRectF(disc.center().x() - scaled.width() / 2, disc.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height()),
                         icon, icon.rect());
        } else {
            paintFallbackTile(p, disc, 0.42 * disc.width());
        }
    }
};

} // namespace

QPixmap appIconPixmap(int side, qreal dpr) {
    // Allocated in device pixels, then given its ratio before the painter opens, so the drawing
    // below uses logical units: side 56 at ratio 1.5 gives 84 by 84 pixels.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& icon = shippedIcon();
    if (!icon.isNull()) {
        p.drawPixmap(QRectF(0, 0, side, side), icon, icon.rect());
    } else {
        // Without the asset the tile fills the whole square.
        const qreal box = side / 0.78;
        // The tile takes 0.78 of its box, so the box is enlarged and starts outside the pixmap.
        // For side 78 the box is 100 wide from -11, which puts the tile exactly on 0 to 78.
        paintFallbackTile(p, QRectF((side - box) / 2, (side - box) / 2, box, box), 0.5 * side);
    }
    return pm;
}

ZunoQrCode::ZunoQrCode(const QString& data, int size, QrCodeStyle style, bool showLogo, QWidget* parent)
    : QWidget(parent), _painter(data, std::move(style), showLogo), _size(size) {
    // The size has to be fixed before _placeLogo, which centres the logo using width() and
    // height().
    setFixedSize(_size, _size);
    // Valid because the painter covers the whole square on both its paths, so Qt need not clear
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (showLogo)
        _placeLogo();
}

void ZunoQrCode::setData(const QString& data) { _replace(QrCodePainter(data, _painter.style(), _painter.showLogo())); }

void ZunoQrCode::setStyle(const QrCodeStyle& style) {
    if (style == _painter.style())
        return; // equal by value: nothing to draw again, nothing to re-encode
    _replace(QrCodePainter(_painter.data(), style, _painter.showLogo()));
}

void ZunoQrCode::setShowLogo(bool on) {
    // The order matters: _placeLogo reads the flag from the painter that _replace has just put in.
    // Switching the flag encodes again at another correction level, so the module pattern can
    // change too.
    _replace(QrCodePainter(_painter.data(), _painter.style(), on));
    _placeLogo();
}

void ZunoQrCode::setSide(int size) {
    if (size == _size)
        return;
    _size = size;
    // The resize event that follows moves the logo; the matrix is kept, as it does not depend on
    // the size.
    setFixedSize(_size, _size);
    updateGeometry();
}

void ZunoQrCode::_replace(QrCodePainter next) {
    if (!next.shouldRepaint(_painter))
        return;
    _painter = std::move(next);
    update();
}

void ZunoQrCode::_placeLogo() {
    if (!_painter.showLogo()) {
        delete _logo;
        _logo = nullptr;
        return;
    }
    if (!_logo)
        _logo = new QrLogo(this);
    // For a view 200 wide the logo is 48 wide and starts at 76. Its disc hides about 4.5% of the
    // square, which is why the logo comes with correction level H.
    const int side = qRound(0.24 * _size);
    _logo->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    _logo->show();
}

void ZunoQrCode::resizeEvent(QResizeEvent*) {
    if (_logo)
        _placeLogo();
}

void ZunoQrCode::paintEvent(QPaintEvent*) {
    ++_paints;
    QPainter p(this);
    _painter.paint(p, width());
}

QImage ZunoQrCode::toImage(qreal scale) {
    QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    // render() goes through paintEvent and the child widgets, which brings in the logo and also
    // raises the paint count.
    render(&image);
    return image;
}

} // namespace zuno
