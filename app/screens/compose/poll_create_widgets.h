#pragma once

#include "kit/buttons.h"
#include "kit/tap_row.h"

#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace kit {
class Switch;
}

namespace zuno {

// A filled field for a few lines of text, drawn like the kit's one-line fields:
// the label sits in the empty box and floats above the text once there is text
// or focus, when the hint shows in the still empty box. It grows to
// `maxVisibleLines` and then scrolls; Enter starts a new line. No more than the
// limit of user-perceived characters is kept, typed or pasted.
class PollMultiLineField : public QWidget {
    Q_OBJECT
public:
    explicit PollMultiLineField(int maxVisibleLines, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return _edit; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    void setHint(const QString& hint);
    void setMaxCharacters(int max);
    // What shows in the box while it is empty: the label, or the hint while focused.
    QString placeholderText() const;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void _onEdited();
    void _refresh();
    void _fitHeight();

    int _maxLines;
    int _maxCharacters = 0;
    QString _label;
    QString _hint;
    QLabel* _floating;
    QPlainTextEdit* _edit;
    QLabel* _placeholder;
};

// Cuts `text` to `max` user-perceived characters; none when it is within them.
std::optional<QString> beyondCharacterLimit(const QString& text, int max);

// The quiz mark in front of an option: an empty radio circle, or a green
// check circle once the option is marked correct.
class PollMarkButton : public kit::IconButton {
    Q_OBJECT
public:
    explicit PollMarkButton(QWidget* parent = nullptr);
    void setMarked(bool marked);
    bool marked() const { return _marked; }
    QString glyph() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool _marked = false;
};

// A row with a title, a wrapping subtitle and a switch at its end; a tap
// anywhere on it flips the switch.
class PollSwitchRow : public kit::TapRow {
    Q_OBJECT
public:
    explicit PollSwitchRow(QWidget* parent = nullptr);

    kit::Switch* toggle() const { return _switch; }
    void setTexts(const QString& title, const QString& subtitle);
    QString title() const;
    void setChecked(bool on);
    bool isChecked() const;

Q_SIGNALS:
    void toggled(bool on);

protected:
    void changeEvent(QEvent* e) override;

private:
    QLabel* _title;
    QLabel* _subtitle;
    kit::Switch* _switch;
};

// Lays its items out left to right and starts a new line where the next one
// would not fit.
class PollWrapLayout : public QLayout {
public:
    explicit PollWrapLayout(QWidget* parent = nullptr, int spacing = 8);
    ~PollWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int _place(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> _items;
    int _gap;
};

} // namespace zuno
