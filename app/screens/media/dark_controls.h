#pragma once

#include <QColor>
#include <QToolButton>

namespace zuno::dark {

// The media composer's own look: always dark, the theme's primary colour only
// as the accent.
inline constexpr QRgb pageColor = 0xFF0F1318;
inline constexpr QRgb panelColor = 0xFF171D24;
inline constexpr QRgb hairlineColor = 0x14FFFFFF;
inline constexpr QRgb textColor = 0xFFF2F5F7;
inline constexpr QRgb secondaryColor = 0xFF95A1AC;
QColor accent();

// A round icon button in a fixed colour, for dark pages whatever the theme.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(const QString& iconName, const QString& tooltip, QWidget* parent = nullptr);
    void setIconName(const QString& name);
    void setColor(const QColor& color);
    // A filled disc behind the glyph (the send control).
    void setFill(const QColor& fill);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString _iconName;
    QColor _color = QColor::fromRgba(textColor);
    QColor _fill = Qt::transparent;
};

// A tool of the dock: an icon over a one-line label, the accent when selected.
class ToolButton : public QToolButton {
    Q_OBJECT
public:
    ToolButton(const QString& iconName, const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QSize sizeHint() const override { return {74, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The page decides what is selected: a click only asks.
    void nextCheckState() override {}

private:
    QString _iconName;
};

// A small selectable text chip (aspects, text sizes).
class Chip : public QToolButton {
    Q_OBJECT
public:
    Chip(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void nextCheckState() override {}
};

// A filled or plain text button of the dark dialogs and sheets.
class TextButton : public QToolButton {
    Q_OBJECT
public:
    TextButton(const QString& label, bool emphasised, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // A hairline around a plain button.
    void setOutlined(bool on) { _outlined = on, update(); }
    // A plain button's text in its own colour (Delete in the error colour).
    void setForeground(const QColor& color) { _foreground = color, update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool _emphasised;
    bool _outlined = false;
    QColor _foreground;
};

} // namespace zuno::dark
