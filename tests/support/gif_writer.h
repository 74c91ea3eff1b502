#pragma once

// Writes animated GIFs for tests: each frame one flat palette colour, each
// with its own delay in hundredths of a second. The LZW stream uses literal
// codes only (a clear code every 250), which every decoder reads.
#include <QByteArray>

#include <vector>

namespace testsupport {

struct GifFrameSpec {
    int delayCs = 10;
    int colorIndex = 0;
};

inline QByteArray writeGif(int width, int height, const std::vector<GifFrameSpec>& frames) {
    QByteArray out("GIF89a");
    const auto u16 = [&out](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    u16(width);
    u16(height);
    out += char(0xF7); // global colour table of 256 entries
    out += char(0);
    out += char(0);
    for (int i = 0; i < 256; ++i) {
        out += char((i * 37) & 0xFF);
        out += char((i * 91) & 0xFF);
        out += char((i * 53) & 0xFF);
    }
    out += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrameSpec& f : frames) {
        out += QByteArray("\x21\xF9\x04\x04", 4);
        u16(f.delayCs);
        out += char(0);
        out += char(0);
        out += char(0x2C);
        u16(0);
        u16(0);
        u16(width);
        u16(height);
        out += char(0);
        out += char(8); // minimum code size
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        const auto code = [&](int c) {
            acc |= quint32(c) << bits;
            bits += 9;
            while (bits >= 8) {
                data += char(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        };
        const qint64 pixels = qint64(width) * height;
        for (qint64 i = 0; i < pixels; ++i) {
            if (i % 250 == 0)
                code(256);
            code(f.colorIndex & 0xFF);
        }
        code(257);
        if (bits > 0)
            data += char(acc & 0xFF);
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - at);
            out += char(n);
            out += data.mid(at, n);
        }
        out += char(0);
    }
    out += char(0x3B);
    return out;
}

} // namespace testsupport
