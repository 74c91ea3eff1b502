// Bounded GIF decoding: frame sizes, delays and the pixel budget.
#include "media/gif_decode.h"

#include "support/gif_writer.h"

#include <gtest/gtest.h>

namespace {

using testsupport::GifFrameSpec;
using testsupport::writeGif;

// Delays are in hundredths of a second, as GIF stores them. The second value differs from frame to
// frame: 1, 8, 15 and so on.
std::vector<GifFrameSpec> frames(int n, int delayCs = 10) {
    std::vector<GifFrameSpec> out;
    for (int i = 0; i < n; ++i)
        out.push_back({delayCs, i * 7 + 1});
    return out;
}

// A stated 0 becomes the default of 100 ms, while 1 stays 10 ms and 500 stays 5000 ms: short and
// long delays aren't clamped.
TEST(GifDecode, DelaysAsStatedElseTheDefault) {
    const auto gif = zuno::decodeGifBounded(writeGif(20, 10, {{0, 1}, {1, 2}, {500, 3}, {7, 4}}));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->delaysMs, (std::vector<int>{100, 10, 5000, 70}));
    ASSERT_EQ(gif->frames.size(), 4u);
    EXPECT_EQ(gif->frames[0].size(), QSize(20, 10));
    EXPECT_NE(gif->frames[0].pixel(3, 3), gif->frames[1].pixel(3, 3));
}

// The budget counts pixels after scaling and is checked before a frame, so the last one may
// overshoot. At 480 × 480, six frames make 1,382,400 and a seventh still enters.
TEST(GifDecode, FramesScaleAndTheBudgetStopsDecoding) {
    struct Row {
        int w, h, made;
        QSize frame;
        size_t kept;
    } rows[] = {
        {480, 480, 9, {480, 480}, 7},   // 7 × 230,400 crosses 1,500,000
        {1000, 500, 16, {480, 240}, 14}, // after 13 frames 2,400 pixels remain: a fourteenth enters
        {100, 100, 3, {100, 100}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        const auto gif = zuno::decodeGifBounded(writeGif(row.w, row.h, frames(row.made)));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->frames.size(), row.kept);
        EXPECT_EQ(gif->delaysMs.size(), row.kept);
        EXPECT_EQ(gif->frames.back().size(), row.frame);
    }
}

TEST(GifDecode, WhatIsNoGif) {
    EXPECT_FALSE(zuno::decodeGifBounded(QByteArray()));
    EXPECT_FALSE(zuno::decodeGifBounded("GIF89a broken"));
    // A header claiming a 65535 × 65535 canvas is refused before any frame.
    QByteArray giant = writeGif(4, 4, frames(1));
    // Bytes 6 to 9 of a GIF hold the canvas width and height, two bytes each.
    giant[6] = giant[7] = giant[8] = giant[9] = char(0xFF);
    EXPECT_FALSE(zuno::decodeGifBounded(giant));
}

} // namespace
