#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// The chosen colour of the custom colour dialog, with the hue remembered
// while the colour is a grey (which has none of its own).
class CustomColorModel {
public:
    static constexpr double fieldHeight = 150;

    explicit CustomColorModel(const QColor& start);

    int r() const { return _r; }
    int g() const { return _g; }
    int b() const { return _b; }
    double rememberedHue() const { return _hue; }
    QColor color() const { return QColor(_r, _g, _b); }
    QString hex() const;
    struct Hsv {
        double h = 0, s = 0, v = 0; // degrees, 0..1, 0..1
    };
    Hsv hsv() const;

    // A point of the saturation and value field `width` wide.
    void pickField(QPointF point, double width);
    // A point of the hue strip `width` wide.
    void pickHue(double x, double width);
    // One of the R, G, B sliders (0, 1, 2) moved to `value`.
    void setChannel(int channel, double value);

private:
    void _setHsv(double h, double s, double v);

    int _r = 0, _g = 0, _b = 0;
    double _hue = 0;
};

struct PhotoTextAnswer {
    bool remove = false;
    std::optional<QString> text; // trimmed, never empty when given
};

// The custom colour dialog over the window of `anchor`: the colour after
// Apply (always opaque), none after Cancel or a dismissal.
QCoro::Task<std::optional<QColor>> askCustomColor(QWidget* anchor, QColor start);

// The text entry dialog: a new text, or with `initial` a change or a delete.
QCoro::Task<std::optional<PhotoTextAnswer>> askPhotoText(QWidget* anchor, std::optional<QString> initial);

// The composer's discard question: true only for Discard.
QCoro::Task<bool> askDiscard(QWidget* anchor);

} // namespace zuno
