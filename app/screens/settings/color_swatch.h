#pragma once

#include <QAbstractButton>
#include <QColor>

namespace zuno {

// A round colour swatch; a marked one has a thick ring (and, when asked, a
// white check mark), an unmarked one a thin line in the divider colour.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mark { ring, ringAndCheck };
    ColorSwatch(const QColor& color, int size, Mark mark, QWidget* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    bool marked() const { return _marked; }
    void setMarked(bool marked);

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor _color;
    int _size;
    Mark _mark;
    bool _marked = false;
};

} // namespace zuno
