#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;
class QRectF;
class QVariantAnimation;

namespace kit {

// A circular progress indicator: spinning while the value is unknown, else a
// partial arc. Colour: the theme's primary unless set.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int size = 36, qreal stroke = 4, QWidget* parent = nullptr);

    void setValue(std::optional<qreal> fraction); // 0 … 1, nullopt spins
    std::optional<qreal> value() const { return _value; }
    void setColor(std::optional<QColor> color);
    int ringSize() const { return _size; }
    qreal stroke() const { return _stroke; }

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int _size;
    qreal _stroke;
    std::optional<qreal> _value;
    std::optional<QColor> _color;
    qreal _phase = 0;
    QVariantAnimation* _spin;
};

// The spinning arc of an unknown progress at `phase` (0 … 1 of one turn), for
// views that paint their own rings (the ring of `r`, the pen centred on it).
void paintSpinnerArc(QPainter& p, const QRectF& r, qreal phase, const QColor& color, qreal stroke);

} // namespace kit
