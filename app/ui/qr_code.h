#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace zuno {

enum class QrModuleShape { square, rounded, dots };

// How a QR code is drawn: module colour, the eyes' own colour (the module
// colour when unset) and the module shape. Compared by value.
struct QrCodeStyle {
    QColor color = QColor(0xFF14202Au);
    std::optional<QColor> eyeColorOverride = std::nullopt;
    QrModuleShape shape = QrModuleShape::square;

    QColor eyeColor() const { return eyeColorOverride.value_or(color); }
    bool operator==(const QrCodeStyle& other) const {
        return color == other.color && eyeColorOverride == other.eyeColorOverride && shape == other.shape;
    }
};
size_t qHash(const QrCodeStyle& style, size_t seed = 0);

// The module matrix of an encoded text: n × n, row-major, true = dark.
struct QrMatrix {
    int size = 0;
    std::vector<bool> dark;
    bool isDark(int row, int column) const { return dark[size_t(row) * size_t(size) + size_t(column)]; }
};

// Encodes `data` at the smallest version that holds it, with error correction
// H (room for a logo over the centre) or M. None when no version holds it.
std::optional<QrMatrix> encodeQr(const QString& data, bool highCorrection);

// Draws a QR code of `data` over the square (0, 0, width, width): white ground,
// a quiet zone of two modules, data modules in the style's shape and the three
// eyes; a white square with a red inner square when the text cannot be encoded.
class QrCodePainter {
public:
    QrCodePainter(QString data, QrCodeStyle style, bool showLogo);

    void paint(QPainter& painter, qreal width) const;
    // False only for the same data, an equal style and the same logo flag.
    bool shouldRepaint(const QrCodePainter& old) const;

    const QString& data() const { return _data; }
    const QrCodeStyle& style() const { return _style; }
    bool showLogo() const { return _showLogo; }
    const std::optional<QrMatrix>& matrix() const { return _matrix; }

private:
    QString _data;
    QrCodeStyle _style;
    bool _showLogo;
    std::optional<QrMatrix> _matrix; // encoded once per painter
};

// The app icon: the shipped asset when it loads, else the gradient tile with the
// send arrow. `side` in logical pixels.
QPixmap appIconPixmap(int side, qreal devicePixelRatio = 1.0);

// A square QR code view: the code filling it and, with the logo, the app's round
// logo (0.24 of the side) over its centre. Repaints only when the data, the
// style (by value) or the logo flag change.
class ZunoQrCode : public QWidget {
    Q_OBJECT
public:
    ZunoQrCode(const QString& data, int size, QrCodeStyle style = {}, bool showLogo = false, QWidget* parent = nullptr);

    void setData(const QString& data);
    void setStyle(const QrCodeStyle& style);
    void setShowLogo(bool on);
    void setSide(int size);

    const QrCodePainter& painter() const { return _painter; }
    int side() const { return _size; }
    // How many times the code itself has been repainted (for tests of needless repaints).
    int paintCount() const { return _paints; }
    // The view as it draws itself, logo included, at `scale` device pixels per logical pixel.
    QImage toImage(qreal scale = 1.0);

    QSize sizeHint() const override { return {_size, _size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _replace(QrCodePainter painter);
    void _placeLogo();

    QrCodePainter _painter;
    int _size;
    int _paints = 0;
    QWidget* _logo = nullptr;
};

} // namespace zuno
