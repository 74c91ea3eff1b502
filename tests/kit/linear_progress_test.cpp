// The thin progress bar: it ticks on the app clock only while it can be seen,
// and its segment is in view from the first frame.
#include "kit/linear_progress.h"

#include "kit/theme.h"

#include "support/scoped_env.h"

#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

int primaryColumns(QWidget& w) {
    const QImage image = w.grab().toImage();
    const QColor primary = kit::theme().color(kit::ColorRole::primary);
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, image.height() / 2) == primary;
    return count;
}

TEST(LinearProgress, TicksOnlyWhileShownAndSweepsOnTheClock) {
    testsupport::ScopedManualClock clock;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new kit::LinearProgress(2, &window);
    column->addWidget(bar);
    window.resize(400, 40);
    EXPECT_FALSE(bar->running());
    window.show();
    EXPECT_TRUE(bar->running());
    EXPECT_EQ(bar->height(), 2);

    const QImage first = bar->grab().toImage();
    EXPECT_GT(primaryColumns(*bar), 0) << "visible at once";
    clock->advance(300);
    EXPECT_NE(bar->grab().toImage(), first) << "the segment moved";

    window.hide();
    EXPECT_FALSE(bar->running()) << "no ticks for a bar nobody sees";
    window.show();
    bar->hide();
    EXPECT_FALSE(bar->running());
}

} // namespace
