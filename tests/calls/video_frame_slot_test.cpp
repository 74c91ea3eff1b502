#include "calls/video_frame_slot.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace zuno::rtc {
namespace {

QImage frameOfColour(QRgb colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A view that falls behind sees the newest frame once, and the frames it had
// no time for are counted as dropped rather than queued.
TEST(VideoFrameSlotTest, AViewBehindGetsTheNewestFrameOnceAndOneNotification) {
    VideoFrameSlot slot;
    int notified = 0;
    QObject::connect(&slot, &VideoFrameSlot::frameReady, [&] { ++notified; });

    std::unique_ptr<QThread> producer(QThread::create([&] {
        for (QRgb c : {0xff0000u, 0x00ff00u, 0x0000ffu})
            slot.put(frameOfColour(c));
    }));
    producer->start();
    producer->wait();
    QCoreApplication::processEvents();

    EXPECT_EQ(notified, 1);
    EXPECT_EQ(slot.framesPut(), 3u);
    EXPECT_EQ(slot.framesDropped(), 2u);
    const QImage newest = slot.take();
    ASSERT_FALSE(newest.isNull());
    EXPECT_EQ(newest.pixel(0, 0) & 0xffffff, 0x0000ffu);
    EXPECT_TRUE(slot.take().isNull());
    EXPECT_FALSE(slot.latest().isNull());

    slot.put(frameOfColour(0xffffffu));
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 2);
}

} // namespace
} // namespace zuno::rtc
