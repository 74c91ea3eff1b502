#pragma once

#include <QColor>
#include <QToolButton>

namespace kit {
class ProgressRing;
}

namespace zuno {

// A filled circle with one glyph, for the camera pages' shutter, send and
// side buttons; while busy a spinner replaces the glyph and presses do nothing.
class RoundIconButton : public QToolButton {
    Q_OBJECT
public:
    RoundIconButton(const QString& icon, int side, int glyph, QWidget* parent = nullptr);

    void setLook(const QString& icon, const QColor& fill, const QColor& glyphColor);
    void setBusy(bool busy, int ringSide, qreal stroke);
    bool busy() const { return _busy; }
    QString iconName() const { return _icon; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString _icon;
    int _glyph;
    QColor _fill = Qt::white;
    QColor _glyphColor = Qt::black;
    bool _busy = false;
    kit::ProgressRing* _ring = nullptr;
};

} // namespace zuno
