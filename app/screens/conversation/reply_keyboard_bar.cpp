/*
 * Shows a bot's reply keyboard as rows of buttons and queues the text of a clicked key as a
 * message. Session changes and setAllowed() both lead to refresh(), which decides the visibility
 * and has the keys rebuilt only when the serialised markup differs from the one shown. The keys
 * sit in a scroll area whose height is fixed to a limited number of rows. Old keys are deleted
 * later rather than at once, because a rebuild may start from a key's own click.
 */
#include "screens/conversation/reply_keyboard_bar.h"

#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "session/session.h"
#include "ui/bubbles/inline_keyboard_layout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr int kKeyGap = 2;  // around each key
constexpr int kKeyPadV = 10; // above and below the text

} // namespace

ReplyKeyboardKey::ReplyKeyboardKey(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The keys of a row share its width whatever their texts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ReplyKeyboardKey::sizeHint() const {
    // The font height is rounded up before the padding is added: 18.4 becomes 19, and 19 + 2 * 10
    // gives 39.
    const int h = int(std::ceil(QFontMetricsF(keyboardKeyFont(kit::theme())).height())) + 2 * kKeyPadV;
    return {64, h};
}

// A small minimum lets many keys share a narrow row, while the height may not shrink below the
// hint.
QSize ReplyKeyboardKey::minimumSizeHint() const { return {16, sizeHint().height()}; }

void ReplyKeyboardKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KeyLook look;
    look.hovered = underMouse();
    look.pressed = isDown();
    look.focused = hasFocus() && focusPolicy() != Qt::NoFocus;
    paintKeyboardKey(p, QRectF(rect()), text(), kit::theme(), look);
}

void ReplyKeyboardKey::keyPressEvent(QKeyEvent* e) {
    // Plain Enter clicks the key too; other keys go to the base class, which handles Space.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

// paintEvent() asks underMouse() for the hover look, so entering and leaving must each request a
// repaint.
void ReplyKeyboardKey::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    update();
}

void ReplyKeyboardKey::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    update();
}

ReplyKeyboardBar::ReplyKeyboardBar(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("replyKeyboardBar"));
    auto* column = new QVBoxLayout(this);
    // The keys bring a gap of their own, which is taken off the margins: 8 - 2 = 6 here plus 2
    // around the key leaves 8 at the sides.
    column->setContentsMargins(8 - kKeyGap, 6 - kKeyGap, 8 - kKeyGap, 2);
    column->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("replyKeyboardRows"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);
    _keys = new QWidget(_scroll);
    _keys->setAutoFillBackground(false);
    _rows = new QVBoxLayout(_keys);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _scroll->setWidget(_keys);
    column->addWidget(_scroll);

    _hide = new kit::IconButton(QStringLiteral("keyboard_hide"), {}, this);
    _hide->setObjectName(QStringLiteral("replyKeyboardHide"));
    _hide->setFixedSize(32, 32);
    _hide->setIconSize(QSize(18, 18));
    // The click only tells the session; whether the bar is visible is decided in refresh().
    connect(_hide, &QAbstractButton::clicked, this, [this] { _session.toggleReplyKeyboard(_chatId); });
    column->addWidget(_hide, 0, Qt::AlignRight);

    connect(&_session, &ZunoSession::changed, this, &ReplyKeyboardBar::refresh);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ReplyKeyboardBar::_retranslate);
    _retranslate();
    refresh();
}

void ReplyKeyboardBar::setAllowed(bool allowed) {
    if (allowed == _allowed)
        return;
    _allowed = allowed;
    refresh();
}

void ReplyKeyboardBar::refresh() {
    const v1::ReplyKeyboardMarkup* markup = _session.replyKeyboardFor(_chatId);
    const bool shown = _allowed && markup && markup->rows_size() > 0;
    const std::string serialised = shown ? markup->SerializeAsString() : std::string();
    // The signal also comes for changes that have nothing to do with this keyboard. Comparing the
    // bytes leaves the keys, their focus and the scroll position alone then. A keyboard not shown
    // counts as the empty string, so hiding it drops the keys and showing it makes them again.
    if (serialised != _shownMarkup) {
        _shownMarkup = serialised;
        _rebuild();
    }
    setVisible(shown);
}

void ReplyKeyboardBar::_rebuild() {
    // takeAt() passes ownership of the item to the caller, so each one is deleted here. The three
    // loops mirror the build below: a row, the cell around a key, the key itself.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QLayout* row = item->layout())
            while (QLayoutItem* cell = row->takeAt(0)) {
                if (QLayout* inner = cell->layout())
                    while (QLayoutItem* key = inner->takeAt(0)) {
                        // Later: this may run inside the key's own click.
                        if (QWidget* w = key->widget()) {
                            // Until the deferred deletion runs, the old key is still a child of
                            // _keys. Hidden and without a name, it cannot be seen or found in
                            // place of its successor.
                            w->hide();
                            w->setObjectName(QString());
                            w->deleteLater();
                        }
                        delete key;
                    }
                delete cell;
            }
        delete item;
    }
    v1::ReplyKeyboardMarkup markup;
    if (_shownMarkup.empty() || !markup.ParseFromString(_shownMarkup))
        return;
    for (int r = 0; r < markup.rows_size(); ++r) {
        const v1::KeyboardRow& keyRow = markup.rows(r);
        // An empty row takes no space, but the names keep the markup's indexes: if row 0 is empty,
        // the first key shown is replyKeyboardKey-1-0.
        if (keyRow.buttons_size() == 0)
            continue;
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (int c = 0; c < keyRow.buttons_size(); ++c) {
            const QString text = QString::fromStdString(keyRow.buttons(c).text());
            auto* key = new ReplyKeyboardKey(text, _keys);
            key->setObjectName(QStringLiteral("replyKeyboardKey-%1-%2").arg(r).arg(c));
            // The 2 pixels around each key.
            auto* cell = new QHBoxLayout;
            cell->setContentsMargins(kKeyGap, kKeyGap, kKeyGap, kKeyGap);
            cell->addWidget(key);
            // Equal stretch, together with the ignored width hint of the keys, divides the row
            // evenly: three keys get a third each.
            row->addLayout(cell, 1);
            // The text is captured by value, because the markup is local to this function and a
            // rebuild may retire the key while its click is still being handled.
            connect(key, &QAbstractButton::clicked, this, [this, text] {
                // The outbox owns the message from here, a failed write included.
                _session.enqueueMessage(_chatId, text);
                Q_EMIT keySent();
            });
        }
        _rows->addLayout(row);
    }
    // A temporary key without text supplies the height, which depends on the font alone. With a
    // hint of 39 a row takes 39 + 2 * 2 = 43, so two rows give 86 and six are cut to 4 * 43 = 172
    // and scroll.
    const int rowHeight = ReplyKeyboardKey(QString()).sizeHint().height() + 2 * kKeyGap;
    _scroll->setFixedHeight(std::min(_rows->count(), kVisibleRows) * rowHeight);
}

void ReplyKeyboardBar::_retranslate() {
    _hide->setToolTip(L::hideTheKeyboard());
    _hide->setAccessibleName(L::hideTheKeyboard());
}

void ReplyKeyboardBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), keyboardPanelColor(kit::theme()));
}

void ReplyKeyboardBar::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The panel colour is read from the theme while painting, so a repaint is all that is needed.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        update();
}

} // namespace zuno
