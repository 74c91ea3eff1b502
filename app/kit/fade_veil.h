#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace kit {

// A picture of what a widget showed, fading out over whatever shows there now:
// a page change fades without touching the new page, which paints as it always
// does (an opacity effect on the page would render its whole tree off screen at
// every frame of the fade). Keys and the pointer pass through to what is under it.
class FadeVeil : public QWidget {
    Q_OBJECT
public:
    // Covers `holder` whole, above its children, and deletes itself once faded out.
    FadeVeil(QPixmap picture, int durationMs, QWidget* holder);

    qreal opacity() const { return _opacity; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap _picture;
    qreal _opacity = 1.0;
    QVariantAnimation* _fade;
};

} // namespace kit
