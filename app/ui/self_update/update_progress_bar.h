#pragma once

#include "session/self_update/update_download.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace kit {
class LinearProgress;
}

namespace zuno {

// The download bar of the update dialog and card: the share received, or the
// kit's sweeping bar while the total is not known.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressBar(int thickness, QWidget* parent = nullptr);

    void setFraction(std::optional<qreal> fraction); // 0 … 1; none: not known
    std::optional<qreal> fraction() const { return _fraction; }
    bool indeterminate() const { return !_fraction; }

    QSize sizeHint() const override { return {120, _thickness}; }
    QSize minimumSizeHint() const override { return {0, _thickness}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _thickness;
    std::optional<qreal> _fraction;
    kit::LinearProgress* _sweep;
};

// progress × 100, rounded.
int updatePercent(qreal fraction);
// received ÷ total when the total is known and above 0, else none.
std::optional<qreal> updateFraction(qint64 received, std::optional<qint64> total);

// Shows the download line and bar while `busy`: the percentage received, or
// that the size is not known yet.
void showUpdateProgress(QLabel* line, UpdateProgressBar* bar, bool busy, std::optional<qreal> fraction);
// The installer's progress callback for `owner`: keeps the share received in
// `fraction` (a member of `owner`) and calls `refresh`, as long as `owner` lives.
UpdateProgress updateProgressInto(QObject* owner, std::optional<qreal>* fraction, std::function<void()> refresh);

} // namespace zuno
