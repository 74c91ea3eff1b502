#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace kit {

// A list row that the pointer and the keyboard tap alike: a left click released
// inside it, Enter or Space. Without a tap it takes no focus and shows no state.
// Paints the hover, press and keyboard-focus layer; subclasses paint on top.
class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return bool(_onTap); }
    bool hovered() const { return _hover; }
    bool pressed() const { return _pressed; }

protected:
    void tap();
    // The state layer over the whole row and, for keyboard focus, the ring.
    void paintStateLayer(QPainter& p) const;

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::function<void()> _onTap;
    bool _hover = false;
    bool _pressed = false;
};

} // namespace kit
