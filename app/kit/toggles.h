#pragma once

#include <QAbstractButton>

class QLabel;

namespace kit {

class ClampedLabel;

// The design system's switch: a 52 × 32 track with a thumb that grows when on.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A filter chip: 32 high, rounded 8, outlined when off, tinted with a check when on.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// A whole-row choice: a radio circle or a check box in front of a title and an
// optional subtitle. The whole row is the hit area.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { radio, check };
    ChoiceRow(Kind kind, const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    Kind kind() const { return _kind; }
    // New texts; an empty subtitle hides its line.
    void setTexts(const QString& title, const QString& subtitle = {});
    QString subtitle() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void _layoutTexts();
    Kind _kind;
    QLabel* _title;
    ClampedLabel* _subtitle;
};

// A radio row; rows with the same parent exclude each other when put in a QButtonGroup.
class RadioRow : public ChoiceRow {
    Q_OBJECT
public:
    RadioRow(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr)
        : ChoiceRow(Kind::radio, title, subtitle, parent) {}
};

class CheckRow : public ChoiceRow {
    Q_OBJECT
public:
    CheckRow(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr)
        : ChoiceRow(Kind::check, title, subtitle, parent) {}
};

} // namespace kit
