#pragma once
// The baseline for text benchmarks: a plain QTextLayout of the whole text,
// wrapped at a width and painted, with nothing of ours on top.
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

namespace bench {

inline void plainTextLayout(const QString& text, const QFont& font, qreal width, QTextOption::WrapMode wrap, QPainter& p) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&p, QPointF(4, 4));
    benchmark::DoNotOptimize(y);
}

} // namespace bench
