/*
 * Wraps a QPlainTextEdit in a painted box with a floating label, a placeholder and a counter, and
 * sizes the editor to its text. An edit first records the inserted range through contentsChange;
 * textChanged then runs _limit(), which cuts the text, brings the labels up to date and emits the
 * field's own textChanged. Height takes a separate path, from the layout's documentSizeChanged to
 * _refreshHeight(). Focus, font and resize changes reach the same two refresh methods through the
 * event filter. _cutting stops the edits made by the cuts themselves from starting another round.
 */
#include "kit/multi_line_field.h"

#include "kit/fields.h"

#include "kit/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kit {

// Odd limits are raised, not rejected: (0, 0) becomes one line, (4, 2) becomes four to four.
// _maxLines reads _minLines, so _minLines must stay declared before it in the class.
MultiLineField::MultiLineField(int minLines, int maxLines, QWidget* parent)
    : QWidget(parent), _minLines(std::max(1, minLines)), _maxLines(std::max(_minLines, maxLines)) {
    const Theme& t = theme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    _box = new QWidget(this);
    _box->setMinimumHeight(56);
    auto* column = new QVBoxLayout(_box);
    column->setContentsMargins(t.metrics.fieldPaddingH, t.metrics.fieldPaddingV / 2 + 2, t.metrics.fieldPaddingH,
                               t.metrics.fieldPaddingV / 2 + 2);
    column->setSpacing(0);
    _floating = makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant, _box);
    _floating->setAttribute(Qt::WA_TransparentForMouseEvents);
    _edit = new QPlainTextEdit(_box);
    _edit->setProperty("kitField", true);
    setTextStyle(_edit, TextStyle::bodyLarge);
    _edit->setFrameShape(QFrame::NoFrame);
    _edit->setTabChangesFocus(true);
    _edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _edit->viewport()->setAutoFillBackground(false);
    // Without a margin the text starts where the placeholder does, and _refreshHeight() has only
    // lines to count.
    _edit->document()->setDocumentMargin(0);
    _edit->installEventFilter(this);
    _edit->viewport()->installEventFilter(this);
    // Drawn by the field: the editor's own placeholder fades the typed text's colour.
    _placeholder = makeLabel(QString(), TextStyle::bodyLarge, ColorRole::onSurfaceVariant, _edit->viewport());
    _placeholder->setObjectName(QStringLiteral("kitFieldPlaceholder"));
    _placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    _placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    column->addWidget(_floating);
    column->addWidget(_edit);
    column->addStretch(1);
    outer->addWidget(_box);

    _counter = makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant, this);
    _counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    _counter->setContentsMargins(t.metrics.fieldPaddingH, 0, t.metrics.fieldPaddingH, 0);
    outer->addWidget(_counter);

    setFocusProxy(_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt sends this before textChanged, so _cutLength() finds the range of the very edit it is
    // cutting.
    connect(_edit->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        _changeEnd = position + added;
        _changeStart = position;
    });
    connect(_edit, &QPlainTextEdit::textChanged, this, &MultiLineField::_limit);
    connect(_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MultiLineField::_refreshHeight);
    _refreshHeight();
    _refresh();
}

MultiLineField::~MultiLineField() {
    // The editor goes after this object's own members: nothing it says then reaches them.
    _edit->disconnect(this);
    _edit->document()->disconnect(this);
    _edit->document()->documentLayout()->disconnect(this);
    _edit->removeEventFilter(this);
    _edit->viewport()->removeEventFilter(this);
}

void MultiLineField::setText(const QString& text) {
    _edit->setPlainText(text);
    _edit->moveCursor(QTextCursor::End);
}

void MultiLineField::setLabel(const QString& label) {
    _label = label;
    _edit->setAccessibleName(label);
    _refresh();
}

void MultiLineField::setHint(const QString& hint) {
    _hint = hint;
    _refresh();
}

// A negative length counts as 0. Text already there is cut at once, and textChanged is emitted
// even if nothing was cut.
void MultiLineField::setMaxLength(int max) {
    _max = std::max(0, max);
    _limit();
}

void MultiLineField::setTrim(Trim trim) {
    _trim = std::move(trim);
    _limit();
}

QString MultiLineField::placeholderText() const {
    return _placeholder->isVisibleTo(_edit) ? _placeholder->text() : QString();
}

void MultiLineField::_limit() {
    if (_cutting)
        return;
    // Length goes first, so the trim sees text already within _max. Its result is not measured
    // again: a trim must not lengthen the text.
    _cutLength();
    if (_trim) {
        // A trim has to return nullopt for text that fits: a returned string replaces the whole
        // document, which drops the undo history and sends the caret to the end.
        if (const auto cut = _trim(_edit->toPlainText())) {
            // A paste past the page's limit keeps what fits; the caret goes where the text ends.
            _cutting = true;
            _edit->setPlainText(*cut);
            _edit->moveCursor(QTextCursor::End);
            _cutting = false;
        }
    }
    _refresh();
    Q_EMIT textChanged(_edit->toPlainText());
}

// Cuts what went past the length from the end of what was just inserted, so
// the text before the caret stays as it was; never half of a surrogate pair.
void MultiLineField::_cutLength() {
    const QString text = _edit->toPlainText();
    const int overflow = _max > 0 ? int(text.size()) - _max : 0;
    if (overflow <= 0)
        return;
    // With a maximum of 10, pasting 3 units at position 4 of an 8-unit text gives 11: overflow 1,
    // end 7, start 6, so only the last pasted unit goes. The clamp keeps the recorded end inside
    // the text.
    int end = std::clamp(_changeEnd, 0, int(text.size()));
    int start = end - overflow;
    // Also reached when the last insertion is shorter than the overflow. Lowering the maximum from
    // 10 to 5 on typed text gives start 5, before the last typed unit at 9, so positions 5 up to
    // 10 are cut.
    if (start < _changeStart || start < 0) { // a whole new text: keep its beginning
        start = _max;
        end = int(text.size());
    }
    // Stepping back drops the whole pair, so the text may end up one unit under the maximum.
    if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
        --start;
    QTextCursor cut(_edit->document());
    cut.setPosition(start);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    _cutting = true; // this edit reports nothing of its own
    cut.removeSelectedText();
    _cutting = false;
}

// With label "Note" and hint "Optional", the empty field without focus has "Note" as its
// placeholder; focus floats the label and shows "Optional"; text removes the placeholder and keeps
// the label floating.
void MultiLineField::_refresh() {
    const bool empty = _edit->document()->isEmpty();
    const bool focused = _edit->hasFocus();
    const bool floating = !_label.isEmpty() && (focused || !empty);
    _floating->setText(_label);
    _floating->setVisible(floating);
    setTextColor(_floating, focused ? ColorRole::primary : ColorRole::onSurfaceVariant);
    const QString shown = !empty ? QString() : floating ? _hint : _label;
    _placeholder->setText(shown);
    _placeholder->setVisible(!shown.isEmpty());
    _counter->setVisible(_max > 0);
    if (_max > 0)
        _counter->setText(QStringLiteral("%1/%2").arg(_edit->toPlainText().size()).arg(_max));
    update();
}

void MultiLineField::_refreshHeight() {
    // The document's layout counts lines, not pixels.
    int lines = 1;
    if (auto* layout = _edit->document()->documentLayout())
        lines = int(std::ceil(layout->documentSize().height()));
    lines = std::clamp(lines, _minLines, _maxLines);
    const int h = lines * _edit->fontMetrics().lineSpacing() + 2;
    // A new height sends a Resize, which comes back here through eventFilter(); an unchanged
    // height ends that loop.
    if (h != _edit->height())
        _edit->setFixedHeight(h);
}

void MultiLineField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool focused = _edit->hasFocus() && isEnabled();
    paintFieldBox(p, QRectF(_box->geometry()), isEnabled(),
                  focused ? std::optional<ColorRole>(ColorRole::primary) : std::nullopt);
}

bool MultiLineField::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _edit) {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: _refresh(); break;
        // These can change the line spacing or the wrapping, and with them the height.
        case QEvent::Polish:
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange: _refreshHeight(); break;
        default: break;
        }
    } else if (watched == _edit->viewport() && e->type() == QEvent::Resize) {
        // The placeholder is in no layout, so it has to follow the viewport by hand.
        _placeholder->setGeometry(_edit->viewport()->rect());
    }
    return QWidget::eventFilter(watched, e);
}

void MultiLineField::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        update();
}

void MultiLineField::mousePressEvent(QMouseEvent* e) {
    if (_box->geometry().contains(e->position().toPoint()))
        _edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

} // namespace kit
