#pragma once

#include <QPushButton>
#include <QToolButton>

#include <optional>

namespace kit {

class ProgressRing;

enum class ButtonVariant { filled, tonal, outlined, text };

// The design system's buttons. Filled and outlined buttons take the full width
// they are offered (at least 48 high); tonal and text buttons size to their label.
class Button : public QPushButton {
    Q_OBJECT
public:
    Button(ButtonVariant variant, const QString& text, QWidget* parent = nullptr);

    ButtonVariant variant() const { return _variant; }
    // A leading icon by name, drawn in the label's colour.
    void setIconName(const QString& name, int size = 18);
    // Destructive actions are drawn in the error colour.
    void setDestructive(bool on);
    // While busy the label gives way to a progress ring in the label's colour;
    // the button keeps its size and its colours (also when the form disables it
    // meanwhile) and ignores clicks and keys.
    void setBusy(bool busy, int ringSize = 22, qreal stroke = 2);
    bool isBusy() const { return _busy; }
    QString label() const { return _label; }
    void setLabel(const QString& text);
    // The colour the label is drawn in right now.
    QColor foreground() const;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Return and Enter activate it like Space does.
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool hitButton(const QPoint& pos) const override;
    // Qt's square focus box gives way to a ring that follows the shape.
    void paintEvent(QPaintEvent* e) override;

private:
    void _refreshIcon();
    qreal _cornerRadius() const;

    ButtonVariant _variant;
    QString _label;
    QString _iconName;
    int _iconSize = 18;
    bool _destructive = false;
    bool _busy = false;
    QSize _labelHint;
    ProgressRing* _ring = nullptr;
};

// A round 40 × 40 icon button with a tooltip.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(const QString& iconName, const QString& tooltip, QWidget* parent = nullptr);

    QString iconName() const { return _iconName; }
    void setIconName(const QString& name);
    // A kit::ColorRole for the glyph (default on-surface variant).
    void setColorRole(int role);

protected:
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void _refreshIcon();
    QString _iconName;
    int _role;
};

} // namespace kit
