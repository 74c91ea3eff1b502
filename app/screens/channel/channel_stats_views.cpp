/*
 * Draws daily growth as pairs of bars, one for those who joined and one for posts. Setting data
 * stores it and asks for a repaint only if something differs; painting then computes the
 * rectangles anew from the current size, so a resize needs no extra step. The computation and the
 * painting share one rule: even positions are joined bars, odd ones posts.
 */
#include "screens/channel/channel_stats_views.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zuno {

namespace {
// Reactions and comments are compared too, though no bar shows them, so a change in them alone
// also repaints.
bool sameDay(const v1::DailyGrowth& a, const v1::DailyGrowth& b) {
    return a.day() == b.day() && a.joined() == b.joined() && a.posts() == b.posts() && a.reactions() == b.reactions()
           && a.comments() == b.comments();
}
} // namespace

GrowthChart::GrowthChart(std::vector<v1::DailyGrowth> series, QColor first, QColor second, QWidget* parent)
    : QWidget(parent), _series(std::move(series)), _first(first), _second(second) {
    setObjectName(QStringLiteral("channelGrowthChart"));
    setFixedHeight(88);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GrowthChart::setData(std::vector<v1::DailyGrowth> series, QColor first, QColor second) {
    // This must come before the move below, which replaces the old series. The size test goes
    // first because std::equal here reads as many old entries as there are new ones.
    const bool same = series.size() == _series.size() && std::equal(series.begin(), series.end(), _series.begin(), sameDay)
                      && first == _first && second == _second;
    _series = std::move(series);
    _first = first;
    _second = second;
    if (!same)
        update();
}

QList<QRectF> GrowthChart::bars(const std::vector<v1::DailyGrowth>& series, qreal width, qreal height) {
    QList<QRectF> out;
    if (series.empty())
        return out;
    // Each kind has its own scale, so the tallest bar of both can fill the height. Starting at 1
    // avoids a division by zero when all counts are zero.
    qint64 maxJoined = 1;
    qint64 maxPosts = 1;
    for (const v1::DailyGrowth& d : series) {
        maxJoined = std::max<qint64>(maxJoined, d.joined());
        maxPosts = std::max<qint64>(maxPosts, d.posts());
    }
    const qreal slot = width / qreal(series.size());
    // With 14 days in 280 pixels a slot is 20 and a bar 6.4 wide; the first day's centre is 10, so
    // its bars span 2.6 to 9 and 11 to 17.4.
    const qreal bar = std::max<qreal>(2, 0.32 * slot);
    for (size_t i = 0; i < series.size(); ++i) {
        const qreal x = (qreal(i) + 0.5) * slot;
        // A negative count from the server draws nothing rather than a bar below the base.
        const qreal joined = std::max<qint64>(0, series[i].joined()) * height / qreal(maxJoined);
        const qreal posts = std::max<qint64>(0, series[i].posts()) * height / qreal(maxPosts);
        out << QRectF(x - bar - 1, height - joined, bar, joined) << QRectF(x + 1, height - posts, bar, posts);
    }
    return out;
}

void GrowthChart::paintEvent(QPaintEvent*) {
    ++_paints;
    if (_series.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QList<QRectF> rects = bars(_series, width(), height());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // Empty bars stay in the list and are skipped only here, since removing them earlier would
        // shift the positions that choose the colour.
        if (rects[i].height() <= 0)
            continue;
        p.setBrush(i % 2 == 0 ? _first : _second);
        p.drawRoundedRect(rects[i], 2, 2);
    }
}

} // namespace zuno
