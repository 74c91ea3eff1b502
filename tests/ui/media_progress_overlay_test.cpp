// When transfer progress shows, what its captions say, and the upload status line.
#include "ui/media/media_progress_overlay.h"

#include "kit/theme.h"
#include "support/scoped_locale.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using zuno::TransferOverlayGate;
using zuno::TransferPhase;
using zuno::TransferProgress;

// The fixed start of all transfers; the tests move time on by adding to it, so no real clock is
// involved.
const QDateTime kStart(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// A transfer with the default phase that started and was last updated at kStart. A total of 0
// stands for a size not known yet.
TransferProgress running(qint64 done, qint64 total) {
    TransferProgress p;
    p.done = done;
    p.total = total;
    p.started = kStart;
    p.updated = kStart;
    return p;
}

TEST(TransferOverlayGate, WhenATransferIsWorthShowing) {
    // The rows come in pairs around each limit: 4999 and 5000 ms for a small transfer without
    // bytes, 299 and 300 ms for a large one, 9999 and 10000 ms for bytes without an eta. A large
    // transfer shows with its very first byte.
    struct Row {
        const char* name;
        TransferProgress progress;
        std::optional<std::chrono::milliseconds> eta;
        qint64 elapsedMs;
        bool shown;
    } rows[] = {
        {"small and quick", running(100'000, 200'000), 500ms, 400, false},
        {"small with a long eta", running(100'000, 500'000), 3s, 400, true},
        {"small stalled before its first byte", running(0, 500'000), std::nullopt, 4999, false},
        {"... shown after 5 s", running(0, 500'000), std::nullopt, 5000, true},
        {"large connecting", running(0, 5 * 1048576), std::nullopt, 299, false},
        {"large connecting after 300 ms", running(0, 5 * 1048576), std::nullopt, 300, true},
        {"large with bytes at once", running(1, 5 * 1048576), std::nullopt, 10, true},
        {"no total yet counts as small", running(4096, 0), 1s, 1000, false},
        {"bytes but no eta for 10 s", running(4096, 0), std::nullopt, 10000, true},
        {"bytes but no eta before 10 s", running(4096, 0), std::nullopt, 9999, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The gate remembers that it has shown, so each row needs a new one; a shared gate would
        // stay shown after the second row.
        TransferOverlayGate gate;
        EXPECT_EQ(gate.resolveShown(row.progress, row.eta, kStart.addMSecs(row.elapsedMs)), row.shown);
        EXPECT_EQ(gate.holding(), !row.shown);
    }
}

TEST(TransferOverlayGate, LatchesUntilTheTransferEnds) {
    TransferOverlayGate gate;
    // Six seconds without a byte is past the limit of 5 s for a small transfer, which puts the
    // gate into its shown state.
    ASSERT_TRUE(gate.resolveShown(running(0, 500'000), std::nullopt, kStart.addSecs(6)));
    // Quick bytes afterwards would be held back; a shown overlay stays.
    EXPECT_TRUE(gate.resolveShown(running(400'000, 500'000), 100ms, kStart.addSecs(7)));
    // A failed transfer ends the shown state, and the call without any progress after it does not
    // bring the state back.
    TransferProgress failed = running(400'000, 500'000);
    failed.phase = TransferPhase::failed;
    EXPECT_FALSE(gate.resolveShown(failed, std::nullopt, kStart.addSecs(8)));
    EXPECT_FALSE(gate.shown());
    EXPECT_FALSE(gate.resolveShown(std::nullopt, std::nullopt, kStart.addSecs(9)));
}

TEST(TransferTexts, CaptionsAndUploadStatus) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    EXPECT_EQ(zuno::transferCaption(running(0, 100), std::nullopt), "connecting…");
    // Without a total the caption leaves out the "of" part. Units are steps of 1024, so 1536 bytes
    // is 1.50 KB.
    EXPECT_EQ(zuno::transferCaption(running(1536, 0), std::nullopt), "1.50 KB");
    EXPECT_EQ(zuno::transferCaption(running(1536, 10485760), 42s), "1.50 KB of 10.0 MB · ~42 s left");

    // 99.9 % is rounded down to 99, so the line does not claim 100 % before the last byte.
    TransferProgress almost = running(999, 1000);
    EXPECT_EQ(zuno::pendingUploadText(almost, true, false), "Uploading · 99%");
    EXPECT_EQ(zuno::pendingUploadText(running(5, 0), true, false), "Sending…");
    // The second argument set to false, and the third set to true, each override the percentage
    // even though the progress is the same.
    EXPECT_EQ(zuno::pendingUploadText(almost, false, false), "Waiting for connection");
    EXPECT_EQ(zuno::pendingUploadText(almost, true, true), "Not sent");
    // A finished upload goes back to "Sending…" in place of 100 %, while a failed one reads like a
    // transfer with no progress, "Queued".
    TransferProgress done = almost;
    done.phase = TransferPhase::done;
    EXPECT_EQ(zuno::pendingUploadText(done, true, false), "Sending…");
    TransferProgress failed = almost;
    failed.phase = TransferPhase::failed;
    EXPECT_EQ(zuno::pendingUploadText(failed, true, false), "Queued");
    EXPECT_EQ(zuno::pendingUploadText(std::nullopt, true, false), "Queued");
}

} // namespace

namespace {

// The strip over a document tile hides what it covers: the name under it never
// shows through beside the caption.
TEST(TransferOverlayPaint, TheCompactStripLeavesNothingOfTheTileShowingThrough) {
    const kit::Theme& theme = kit::theme();
    QImage tile(240, 56, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read below.
        QPainter p(&tile);
        p.fillRect(QRect(120, 0, 120, 56), Qt::white); // where the name would stand, past the caption
        zuno::OverlayStyle style;
        style.onMedia = false;
        style.compact = true;
        zuno::paintTransferOverlay(p, QRectF(tile.rect()), running(0, 3'145'728), std::nullopt, style, theme);
    }
    // Inside the rounded strip, away from its corners: one colour over black and over white alike.
    EXPECT_EQ(tile.pixel(110, 4), tile.pixel(230, 4));
    EXPECT_EQ(tile.pixel(110, 52), tile.pixel(230, 52));
}

} // namespace
