#pragma once

#include "kit/theme.h"

#include <QWidget>

namespace kit {

// A rounded rectangle filled with a theme colour, read at every paint so it
// follows theme changes. Dialog cards and snack bars sit on one.
class Surface : public QWidget {
    Q_OBJECT
public:
    Surface(ColorRole role, int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ColorRole _role;
    int _radius;
};

} // namespace kit
