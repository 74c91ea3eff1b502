/*
 * Draws the download bar and turns byte counts into the share it shows. The callback from
 * updateProgressInto stores updateFraction's result in its owner's field and calls the owner's
 * refresh; a refresh that calls showUpdateProgress then carries the share to the text and to
 * setFraction. With no share the child sweep shows and paintEvent draws nothing.
 */
#include "ui/self_update/update_progress_bar.h"

#include "kit/linear_progress.h"
#include "kit/theme.h"

#include "l10n/texts_shell.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace zuno {

UpdateProgressBar::UpdateProgressBar(int thickness, QWidget* parent)
    : QWidget(parent), _thickness(thickness), _sweep(new kit::LinearProgress(thickness, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_sweep);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(thickness);
}

void UpdateProgressBar::setFraction(std::optional<qreal> fraction) {
    // More bytes than announced, say 120 of 100, give 1.2, which is held at 1 so the fill stays
    // inside the track.
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    _fraction = fraction;
    _sweep->setVisible(!_fraction);
    update();
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    if (!_fraction)
        return;
    const kit::Theme& theme = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal radius = _thickness / 2.0;
    QColor track = theme.color(kit::ColorRole::primary);
    track.setAlphaF(0.18f);
    p.setBrush(track);
    p.drawRoundedRect(rect(), radius, radius);
    p.setBrush(theme.color(kit::ColorRole::primary));
    p.drawRoundedRect(QRectF(0, 0, width() * *_fraction, height()), radius, radius);
}

// A share of 0.456 is 45.6 and gives 46.
int updatePercent(qreal fraction) { return int(std::lround(fraction * 100)); }

std::optional<qreal> updateFraction(qint64 received, std::optional<qint64> total) {
    // A total of 0 would divide by zero, so it counts as not known.
    if (!total || *total <= 0)
        return std::nullopt;
    return qreal(received) / qreal(*total);
}

void showUpdateProgress(QLabel* line, UpdateProgressBar* bar, bool busy, std::optional<qreal> fraction) {
    line->setVisible(busy);
    bar->setVisible(busy);
    if (!busy)
        return;
    line->setText(fraction ? L::updateDownloading(updatePercent(*fraction)) : L::updateDownloadingUnknown());
    bar->setFraction(fraction);
}

UpdateProgress updateProgressInto(QObject* owner, std::optional<qreal>* fraction, std::function<void()> refresh) {
    // The fraction pointer aims into the owner, so the QPointer is checked before the write; a
    // late call then does nothing.
    return [alive = QPointer<QObject>(owner), fraction, refresh = std::move(refresh)](
               qint64 received, std::optional<qint64> total) {
        if (!alive)
            return;
        *fraction = updateFraction(received, total);
        refresh();
    };
}

} // namespace zuno
