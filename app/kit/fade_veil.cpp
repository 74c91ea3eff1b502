/*
 * Shows a picture above a widget's children and lowers its opacity from 1 to 0, then deletes
 * itself. The animation drives _opacity and repaints, while an event filter on the holder keeps
 * the veil at full size and on top.
 */
#include "kit/fade_veil.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace kit {

FadeVeil::FadeVeil(QPixmap picture, int durationMs, QWidget* holder)
    : QWidget(holder), _picture(std::move(picture)), _fade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("fadeVeil"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(holder->rect());
    // The holder's resizes and new children are not reported to a child widget, so the veil has to
    // watch for them.
    holder->installEventFilter(this);
    _fade->setDuration(durationMs);
    _fade->setStartValue(1.0);
    _fade->setEndValue(0.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _opacity = value.toReal();
        update();
    });
    // The veil owns the animation that is emitting here, so deletion waits for the event loop.
    connect(_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    _fade->start();
}

bool FadeVeil::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise(); // whatever comes into the holder during the fade stays under the veil
    }
    return QWidget::eventFilter(watched, event);
}

void FadeVeil::paintEvent(QPaintEvent*) {
    if (_opacity <= 0.0)
        return;
    QPainter p(this);
    p.setOpacity(_opacity);
    p.drawPixmap(rect(), _picture);
}

} // namespace kit
