#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kit {

// A filled text field of a few lines, drawn like the one-line TextField: the
// label sits in the empty box and floats above the text once there is text or
// focus, the hint shows in the focused empty box. The box grows with the text
// from `minLines` to `maxLines`, then scrolls; Enter starts a new line.
// With a maximum length no more than that many UTF-16 code units are kept,
// typed or pasted, and a counter under the box shows "n/max"; a page with its
// own measure (user-perceived characters, say) cuts the text with a trim.
class MultiLineField : public QWidget {
    Q_OBJECT
public:
    // What the page keeps of a text past its own limit; nullopt while it fits.
    using Trim = std::function<std::optional<QString>(const QString&)>;

    MultiLineField(int minLines, int maxLines, QWidget* parent = nullptr);
    ~MultiLineField() override;

    QPlainTextEdit* editor() const { return _edit; }
    QString text() const { return _edit->toPlainText(); }
    void setText(const QString& text);
    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setHint(const QString& hint);
    // 0 keeps any length and hides the counter.
    void setMaxLength(int max);
    int maxLength() const { return _max; }
    void setTrim(Trim trim);
    // What the empty box shows right now: the label, the hint, or nothing.
    QString placeholderText() const;
    QLabel* counterLabel() const { return _counter; }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void _limit();
    void _cutLength();
    void _refresh();
    void _refreshHeight();

    QWidget* _box;
    QLabel* _floating;
    QPlainTextEdit* _edit;
    QLabel* _placeholder;
    QLabel* _counter;
    QString _label;
    QString _hint;
    Trim _trim;
    int _max = 0;
    int _minLines;
    int _maxLines;
    int _changeStart = 0; // the last edit's inserted range
    int _changeEnd = 0;
    bool _cutting = false;
};

} // namespace kit
