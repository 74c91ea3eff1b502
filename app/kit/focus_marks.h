#pragma once

#include <QObject>

class QAbstractButton;
class QColor;
class QKeyEvent;
class QPainter;
class QRectF;
class QWidget;

namespace kit {

// Whether focus marks are shown: only while the user drives the app with the
// keyboard. A key press or a focus moved by Tab turns them on, a mouse press
// or a touch turns them off, so a button that was clicked shows no ring even
// after an earlier Tab.
class FocusMarks : public QObject {
    Q_OBJECT
public:
    // Starts watching the application's input on first use.
    static FocusMarks& I();

    bool keyboardDriven() const { return _keyboard; }
    // `w` has the focus and the user is on the keyboard.
    static bool shown(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    FocusMarks();
    void _set(bool keyboard);
    bool _keyboard = false;
};

// The ring drawn around a focused control: 2 px, following the control's shape
// (a rounded rectangle of `radius`; half the height makes a pill or a circle).
inline constexpr qreal focusRingWidth = 2;
void paintFocusRing(QPainter& p, const QRectF& shape, qreal radius, const QColor& color);

// Return and the keypad's Enter, without modifiers other than the keypad's.
bool isEnterKey(const QKeyEvent* e);
// Clicks `button` on Return or Enter (once per press, not on auto-repeat), as
// Space does; true when the key was taken.
bool clickOnEnter(QAbstractButton* button, QKeyEvent* e);

} // namespace kit
