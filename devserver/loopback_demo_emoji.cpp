// The demo world's custom emoji: round faces drawn here pixel by pixel (four
// by four samples a pixel for smooth edges), as PNG files with transparency.
#include "devserver/loopback_demo.h"

#include <QByteArray>

#include <array>
#include <cmath>

namespace testsupport {

namespace {

// Colours run 0 to 255 but alpha 0 to 1. The default is fully transparent, which sample returns
// outside the face and demoEmojiPng uses as an empty sum.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

enum class Eyes { dots, wink, hearts, closed, shades };
enum class Mouth { smile, grin, sad, round, flat };

struct Face {
    Rgba skin;
    Eyes eyes;
    Mouth mouth;
};

constexpr Rgba kInk{60, 40, 30, 1};
constexpr Rgba kRed{230, 50, 70, 1};
constexpr Rgba kWhite{255, 255, 255, 1};

// The size comes from the header's kDemoEmojiCount: a row too many does not compile, while a
// missing one would leave a face with transparent skin. Change both together.
const std::array<Face, kDemoEmojiCount> kFaces = {{
    {{255, 204, 77, 1}, Eyes::dots, Mouth::smile},
    {{255, 170, 60, 1}, Eyes::dots, Mouth::grin},
    {{255, 204, 77, 1}, Eyes::wink, Mouth::smile},
    {{255, 150, 170, 1}, Eyes::hearts, Mouth::smile},
    {{120, 170, 255, 1}, Eyes::dots, Mouth::sad},
    {{150, 220, 120, 1}, Eyes::dots, Mouth::round},
    {{190, 150, 255, 1}, Eyes::closed, Mouth::flat},
    {{100, 210, 200, 1}, Eyes::shades, Mouth::smile},
}};

double hypot2(double x, double y) { return std::sqrt(x * x + y * y); }

// A heart of size s centred at (cx, cy): two circles over a triangle.
bool inHeart(double x, double y, double cx, double cy, double s) {
    // Moves the point into the heart's own units, where y still grows downwards: the two circles
    // are the lobes at the top and the tip is at v = 1.
    const double u = (x - cx) / s, v = (y - cy) / s;
    if (hypot2(u + 0.5, v + 0.2) < 0.55 || hypot2(u - 0.5, v + 0.2) < 0.55)
        return true;
    // The triangle narrows as it goes down: at v = 0 it reaches 1 to each side, at v = 0.5 only
    // 0.5.
    return v >= -0.1 && v <= 1.0 && std::abs(u) <= 1.0 - v;
}

// The colour of the face at (x, y), both in 0 … 1.
Rgba sample(const Face& face, double x, double y) {
    // The face is a disc of radius 0.46 around the middle, which leaves a narrow transparent
    // margin in the picture.
    const double r = hypot2(x - 0.5, y - 0.5);
    if (r > 0.46)
        return {};
    // The outer ring, from 0.43 to 0.46, is the skin at 80 % brightness. Eyes and mouth then
    // overwrite this colour, so the later shape wins where two meet.
    Rgba c = r > 0.43 ? Rgba{face.skin.r * 0.8, face.skin.g * 0.8, face.skin.b * 0.8, 1} : face.skin;
    // Eyes.
    for (const double ex : {0.35, 0.65}) {
        const bool right = ex > 0.5;
        switch (face.eyes) {
        case Eyes::dots:
            if (hypot2(x - ex, y - 0.40) < 0.06)
                c = kInk;
            break;
        case Eyes::wink:
            // Only the eye at x = 0.65 winks, as a short flat line; the other stays a dot.
            if (right ? (std::abs(y - 0.41) < 0.02 && std::abs(x - ex) < 0.07) : hypot2(x - ex, y - 0.40) < 0.06)
                c = kInk;
            break;
        case Eyes::hearts:
            if (inHeart(x, y, ex, 0.38, 0.075))
                c = kRed;
            break;
        case Eyes::closed: {
            const double d = hypot2(x - ex, y - 0.36);
            // Keeps a thin band around a circle of radius 0.07 and cuts off what lies above y =
            // 0.38, which leaves the lower arc as a closed lid.
            if (std::abs(d - 0.07) < 0.018 && y > 0.38)
                c = kInk;
            break;
        }
        case Eyes::shades:
            if (std::abs(y - 0.40) < 0.07 && std::abs(x - ex) < 0.12)
                c = kInk;
            // The bar across both lenses does not depend on ex, so the second pass of the loop
            // paints the same points again.
            if (std::abs(y - 0.36) < 0.015 && std::abs(x - 0.5) < 0.38)
                c = kInk;
            break;
        }
    }
    // Mouth.
    switch (face.mouth) {
    case Mouth::smile: {
        const double d = hypot2(x - 0.5, y - 0.50);
        // The lower arc of a circle around the middle of the face, its lowest point near y = 0.74.
        // The sad mouth is the reverse: the upper arc of a circle centred low, at 0.88.
        if (std::abs(d - 0.24) < 0.03 && y > 0.60)
            c = kInk;
        break;
    }
    case Mouth::grin: {
        const double d = hypot2(x - 0.5, y - 0.58);
        if (d < 0.22 && y > 0.58)
            c = y < 0.64 ? kWhite : (d < 0.14 && y > 0.72 ? kRed : kInk);
        break;
    }
    case Mouth::sad: {
        const double d = hypot2(x - 0.5, y - 0.88);
        if (std::abs(d - 0.20) < 0.03 && y < 0.78)
            c = kInk;
        break;
    }
    case Mouth::round:
        if (hypot2(x - 0.5, y - 0.70) < 0.09)
            c = kInk;
        break;
    case Mouth::flat:
        if (std::abs(y - 0.70) < 0.025 && std::abs(x - 0.5) < 0.13)
            c = kInk;
        break;
    }
    return c;
}

} // namespace

// Takes 16 samples for each pixel and averages them into one RGBA value with straight alpha, as
// PNG stores it. Variants past the last face start again from the first.
QByteArray demoEmojiPng(int variant, int side) {
    const Face& face = kFaces[size_t(variant) % kFaces.size()];
    constexpr int n = 4; // samples a side
    QByteArray rows;
    rows.reserve((side * 4 + 1) * side);
    for (int py = 0; py < side; ++py) {
        rows.append(char(0)); // no filter
        for (int px = 0; px < side; ++px) {
            Rgba sum;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    // Samples sit in the middle of their cells, at 0.125, 0.375, 0.625 and 0.875
                    // of a pixel, and dividing by side maps them to sample's 0 … 1.
                    const Rgba c = sample(face, (px + (sx + 0.5) / n) / side, (py + (sy + 0.5) / n) / side);
                    // Weighting by alpha keeps transparent samples, whose colour is black, from
                    // darkening the edge. With 8 of 16 samples on skin of red 255, the sum is
                    // 2040; divided by the alpha sum 8 it is 255 again, and the pixel's alpha
                    // becomes 128.
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            const double a = sum.a / (n * n);
            // A pixel wholly outside the face has an alpha sum of 0, so it gets 0 instead of a
            // division by zero.
            const auto channel = [&](double v) { return char(sum.a > 0 ? int(std::lround(v / sum.a)) : 0); };
            rows.append(channel(sum.r)).append(channel(sum.g)).append(channel(sum.b));
            rows.append(char(int(std::lround(a * 255))));
        }
    }
    return demoPng(side, rows, true);
}

} // namespace testsupport
