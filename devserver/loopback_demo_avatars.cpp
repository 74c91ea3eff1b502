// Small real pictures for the demo world's avatars: PNG files drawn here, so
// the server needs no image library. Each is a landscape in its own colours:
// a sky gradient, a sun and two hills.
#include "devserver/loopback_demo.h"

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <cmath>

namespace testsupport {

namespace {

// Channels run 0 to 255 and are kept as int, so that mix can work with the negative differences of
// a gradient that gets darker. They become bytes when a pixel is appended.
struct Rgb {
    int r, g, b;
};

// kPalettes fills these by position, so a change of order here recolours the pictures without a
// compile error.
struct Palette {
    Rgb skyTop, skyBottom, sun, far, near;
};

constexpr std::array kPalettes = {
    Palette{{255, 140, 90}, {255, 214, 150}, {255, 250, 225}, {120, 80, 130}, {60, 40, 80}},
    Palette{{40, 110, 200}, {150, 210, 250}, {255, 240, 160}, {70, 150, 110}, {30, 95, 70}},
    Palette{{20, 30, 70}, {90, 70, 150}, {235, 235, 255}, {60, 50, 100}, {25, 20, 45}},
    Palette{{90, 190, 170}, {220, 245, 210}, {255, 255, 255}, {200, 140, 70}, {140, 90, 40}},
};

// The checksum PNG asks for after each chunk: the reflected CRC-32, starting from all ones and
// inverted at the end. The table is built on the first call and kept for later ones.
quint32 crc32(const QByteArray& bytes) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : bytes)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray be32(quint32 v) {
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return out;
}

// The length counts the data alone, while the checksum covers the type and the data. IEND has no
// data: its length is 0 and its checksum is that of the four type letters. The type must have at
// least four characters, as exactly four are read.
QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

int mix(int a, int b, double t) { return int(std::lround(a + (b - a) * t)); }

} // namespace

// Paints each pixel from back to front: sky, sun, far hill, near hill, the last match winning.
// Variants beyond the palettes reuse their colours, but the hills still shift, because the variant
// is also the phase of their waves. The side must be at least 2, since the gradient divides by
// side - 1.
QByteArray demoAvatarPng(int variant, int side) {
    const Palette& p = kPalettes[size_t(variant) % kPalettes.size()];
    QByteArray raw;
    raw.reserve((side * 3 + 1) * side);
    const double sunX = side * 0.68, sunY = side * 0.36, sunR = side * 0.14;
    for (int y = 0; y < side; ++y) {
        raw.append(char(0)); // no filter
        for (int x = 0; x < side; ++x) {
            const double t = double(y) / (side - 1);
            Rgb c{mix(p.skyTop.r, p.skyBottom.r, t), mix(p.skyTop.g, p.skyBottom.g, t),
                  mix(p.skyTop.b, p.skyBottom.b, t)};
            if (std::hypot(x - sunX, y - sunY) <= sunR)
                c = p.sun;
            // y grows downwards. The far ridge stays between 0.54 and 0.70 of the side and the
            // near one between 0.72 and 0.84, so a strip of the far hill shows everywhere. The sun
            // ends at 0.36 + 0.14 = 0.50, above both.
            const double farTop = side * (0.62 + 0.08 * std::sin(x * 6.283 / side * 1.3 + variant));
            const double nearTop = side * (0.78 + 0.06 * std::cos(x * 6.283 / side * 0.9 + variant * 2));
            if (y >= farTop)
                c = p.far;
            if (y >= nearTop)
                c = p.near;
            raw.append(char(c.r)).append(char(c.g)).append(char(c.b));
        }
    }
    return demoPng(side, raw, false);
}

// The rows are taken as they come: their size must be (side × channels + 1) × side, with 3
// channels, or 4 when alpha is set. Nothing here checks it.
QByteArray demoPng(int side, const QByteArray& rows, bool alpha) {
    QByteArray header = be32(quint32(side)) + be32(quint32(side));
    // 8 bits a channel, RGB or RGBA
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
    // Those four bytes are Qt's own; IDAT must begin with the zlib stream itself.
    const QByteArray zlib = qCompress(rows, 9).mid(4); // qCompress puts the length in front
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

} // namespace testsupport
