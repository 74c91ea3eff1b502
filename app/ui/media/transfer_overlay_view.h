#pragma once

#include "core/clock.h"
#include "ui/media/media_progress_overlay.h"

#include <QWidget>

namespace zuno {

// The transfer running under one key, drawn over whatever lies beneath as the
// feed draws it: hidden until the transfer is worth showing, then its ring or
// strip until it ends. Lets every click through.
class TransferOverlayView : public QWidget {
    Q_OBJECT
public:
    TransferOverlayView(QString transferKey, OverlayStyle style, QWidget* parent = nullptr);

    const QString& transferKey() const { return _key; }
    // Whether the transfer shows now.
    bool showing() const { return _gate.shown() && _progress.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _refresh();

    QString _key;
    OverlayStyle _style;
    TransferOverlayGate _gate;
    std::optional<TransferProgress> _progress;
    core::TimerHandle _recheck;
    core::TimerHandle _spin;
    qint64 _spinStartMs = 0;
};

} // namespace zuno
