#pragma once

// Building blocks of the call screen: its dark colours, the video view, the
// round call button and the circle controls. They paint with the call's own
// dark scheme, whatever the app's brightness.

#include "core/clock.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;

namespace zuno {

namespace rtc {
class VideoFrameSlot;
}
class CallHandsetIcon;

// The call screen's scheme: dark, from the app's primary colour.
const kit::Theme& callTheme();
QColor callColor(kit::ColorRole role);
// The red of the buttons that end or decline a call (the scheme's error tone is
// too pale under a white glyph).
QColor callEndColor();
// A label in the call's colours (plain text).
QLabel* callLabel(const QString& text, kit::TextStyle style, kit::ColorRole role, QWidget* parent = nullptr);

// The newest frame of one video stream, fitted inside (or cropped to fill).
// Repaints when the stream has a new frame; never waits for one.
class CallVideoView : public QWidget {
    Q_OBJECT
    // How many frames it has painted: what a test reads to see video arrive.
    Q_PROPERTY(quint64 framesShown READ framesShown)
public:
    explicit CallVideoView(std::shared_ptr<rtc::VideoFrameSlot> slot, QWidget* parent = nullptr);
    void setCover(bool cover);
    QSize frameSize() const { return _frame.size(); }
    // Where the picture is drawn inside the widget.
    QRectF pictureRect() const;
    // Also paints through a transform (the zoomable slide).
    void setTransform(const QTransform& t);
    quint64 framesShown() const { return _shown; }

Q_SIGNALS:
    void frameSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _take();

    std::shared_ptr<rtc::VideoFrameSlot> _slot;
    QImage _frame;
    bool _cover = false;
    QTransform _transform;
    quint64 _shown = 0;
};

// A filled circle with a white glyph: accept, decline, end.
class CallRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    CallRoundButton(const QColor& color, const QString& iconName, const QString& tooltip, int size = 72,
                    QWidget* parent = nullptr);
    QColor color() const { return _color; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _color;
    int _size;
    CallHandsetIcon* _glyph;
};

// A tonal circle with a glyph: neutral while its medium is on, primary while off.
class CallCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    CallCircleButton(const QString& iconName, const QString& tooltip, int size = 56, QWidget* parent = nullptr);
    void setIconName(const QString& name);
    QString iconName() const { return _icon; }
    // Off: highlighted in the primary colour.
    void setOn(bool on);
    bool isOn() const { return _on; }
    // Busy: a small progress ring instead of the glyph.
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    // Colours of its own (a container tint) instead of the on/off pair.
    void setColors(QColor background, QColor foreground);
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon;
    int _size;
    bool _on = true;
    bool _busy = false;
    int _spin = 0;
    core::TimerHandle _spinner;
    QColor _bg, _fg;
};

// A circle button with its label under it.
class CallLabeledControl : public QWidget {
    Q_OBJECT
public:
    CallLabeledControl(CallCircleButton* button, const QString& label, QWidget* parent = nullptr);
    CallCircleButton* button() const { return _button; }
    QString label() const;

private:
    CallCircleButton* _button;
    QLabel* _label;
};

} // namespace zuno
