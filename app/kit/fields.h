#pragma once

#include <QLineEdit>
#include <QWidget>

#include <optional>

class QPainter;

class QHBoxLayout;
class QLabel;

namespace kit {

enum class ColorRole;
class ClampedLabel;
class IconButton;
class IconView;

// The filled box every text field draws, faded while disabled, with an outline
// of `outline` (the focus colour, or the error's) when it has one.
void paintFieldBox(QPainter& p, const QRectF& box, bool enabled, std::optional<ColorRole> outline);

// A filled text field as the design system draws it: a rounded box with an
// optional leading icon, a label that floats above the text once there is
// text or focus, an optional trailing widget, and under the box either the
// error text or the helper text (each clamped to its line count) and a counter.
class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    QLineEdit* editor() const { return _edit; }
    QString text() const { return _edit->text(); }
    void setText(const QString& text) { _edit->setText(text); }

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setPrefixIcon(const QString& iconName);
    void setHelperText(const QString& text, int maxLines = 1);
    // nullopt (or an empty text) hides the error and shows the helper again.
    // A new error outlines the box in red, focused or not, and brings the
    // caret to the field when it is on screen: the error names what to fix.
    void setErrorText(const std::optional<QString>& text, int maxLines = 4);
    std::optional<QString> errorText() const { return _error; }
    // Shows "n/max" under the field and limits the input to `max` characters.
    void setCounter(int max);
    // Shows the text as "•" characters; smart punctuation stays off meanwhile.
    void setObscured(bool obscured);
    bool isObscured() const { return _edit->echoMode() == QLineEdit::Password; }
    // An eye button behind the text that toggles obscuring, with the two tooltips.
    IconButton* addObscureToggle(const QString& showTooltip, const QString& hideTooltip);
    void setSuffixWidget(QWidget* w);
    void setTextFont(const QFont& f);

    // The label shown in the empty box, in the interface font (the typed text
    // may use another); empty while the label floats above the text.
    QString placeholderText() const;
    QLabel* placeholderLabel() const { return _placeholder; }
    // The helper or error label under the box (for tests and accessibility).
    ClampedLabel* supportLabel() const { return _support; }
    QLabel* counterLabel() const { return _counter; }

Q_SIGNALS:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void _refresh();
    QRect _boxRect() const;

    QWidget* _box;
    QHBoxLayout* _boxRow;
    IconView* _prefix = nullptr;
    QLabel* _floating;
    QLineEdit* _edit;
    QLabel* _placeholder;
    QWidget* _suffix = nullptr;
    ClampedLabel* _support;
    QLabel* _counter;
    QString _label;
    QString _helper;
    int _helperLines = 1;
    std::optional<QString> _error;
    int _errorLines = 4;
    int _counterMax = 0;
};

} // namespace kit
