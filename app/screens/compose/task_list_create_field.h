#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class QLabel;

namespace zuno {

// A filled text field of a few lines, drawn like the kit's one-line field: the
// label sits in the empty box and floats above the text once there is text or
// focus, the hint shows in the focused empty box, and a counter sits under it.
// The box grows with the text from `minLines` to `maxLines`, then scrolls. No
// more than `maxLength` UTF-16 code units are kept, whether typed or pasted,
// so the counter and the page's rules measure the same thing.
class TaskListTextField : public QWidget {
    Q_OBJECT
public:
    TaskListTextField(int maxLength, int minLines, int maxLines, QWidget* parent = nullptr);
    ~TaskListTextField() override;

    QPlainTextEdit* editor() const { return _edit; }
    QString text() const { return _edit->toPlainText(); }
    void setText(const QString& text);
    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setHint(const QString& hint);
    int maxLength() const { return _max; }
    // What the empty box shows right now: the label, the hint, or nothing.
    QString placeholderText() const;
    QLabel* counterLabel() const { return _counter; }

Q_SIGNALS:
    void textChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void _limit();
    void _refresh();
    void _refreshHeight();

    QWidget* _box;
    QLabel* _floating;
    QPlainTextEdit* _edit;
    QLabel* _placeholder;
    QLabel* _counter;
    QString _label;
    QString _hint;
    int _max;
    int _minLines;
    int _maxLines;
    int _changeStart = 0; // the last edit's inserted range
    int _changeEnd = 0;
    bool _cutting = false;
};

} // namespace zuno
