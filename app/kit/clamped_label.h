#pragma once

#include <QLabel>

class QTextLayout;

namespace kit {

// A wrapping plain-text label that shows at most `maxLines` lines and ends the
// last one with "…" when the text is longer. 0 lines: no limit.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClampedLabel(QWidget* parent = nullptr);
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    void setMaxLines(int lines);
    int maxLines() const { return _maxLines; }
    // Whether the text needed more lines than it may show at the current width.
    bool isClamped() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Layout {
        int lines = 0;
        int height = 0;
        bool clamped = false;
    };
    Layout _measure(int width) const;
    void _prepare(QTextLayout& layout) const;
    QString _layoutText() const;
    int _maxLines = 0;
};

} // namespace kit
