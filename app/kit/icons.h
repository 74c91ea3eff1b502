#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

namespace kit {

// Icons by their Material Design name ("lock", "chevron_right"), drawn from the
// Material Icons font. The font and its name table load on first use.
std::optional<char16_t> iconCodepoint(const QString& name);
bool iconsAvailable();
QFont iconFont(int pixelSize);
// A glyph rendered for every device-pixel ratio of the screens; null for an unknown name.
QIcon icon(const QString& name, const QColor& color, int size = 24);
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal dpr = 1.0);

// A single icon as a widget; follows the theme when given a colour role.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(const QString& name, int size = 24, QWidget* parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString& name);
    void setColor(const QColor& color);   // a fixed colour
    void setColorRole(int role);          // a kit::ColorRole, re-read on every paint
    QColor currentColor() const;
    int iconSize() const { return _size; }

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _name;
    int _size;
    std::optional<QColor> _color;
    int _role;
};

} // namespace kit
