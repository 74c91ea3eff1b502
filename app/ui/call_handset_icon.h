#pragma once

#include <QColor>
#include <QWidget>

namespace zuno {

// The glyph of the round call buttons, centred on its own ink rather than on
// the font's line box (the handset glyphs sit visibly low otherwise).
class CallHandsetIcon : public QWidget {
    Q_OBJECT
public:
    CallHandsetIcon(const QString& iconName, int size, QWidget* parent = nullptr);
    void setIconName(const QString& name);
    QString iconName() const { return _name; }
    // Unset: the widget's text colour.
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {_size, _size}; }
    // Where the glyph's box lands when drawn at `size` so that its centre is the square's.
    static QPointF inkOffset(const QString& iconName, int size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _name;
    int _size;
    QColor _color;
};

} // namespace zuno
