/*
 * Decodes a GIF from memory into scaled frames and their display times. decodeGifBounded() lets
 * QImageReader produce the pictures, while statedDelays() walks the raw blocks on its own to learn
 * the delays; the two are matched by frame index. Missing or zero delays are replaced, so a block
 * structure that statedDelays() rejects costs the stated timing, not the pictures.
 */
#include "media/gif_decode.h"

#include "media/thumbnail.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace zuno {

namespace {

// The delays the GIF states, in hundredths of a second, one per image, read
// from the graphic control blocks (the image decoder rounds short ones up).
// Empty when the block structure is broken.
std::vector<int> statedDelays(const QByteArray& b) {
    std::vector<int> out;
    // Reading past the end yields -1 instead of touching memory, which skipSubBlocks() takes as
    // truncated data.
    const auto byte = [&b](qsizetype at) { return at < b.size() ? int(quint8(b[at])) : -1; };
    if (b.size() < 13 || !b.startsWith("GIF"))
        return {};
    qsizetype at = 13;
    // The low three bits give the colour table's size: 7 means 256 entries of three bytes, so 768
    // bytes are skipped.
    if (byte(10) & 0x80)
        at += 3 * (qsizetype(1) << ((byte(10) & 7) + 1));
    const auto skipSubBlocks = [&](qsizetype& pos) {
        while (true) {
            const int n = byte(pos);
            if (n < 0)
                return false;
            pos += 1 + n;
            if (n == 0)
                return true;
        }
    };
    int pending = 0;
    while (at < b.size()) {
        const int kind = byte(at);
        if (kind == 0x3B)
            return out;
        if (kind == 0x21) {
            if (byte(at + 1) == 0xF9 && byte(at + 2) >= 4)
                pending = byte(at + 4) | (byte(at + 5) << 8);
            at += 2;
            if (!skipSubBlocks(at))
                return {};
        } else if (kind == 0x2C) {
            const int flags = byte(at + 9);
            if (flags < 0)
                return {};
            at += 10;
            if (flags & 0x80)
                at += 3 * (qsizetype(1) << ((flags & 7) + 1));
            at += 1; // the LZW code size
            if (!skipSubBlocks(at))
                return {};
            out.push_back(pending);
            // A control block applies to the next image alone; without this reset an image lacking
            // one would inherit the previous delay.
            pending = 0;
        } else {
            return {};
        }
    }
    return out;
}

} // namespace

std::optional<GifFrames> decodeGifBounded(const QByteArray& bytes) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    if (!prepareBoundedReader(reader))
        return std::nullopt;
    const std::vector<int> stated = statedDelays(bytes);
    GifFrames out;
    qint64 budget = kGifPixelBudget;
    // Square frames of 480 take 230400 pixels each: six leave 117600, so a seventh is kept and
    // takes the budget below zero.
    while (budget >= 1) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        const int longer = std::max(frame.width(), frame.height());
        if (longer > kGifMaxSide)
            frame = frame.scaled(scaledSide(frame.width(), longer, kGifMaxSide),
                                 scaledSide(frame.height(), longer, kGifMaxSide), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        const size_t n = out.frames.size();
        // A stated 5 becomes 50 ms. When the list is empty or too short, the reader's own delay is
        // used; zero from either becomes 100 ms.
        const int delay = n < stated.size() ? stated[n] * 10 : reader.nextImageDelay();
        out.delaysMs.push_back(delay > 0 ? delay : kGifDefaultDelayMs);
        budget -= qint64(frame.width()) * frame.height();
        out.frames.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (!reader.canRead())
            break;
    }
    if (out.frames.empty())
        return std::nullopt;
    return out;
}

} // namespace zuno
