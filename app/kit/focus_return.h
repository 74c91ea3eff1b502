#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kit {

// Gives the focus back to the control that lost it by being disabled. A form
// disables its fields while a request runs; Qt then hands the focus down the
// tab chain (or drops it), and nothing would bring the caret back when the
// request fails. Once that control is enabled again it takes the focus back,
// unless the user has moved the focus somewhere else meanwhile.
class FocusReturn : public QObject {
    Q_OBJECT
public:
    // Starts watching the application's focus on first use.
    static FocusReturn& I();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    FocusReturn();
    void _focusChanged(QWidget* old, QWidget* now);
    void _forget();

    QPointer<QWidget> _parked;  // lost the focus by being disabled
    QPointer<QWidget> _landed;  // where Qt put the focus then (null: nowhere)
};

// An editable line or text editor: where a caret goes.
bool isTextInput(const QWidget* w);
// Puts the caret into the first enabled, visible text input of `page` in tab
// order; false when it has none.
bool focusFirstField(QWidget* page);
// The first text input of `page`, else its first control that Tab reaches, else
// the page itself when it takes the focus: a page that has the focus hears Esc,
// Alt+Left and what is typed. False when nothing in it can take the focus.
bool focusFirstControl(QWidget* page);
// Whether `w` can hold the focus now: alive, shown, enabled and focusable.
bool canTakeFocus(const QWidget* w);

// Where the focus was when a sheet, dialog or menu opened over a window, so
// that it goes back there when that closes. When the control is gone or hidden
// by then (a row rebuilt, a page closed), the focus goes to the nearest of its
// containers still shown, else to the window's top page.
class FocusReturnPoint {
public:
    explicit FocusReturnPoint(QWidget* window);
    // Nothing to do when the focus is already somewhere in the window outside `closing`.
    // `opener`, the widget the overlay was opened over, takes it before the top page
    // when nothing of where it was is left.
    void restore(const QWidget* closing = nullptr, QWidget* opener = nullptr) const;
    QWidget* control() const { return _control; }

private:
    QPointer<QWidget> _window;
    QPointer<QWidget> _control;
    std::vector<QPointer<QWidget>> _containers; // nearest first
};

} // namespace kit
