#pragma once

#include <QColor>

#include <initializer_list>

namespace kit {

// A hue and chroma at every tone (0 black … 100 white), the building block of a
// seed-generated colour scheme. Tone is CIE L*, hue and chroma are CIE LCh(ab);
// colours out of the sRGB gamut lose chroma until they fit, keeping hue and tone.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    static TonalPalette fromColor(const QColor& color);

    QColor tone(double t) const;
    double hue() const { return _hue; }
    double chroma() const { return _chroma; }

private:
    double _hue;
    double _chroma;
};

// L*, C and h (degrees) of an sRGB colour.
struct Lch {
    double l = 0;
    double c = 0;
    double h = 0;
};
Lch toLch(const QColor& color);
// The colour at that L*, C and h; chroma shrinks until the colour is in gamut.
QColor fromLch(double l, double c, double h);

// Linear mix in sRGB: t = 0 gives a, t = 1 gives b (alpha of a kept).
QColor mix(const QColor& a, const QColor& b, double t);
// WCAG contrast ratio of two opaque colours (1 … 21).
double contrastRatio(const QColor& a, const QColor& b);
// `color` itself when it reaches `ratio` against every one of `backgrounds`;
// otherwise the nearest tone of its own hue and chroma that does (darker or
// lighter, whichever is closer), black or white as the last resort.
QColor readableTone(const QColor& color, std::initializer_list<QColor> backgrounds, double ratio);

} // namespace kit
