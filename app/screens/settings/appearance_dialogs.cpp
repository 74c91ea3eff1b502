/*
 * Provides the appearance page's two modal pickers, for a colour and for a time of day, and the
 * HH:MM text of its times. Each picker puts its working value in shared_ptr state that the
 * dialog's widgets change as the user moves them. The coroutine holds the same state, so it can
 * still read the result after the dialog and its body are gone. Only an answer of true, the value
 * of the confirming button, yields a result; any other close gives nothing.
 */
#include "screens/settings/appearance_dialogs.h"

#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/result_as.h"
#include "kit/slider.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "l10n/texts_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zuno {

namespace {

// The picker's working colour: hue in degrees, saturation and lightness from 0 to 1. color() turns
// the hue into the fraction Qt wants, so 180 becomes 0.5 and the slider's far end, 360, wraps to
// 0, the same red.
struct Hsl {
    qreal h = 0, s = 0, l = 0;
    QColor color() const { return QColor::fromHslF(float(std::fmod(h, 360.0) / 360.0), float(s), float(l)); }
};

// Paints the colour the sliders are working on. It shares the values but gets no word of a change,
// so whoever changes them must call update().
class ColorBar : public QWidget {
public:
    explicit ColorBar(std::shared_ptr<Hsl> hsl, QWidget* parent) : QWidget(parent), _hsl(std::move(hsl)) {
        setObjectName(QStringLiteral("colorPickerPreview"));
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_hsl->color());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    std::shared_ptr<Hsl> _hsl;
};

// A continuous slider over [lo, hi] in thousandths; `field` is what it moves.
kit::Slider* hslSlider(QWidget* parent, const QString& name, qreal lo, qreal hi, qreal start,
                       std::function<void(qreal)> set) {
    // The integer slider maps 0 to 1000 linearly onto the range. For saturation, 0.15 to 1,
    // position 500 gives 0.15 + 0.85 * 0.5 = 0.575. A start lightness of 0.9 on 0.3 to 0.8 comes
    // to 1.2, is clamped to 1 and shows at 1000.
    auto* s = new kit::Slider(parent);
    s->setObjectName(name);
    s->setRange(0, 1000);
    s->setSingleStep(10);
    s->setPageStep(100);
    // A start outside the range shows at the nearer end; the value stays until moved.
    s->setValue(int(std::lround(std::clamp((start - lo) / (hi - lo), 0.0, 1.0) * 1000)));
    // Connected after the setValue above. The other way round, showing the start would already
    // call set and replace an out-of-range value with the clamped one.
    QObject::connect(s, &QAbstractSlider::valueChanged, s, [lo, hi, set = std::move(set)](int v) {
        set(lo + (hi - lo) * v / 1000.0);
    });
    return s;
}

// One column of the time picker: the number with an up and a down arrow;
// the wheel and the arrow keys step it too, wrapping at the ends.
class TimeColumn : public QWidget {
public:
    // The value must already lie in 0 to modulo - 1, because the first _show() prints it as it is;
    // step() keeps it there afterwards.
    TimeColumn(const QString& name, std::shared_ptr<int> value, int modulo, QWidget* parent)
        : QWidget(parent), _value(std::move(value)), _modulo(modulo) {
        setObjectName(name);
        setFocusPolicy(Qt::StrongFocus);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* up = new kit::IconButton(QStringLiteral("keyboard_arrow_up"), QString(), this);
        up->setObjectName(name + QStringLiteral("Up"));
        auto* down = new kit::IconButton(QStringLiteral("keyboard_arrow_down"), QString(), this);
        down->setObjectName(name + QStringLiteral("Down"));
        _label = kit::makeLabel(QString(), kit::TextStyle::displayMedium, kit::ColorRole::onSurface, this);
        _label->setAlignment(Qt::AlignCenter);
        _label->setMinimumWidth(96);
        v->addWidget(up, 0, Qt::AlignHCenter);
        v->addWidget(_label);
        v->addWidget(down, 0, Qt::AlignHCenter);
        connect(up, &QAbstractButton::clicked, this, [this] { step(1); });
        connect(down, &QAbstractButton::clicked, this, [this] { step(-1); });
        _show();
    }
    // C++'s % keeps the sign, hence the second round: hour 0 stepped by -1 gives -1, then 23.
    // Minute 59 stepped by 1 gives 0, and the hour stays as it was, since the columns do not carry
    // into each other.
    void step(int by) {
        *_value = ((*_value + by) % _modulo + _modulo) % _modulo;
        _show();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Up)
            step(1);
        else if (e->key() == Qt::Key_Down)
            step(-1);
        else
            QWidget::keyPressEvent(e);
    }
    // One event is one step, however far the wheel turned; a purely sideways turn changes nothing.
    // Accepting the event keeps it from going on to the parent widgets.
    void wheelEvent(QWheelEvent* e) override {
        if (const int dy = e->angleDelta().y(); dy != 0)
            step(dy > 0 ? 1 : -1);
        e->accept();
    }

private:
    void _show() { _label->setText(QStringLiteral("%1").arg(*_value, 2, 10, QLatin1Char('0'))); }
    std::shared_ptr<int> _value; // outlives the dialog's body, which goes when it closes
    int _modulo;
    QLabel* _label;
};

} // namespace

// Both parts are padded to two digits, so 65 gives "01:05". The hours do not wrap: 1440 gives
// "24:00", not "00:00".
QString hoursMinutesText(int minutes) {
    const int h = int(std::floor(minutes / 60.0));
    const int m = ((minutes % 60) + 60) % 60;
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QCoro::Task<std::optional<QColor>> showColorPicker(QWidget* context, QColor initial, QString hint) {
    auto hsl = std::make_shared<Hsl>();
    float h = 0, s = 0, l = 0;
    // Qt reports the hue as a fraction of the circle, or -1 for greys; 0.5 becomes 180 degrees.
    initial.getHslF(&h, &s, &l);
    hsl->h = h < 0 ? 0 : h * 360.0; // an achromatic colour has no hue
    hsl->s = s;
    hsl->l = l;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* bar = new ColorBar(hsl, body);
    column->addWidget(bar);
    column->addSpacing(8);
    const auto addSlider = [&](const QString& label, const QString& name, qreal lo, qreal hi, qreal start,
                               std::function<void(qreal)> set) {
        column->addWidget(kit::makeLabel(label, kit::TextStyle::labelLarge, kit::ColorRole::onSurface, body));
        // The value is set before the repaint is asked for, so the bar paints the new colour.
        column->addWidget(hslSlider(body, name, lo, hi, start, [bar, set = std::move(set)](qreal v) {
            set(v);
            bar->update();
        }));
    };
    addSlider(L::hue(), QStringLiteral("colorPickerHue"), 0, 360, hsl->h, [hsl](qreal v) { hsl->h = v; });
    // A grey start has saturation 0, below this slider's range. The slider then stands at its low
    // end, yet Apply without touching it still returns a grey.
    addSlider(L::saturation(), QStringLiteral("colorPickerSaturation"), 0.15, 1, hsl->s, [hsl](qreal v) { hsl->s = v; });
    addSlider(L::lightness(), QStringLiteral("colorPickerLightness"), 0.3, 0.8, hsl->l, [hsl](qreal v) { hsl->l = v; });
    auto* hintLabel = kit::makeLabel(hint, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, body);
    hintLabel->setWordWrap(true);
    column->addWidget(hintLabel);
    body->setMinimumWidth(320);

    kit::DialogSpec spec{.title = L::customColor(),
                         .body = body,
                         .objectName = QStringLiteral("colorPickerDialog")};
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("colorPickerCancel")});
    spec.actions.push_back({.label = L::apply(),
                            .objectName = QStringLiteral("colorPickerApply"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto asking = kit::openDialog(context, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // Cancel carries no value and a dismissed dialog may carry none, so a missing bool counts as a
    // refusal.
    if (!kit::resultAs<bool>(answer).value_or(false))
        co_return std::nullopt;
    // The sliders leave opacity out, and the result is made fully opaque whatever alpha the
    // initial colour had.
    QColor picked = hsl->color();
    picked.setAlpha(255);
    co_return picked;
}

QCoro::Task<std::optional<int>> pickTimeOfDay(QWidget* context, QString title, int initialMinutes) {
    // Brings any start into one day: 1500 becomes 60, shown as 01:00, and -30 becomes 1410, shown
    // as 23:30. The split below therefore gives each column a value within its range.
    const int start = ((initialMinutes % 1440) + 1440) % 1440;
    auto hour = std::make_shared<int>(start / 60);
    auto minute = std::make_shared<int>(start % 60);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(new TimeColumn(QStringLiteral("timePickerHours"), hour, 24, body));
    row->addWidget(kit::makeLabel(QStringLiteral(":"), kit::TextStyle::displayMedium, kit::ColorRole::onSurface, body));
    row->addWidget(new TimeColumn(QStringLiteral("timePickerMinutes"), minute, 60, body));
    row->addStretch(1);
    body->setMinimumWidth(280);
    kit::DialogSpec spec{.title = title, .body = body, .objectName = QStringLiteral("timePickerDialog")};
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("timePickerCancel")});
    spec.actions.push_back({.label = L::done(),
                            .objectName = QStringLiteral("timePickerDone"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto asking = kit::openDialog(context, std::move(spec));
    const std::any answer = co_await std::move(asking);
    if (!kit::resultAs<bool>(answer).value_or(false))
        co_return std::nullopt;
    // From 0 to 1439, as the columns keep the hour below 24 and the minute below 60.
    co_return *hour * 60 + *minute;
}

} // namespace zuno
