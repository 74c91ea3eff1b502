// The upload body that several slices may wait in at once.
#include "media/media_http_io.h"

#include <gtest/gtest.h>

namespace {

using zuno::mediahttp::SliceFeed;

QByteArray readSome(SliceFeed& feed, qint64 max) {
    QByteArray out(max, Qt::Uninitialized);
    const qint64 n = feed.read(out.data(), max);
    out.resize(qMax<qint64>(n, 0));
    return out;
}

TEST(SliceFeed, ReadsRunAcrossWaitingSlicesInOrderAndCountWhatWasTaken) {
    SliceFeed feed;
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly | QIODevice::Unbuffered)); // what readData hands out, unchanged
    int wholeSlices = 0;
    feed.onDrained = [&] { ++wholeSlices; };
    EXPECT_TRUE(feed.drained());
    EXPECT_EQ(readSome(feed, 8), QByteArray()); // nothing yet, and not the end either
    EXPECT_FALSE(feed.atEnd());

    feed.push("abc");
    feed.push(QByteArray()); // nothing to send: ignored
    feed.push("defgh");
    EXPECT_EQ(feed.queued(), 8);
    EXPECT_EQ(feed.bytesAvailable(), 8);

    EXPECT_EQ(readSome(feed, 2), "ab");
    EXPECT_EQ(wholeSlices, 0); // a slice half taken is not drained
    EXPECT_EQ(readSome(feed, 4), "cdef"); // across the two slices
    EXPECT_EQ(wholeSlices, 1);
    EXPECT_EQ(feed.queued(), 2);
    EXPECT_EQ(feed.taken(), 6);
    EXPECT_FALSE(feed.drained());

    feed.push("ij");
    EXPECT_EQ(readSome(feed, 100), "ghij");
    EXPECT_EQ(wholeSlices, 2); // told once per read that ended slices
    EXPECT_TRUE(feed.drained());
    EXPECT_EQ(feed.taken(), 10);

    feed.end();
    EXPECT_TRUE(feed.atEnd());
    char rest[4];
    EXPECT_EQ(feed.read(rest, sizeof rest), -1);
}

} // namespace
