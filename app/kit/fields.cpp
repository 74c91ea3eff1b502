/*
 * Builds a text field from a QLineEdit, a label that is either placeholder or floating, and a line
 * of helper or error text with a counter. The setters store their value and call _refresh(), which
 * derives the visible state from the stored values, the editor's text and its focus. Typing and
 * focus changes lead there too, the latter through an event filter on the editor. The box and its
 * outline are painted by the field itself, beneath the child widgets.
 */
#include "kit/fields.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/focus_return.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

namespace kit {

TextField::TextField(QWidget* parent) : QWidget(parent) {
    const Theme& t = theme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    _box = new QWidget(this);
    _box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    _box->setMinimumHeight(56);
    _boxRow = new QHBoxLayout(_box);
    _boxRow->setContentsMargins(t.metrics.fieldPaddingH, t.metrics.fieldPaddingV / 2, t.metrics.fieldPaddingH,
                                t.metrics.fieldPaddingV / 2);
    _boxRow->setSpacing(12);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _floating = makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant, _box);
    _edit = new QLineEdit(_box);
    _edit->setProperty("kitField", true);
    _edit->setProperty("kitText", textStyleName(TextStyle::bodyLarge));
    _edit->setFrame(false);
    // The field needs the editor's focus and resize events, which reach it only through this
    // filter.
    _edit->installEventFilter(this);
    // Painted by the field rather than the editor: the editor's placeholder
    // takes the typed text's font and a faded copy of its colour.
    _placeholder = makeLabel(QString(), TextStyle::bodyLarge, ColorRole::onSurfaceVariant, _edit);
    _placeholder->setObjectName(QStringLiteral("kitFieldPlaceholder"));
    _placeholder->setFont(t.font(TextStyle::bodyLarge)); // not the editor's, which it would inherit
    _placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    _placeholder->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _placeholder->setAccessibleName(QString());
    column->addStretch(1);
    column->addWidget(_floating);
    column->addWidget(_edit);
    column->addStretch(1);
    _boxRow->addLayout(column, 1);
    outer->addWidget(_box);

    auto* under = new QHBoxLayout;
    under->setContentsMargins(t.metrics.fieldPaddingH, 0, t.metrics.fieldPaddingH, 0);
    under->setSpacing(12);
    _support = new ClampedLabel(this);
    setTextStyle(_support, TextStyle::bodySmall);
    _counter = makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant, this);
    _counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    under->addWidget(_support, 1);
    under->addWidget(_counter, 0, Qt::AlignTop);
    outer->addLayout(under);

    // Giving focus to the field puts it in the editor, so callers need not reach inside.
    setFocusProxy(_edit);
    // Height follows the width: helper and error texts wrap.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The field refreshes before it emits, so a listener already finds the counter and label in
    // step with the new text.
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        _refresh();
        Q_EMIT textChanged(text);
    });
    connect(_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
    FocusReturn::I();
    _refresh();
}

// isVisibleTo() asks whether the label would show if the editor did, so the answer is also right
// before the window is shown.
QString TextField::placeholderText() const { return _placeholder->isVisibleTo(_edit) ? _placeholder->text() : QString(); }

void TextField::setLabel(const QString& label) {
    _label = label;
    _edit->setAccessibleName(label);
    _refresh();
}

// The icon view is created and inserted at the front of the row once. Later calls only change its
// name, so the row does not gain a second icon.
void TextField::setPrefixIcon(const QString& iconName) {
    if (!_prefix) {
        _prefix = new IconView(iconName, 24, _box);
        _boxRow->insertWidget(0, _prefix, 0, Qt::AlignVCenter);
    }
    _prefix->setName(iconName);
}

void TextField::setHelperText(const QString& text, int maxLines) {
    _helper = text;
    _helperLines = maxLines;
    _refresh();
}

// An empty string counts as no error. Focus moves here only when the error is new or its text
// changed, so setting the same error again does not pull the user back from another field. A
// hidden or disabled field does not take focus.
void TextField::setErrorText(const std::optional<QString>& text, int maxLines) {
    const std::optional<QString> before = _error;
    _error = text && !text->isEmpty() ? text : std::nullopt;
    _errorLines = maxLines;
    _refresh();
    if (_error && _error != before && isVisible() && isEnabled() && !_edit->hasFocus())
        _edit->setFocus(Qt::OtherFocusReason);
}

// Zero or less hides the counter and restores QLineEdit's default limit of 32767. With a maximum
// of 50, twelve typed characters read "12/50".
void TextField::setCounter(int max) {
    _counterMax = max;
    _edit->setMaxLength(max > 0 ? max : 32767);
    _refresh();
}

void TextField::setObscured(bool obscured) {
    if (obscured) {
        // The editor reads its mask character from the style only on a style
        // change; its kit rule matched after construction, so ask again.
        _edit->ensurePolished();
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(_edit, &styleChange);
    }
    _edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // No input-method prediction or substitution of what is typed while hidden.
    _edit->setInputMethodHints(obscured ? (Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase)
                                        : Qt::ImhNone);
}

// The tooltip and icon name what a click will do: a hidden text offers "visibility". The state is
// read once here and again after each click, so call setObscured() first if the field is to start
// hidden. The toggle takes the suffix place and replaces a widget already there.
IconButton* TextField::addObscureToggle(const QString& showTooltip, const QString& hideTooltip) {
    auto* toggle = new IconButton(QString(), QString(), _box);
    auto sync = [this, toggle, showTooltip, hideTooltip] {
        const bool hidden = isObscured();
        toggle->setIconName(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
        toggle->setToolTip(hidden ? showTooltip : hideTooltip);
        toggle->setAccessibleName(toggle->toolTip());
    };
    connect(toggle, &QToolButton::clicked, this, [this, sync] {
        setObscured(!isObscured());
        sync();
    });
    sync();
    setSuffixWidget(toggle);
    return toggle;
}

// The field takes over the widget and removes the previous one. deleteLater() matters when the
// call comes from a signal of the old suffix, which is then still running.
void TextField::setSuffixWidget(QWidget* w) {
    if (_suffix)
        _suffix->deleteLater();
    _suffix = w;
    if (w) {
        w->setParent(_box);
        _boxRow->addWidget(w, 0, Qt::AlignVCenter);
        // The right margin shrinks to 8 because a suffix such as an icon button brings its own
        // space around the glyph.
        _boxRow->setContentsMargins(_boxRow->contentsMargins().left(), _boxRow->contentsMargins().top(), 8,
                                    _boxRow->contentsMargins().bottom());
    }
}

// The kitText property is cleared first so that its text style no longer applies, and
// refreshStyle() then makes the style look at the property again.
void TextField::setTextFont(const QFont& f) {
    // A font set here wins over the theme's body style.
    _edit->setProperty("kitText", QVariant());
    _edit->setFont(f);
    refreshStyle(_edit);
}

// The label shows in one of two places. With label "Name", an empty editor without focus shows it
// as placeholder; focus or any text moves it to the floating line. Without a label both stay
// hidden.
void TextField::_refresh() {
    const bool floating = !_label.isEmpty() && (_edit->hasFocus() || !_edit->text().isEmpty());
    _floating->setText(_label);
    _floating->setVisible(floating);
    _placeholder->setText(_label);
    _placeholder->setVisible(!floating && !_label.isEmpty() && _edit->text().isEmpty());
    setTextColor(_floating, _error ? ColorRole::error
                                   : (_edit->hasFocus() ? ColorRole::primary : ColorRole::onSurfaceVariant));

    // An error takes the helper's place along with its own line limit; the helper stays stored and
    // returns once the error is cleared.
    const bool showError = _error.has_value();
    const QString support = showError ? *_error : _helper;
    _support->setText(support);
    _support->setMaxLines(showError ? _errorLines : _helperLines);
    // This has to follow setText() and setMaxLines(), since isClamped() measures with both, at the
    // width the label has now.
    _support->setToolTip(_support->isClamped() ? support : QString());
    setTextColor(_support, showError ? ColorRole::error : ColorRole::onSurfaceVariant);
    _support->setVisible(!support.isEmpty());

    _counter->setVisible(_counterMax > 0);
    if (_counterMax > 0)
        _counter->setText(QStringLiteral("%1/%2").arg(_edit->text().size()).arg(_counterMax));
    // The outline depends on error and focus but belongs to no child widget, so the field has to
    // repaint itself.
    update();
}

// The box is a direct child, so its geometry is already in the field's coordinates, as painting
// and mouse handling need.
QRect TextField::_boxRect() const { return _box->geometry(); }

// Draws the filled box and, if a role is given, an outline in that colour. The painter's state is
// saved and restored, so the caller can go on drawing with its own pen and brush.
void paintFieldBox(QPainter& p, const QRectF& box, bool enabled, std::optional<ColorRole> outline) {
    const Theme& t = theme();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = t.metrics.fieldRadius;
    QColor fill = t.fieldFill;
    if (!enabled)
        fill.setAlphaF(0.6f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    if (outline) {
        const qreal w = t.metrics.fieldFocusBorder;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.color(*outline), w));
        // A pen is centred on its path, so the path moves in by half the width to keep the stroke
        // inside the box. A width of 2 shrinks each side and the radius by 1.
        p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius - w / 2, radius - w / 2);
    }
    p.restore();
}

void TextField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The error outline stays without focus: it marks the field to fix.
    std::optional<ColorRole> outline;
    // Error goes before focus, so a focused field with an error keeps the error colour. A disabled
    // field gets an outline only for an error.
    if (_error)
        outline = ColorRole::error;
    else if (_edit->hasFocus() && isEnabled())
        outline = ColorRole::primary;
    paintFieldBox(p, QRectF(_boxRect()), isEnabled(), outline);
}

bool TextField::eventFilter(QObject* watched, QEvent* e) {
    // Qt switches the focus widget before it sends these events, so hasFocus() in _refresh()
    // already gives the new state.
    if (watched == _edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        _refresh();
    if (watched == _edit && e->type() == QEvent::Resize) {
        // Where the editor starts its text: its own margin of 2 and any text margins.
        const QMargins m = _edit->textMargins();
        // With no text margins, an editor 200 wide gets a placeholder 198 wide that starts at 2,
        // in line with typed text.
        _placeholder->setGeometry(_edit->rect().adjusted(2 + m.left(), m.top(), -m.right(), -m.bottom()));
    }
    // The events are only observed; the base class result lets the editor handle them as usual.
    return QWidget::eventFilter(watched, e);
}

void TextField::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The fill's alpha and the focus outline both depend on isEnabled().
    if (e->type() == QEvent::EnabledChange)
        update();
}

// A press on the box's padding focuses the editor as if it had hit the text. One on the helper
// line below lies outside the box and does not.
void TextField::mousePressEvent(QMouseEvent* e) {
    if (_boxRect().contains(e->position().toPoint()))
        _edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

} // namespace kit
