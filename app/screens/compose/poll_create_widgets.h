#pragma once

#include "kit/buttons.h"
#include "kit/tap_row.h"

#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace kit {
class Switch;
}

namespace zuno {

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
