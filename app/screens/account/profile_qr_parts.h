#pragma once

#include "screens/account/profile_qr_styles.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

namespace zuno {

// The pieces of the profile QR screen's own dark look.

// White at `alpha`: the screen's ink on its dark ground.
QColor qrScreenWhite(qreal alpha);

// A 40 × 40 translucent circle with a white icon.
class QrGlassButton : public QAbstractButton {
public:
    QrGlassButton(const QString& icon, const QString& tooltip);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString _icon;
};

// One look to choose: a ringed circle in the look's ink with its glyph.
class QrStyleSwatch : public QAbstractButton {
public:
    QrStyleSwatch(QrStyleOption option, QColor accent);
    void setOption(QrStyleOption option, QColor accent);
    const QString& id() const { return _option.id; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QrStyleOption _option;
    QColor _accent;
};

// The white card with rounded corners that the code and the user name sit on.
class QrCardView : public QWidget {
public:
    static constexpr int radius = 36;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Around the card: its shadow, drawn here so that a picture of the card is the card alone.
class QrCardArea : public QWidget {
public:
    explicit QrCardArea(QWidget* card) : _card(card) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* _card;
};

} // namespace zuno
