#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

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

} // namespace kit
