/*
 * Converts sRGB colours to and from CIE LCh and derives tones, mixes and contrast checks. toLch
 * goes through linear light, XYZ and Lab to polar form; lchToRgb takes that path backwards, and
 * fromLch wraps it in a search that lowers chroma until the colour fits sRGB. readableTone walks
 * through tones with fromLch and tests each with contrastRatio. The functions share no mutable
 * state.
 */
#include "kit/tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

// D65 reference white.
constexpr double Xn = 0.95047, Yn = 1.0, Zn = 1.08883;

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// Near zero a straight line replaces the cube root. Both branches give 6/29 at t = d³ (about
// 0.00886), so the curve has no jump.
double labF(double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}
double labFInv(double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

struct Rgb {
    double r, g, b;
    bool inGamut() const {
        // The tolerance absorbs rounding in the matrices, so white still counts as inside; fromLch
        // clamps what is left over.
        constexpr double eps = 1e-4;
        return r >= -eps && r <= 1 + eps && g >= -eps && g <= 1 + eps && b >= -eps && b <= 1 + eps;
    }
};

Rgb lchToRgb(double l, double c, double h) {
    const double rad = h * std::numbers::pi / 180.0;
    const double a = c * std::cos(rad), bb = c * std::sin(rad);
    const double fy = (l + 16) / 116.0;
    const double x = Xn * labFInv(fy + a / 500.0);
    const double y = Yn * labFInv(fy);
    const double z = Zn * labFInv(fy - bb / 200.0);
    const double rl = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double gl = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    return {fromLinear(rl), fromLinear(gl), fromLinear(bl)};
}

double luminance(const QColor& c) {
    return 0.2126 * toLinear(c.redF()) + 0.7152 * toLinear(c.greenF()) + 0.0722 * toLinear(c.blueF());
}

} // namespace

Lch toLch(const QColor& color) {
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / Xn), fy = labF(y / Yn), fz = labF(z / Zn);
    const double l = 116 * fy - 16, a = 500 * (fx - fy), bb = 200 * (fy - fz);
    double h = std::atan2(bb, a) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180, so -30 becomes 330.
    if (h < 0)
        h += 360;
    return {l, std::hypot(a, bb), h};
}

QColor fromLch(double l, double c, double h) {
    l = std::clamp(l, 0.0, 100.0);
    Rgb rgb = lchToRgb(l, c, h);
    if (!rgb.inGamut()) {
        // lo always holds a chroma that fits, starting at grey; hi holds one that does not. 24
        // halvings shrink a span of 100 to about 0.000006, and the result is taken from lo.
        double lo = 0, hi = c;
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2;
            (lchToRgb(l, mid, h).inGamut() ? lo : hi) = mid;
        }
        rgb = lchToRgb(l, lo, h);
    }
    return QColor::fromRgbF(float(std::clamp(rgb.r, 0.0, 1.0)), float(std::clamp(rgb.g, 0.0, 1.0)),
                            float(std::clamp(rgb.b, 0.0, 1.0)));
}

TonalPalette TonalPalette::fromColor(const QColor& color) {
    const Lch lch = toLch(color);
    // The constructor takes hue first, while Lch and fromLch put chroma before hue; both are
    // doubles, so a swap would still compile.
    return {lch.h, lch.c};
}

QColor TonalPalette::tone(double t) const { return fromLch(t, _chroma, _hue); }

QColor mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](float x, float y) { return x + float(t) * (y - x); };
    QColor out = QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()));
    out.setAlphaF(a.alphaF());
    return out;
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // White against black gives 1.05 / 0.05 = 21; max and min make the argument order irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace kit

namespace kit {

QColor readableTone(const QColor& color, std::initializer_list<QColor> backgrounds, double ratio) {
    auto reads = [&](const QColor& c) {
        for (const QColor& bg : backgrounds)
            if (contrastRatio(c, bg) < ratio)
                return false;
        return true;
    };
    if (reads(color))
        return color;
    const Lch lch = toLch(color);
    for (double step = 1; step <= 100; step += 1) {
        // The darker tone is tried first and so wins a tie: from 50 the order is 49, 51, 48, 52.
        for (double tone : {lch.l - step, lch.l + step}) {
            if (tone < 0 || tone > 100)
                continue;
            const QColor c = fromLch(tone, lch.c, lch.h);
            if (reads(c))
                return c;
        }
    }
    return reads(QColor(Qt::black)) ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace kit
