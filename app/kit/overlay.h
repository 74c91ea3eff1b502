#pragma once

#include "core/completer.h"
#include "kit/focus_return.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <any>

class QPropertyAnimation;

namespace kit {

// A modal layer over one window: a dimming barrier and one panel, either rising
// from the bottom edge (sheets) or centred (dialogs). It completes once, with the
// value it is closed with, or empty when dismissed (barrier tap, Escape).
// The panel's content closes it through ModalOverlay::of(widget)->close(value).
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Placement { bottom, center };

    // Covers the window of `anchor`; shown at once. `animate` is read by the
    // caller when the overlay opens (the power saver may forbid it).
    ModalOverlay(QWidget* anchor, Placement placement, bool animate, const QString& objectName);
    ~ModalOverlay() override;

    static ModalOverlay* of(const QWidget* inside);

    // Takes ownership; the panel is laid out by the overlay.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return _panel; }
    void setMaxPanelWidth(int w);
    void setBarrierDismissible(bool on) { _barrierDismissible = on; }

    // The height a bottom panel may take: the window's height (no on-screen
    // keyboard or system bars on the desktop). Sheet bodies cap themselves from it.
    int availableHeight() const;

    QCoro::Task<std::any> result();
    bool isClosed() const { return _closed; }
    void close(std::any value);
    void dismiss() { close({}); }
    // Lays the panel out again after its content changed size.
    void relayout();

Q_SIGNALS:
    void availableHeightChanged(int height);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Tab and Backtab go round the panel's controls and never reach the page under it.
    bool focusNextPrevChild(bool next) override;

private:
    QRect _panelRect() const;
    void _animateIn();

    Placement _placement;
    bool _animate;
    bool _barrierDismissible = true;
    bool _closed = false;
    int _maxPanelWidth;
    qreal _barrierOpacity = 1.0;
    QPointer<QWidget> _window;
    FocusReturnPoint _previousFocus;
    QPointer<QWidget> _anchor; // takes the keyboard back when the previous holder is gone
    QWidget* _panel = nullptr;
    core::Completer<std::any> _done;
};

} // namespace kit
