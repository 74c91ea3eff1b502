/*
 * Follows one transfer and repaints the overlay as it moves on. The change signal and two
 * single-shot timers all lead into the same refresh, which reads the state again and asks the
 * gate. One timer is there because a held-back transfer can become due by time alone, the other
 * turns the ring.
 */
#include "ui/media/transfer_overlay_view.h"

#include "kit/theme.h"
#include "media/media_transfers.h"

#include <QPainter>

namespace zuno {

namespace {

constexpr qint64 kSpinTurnMs = 1000;
constexpr qint64 kSpinFrameMs = 50;

} // namespace

TransferOverlayView::TransferOverlayView(QString transferKey, OverlayStyle style, QWidget* parent)
    : QWidget(parent), _key(std::move(transferKey)), _style(style) {
    setObjectName(QStringLiteral("transferOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&MediaTransfers::I(), &MediaTransfers::changed, this, &TransferOverlayView::_refresh);
    _refresh();
}

void TransferOverlayView::_refresh() {
    const MediaTransfers& transfers = MediaTransfers::I();
    _progress = transfers.stateOf(_key);
    // A fresh gate, so a later transfer under the same key has to earn its showing again.
    if (!_progress) {
        _gate = {};
        update();
        return;
    }
    const auto eta = transfers.etaOf(_key);
    const bool shown = _gate.resolveShown(_progress, eta, core::Clock::I().now());
    if (_gate.holding() && !_recheck)
        _recheck = core::Clock::I().singleShot(TransferOverlayGate::kRecheckMs, [this] {
            auto done = std::move(_recheck); // forgotten once it has fired
            _refresh();
        });
    // A ring without a fraction turns: one frame, then the next refresh decides again.
    if (shown && (_progress->done < 1 || !_progress->fraction()) && !_spin) {
        if (_spinStartMs == 0)
            _spinStartMs = core::Clock::I().monotonicMs();
        _spin = core::Clock::I().singleShot(kSpinFrameMs, [this] {
            // The local keeps the handle until the callback ends, while the emptied member lets
            // the refresh arm the next frame.
            auto done = std::move(_spin);
            _refresh();
        });
    }
    update();
}

void TransferOverlayView::paintEvent(QPaintEvent*) {
    if (!showing())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    OverlayStyle style = _style;
    // The phase is the part of the current turn: 1,250 ms after the start gives 0.25. At one frame
    // every 50 ms a turn takes 20 steps.
    style.spinPhase = double((core::Clock::I().monotonicMs() - _spinStartMs) % kSpinTurnMs) / kSpinTurnMs;
    paintTransferOverlay(p, QRectF(rect()), *_progress, MediaTransfers::I().etaOf(_key), style, kit::theme());
}

} // namespace zuno
