/*
 * Supplies the small parts of the poll page: a text cut at a grapheme limit, the quiz mark, a
 * switch with title and subtitle, and a layout that wraps chips onto new lines. The mark and the
 * switch row report clicks and take their state from setMarked and setChecked, neither of which
 * answers with a toggled signal. In the layout one pass, _place, both measures and positions, so
 * the height reported for a width matches the lines laid out in it.
 */
#include "screens/compose/poll_create_widgets.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "store/chat_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

// UTF-16 units are compared first because a grapheme takes at least one, so a text that short fits
// without counting. With a limit of 100, 60 emoji of two units each have size 120 but count as 60
// and pass. A limit of zero or less means no limit.
std::optional<QString> beyondCharacterLimit(const QString& text, int max) {
    if (max <= 0 || text.size() <= max || graphemeCount(text) <= max)
        return std::nullopt;
    return firstGraphemes(text, max);
}

// ---- the quiz mark ----

PollMarkButton::PollMarkButton(QWidget* parent) : kit::IconButton(QString(), QString(), parent) {}

void PollMarkButton::setMarked(bool marked) {
    if (_marked == marked)
        return;
    _marked = marked;
    update();
}

QString PollMarkButton::glyph() const {
    return _marked ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked");
}

void PollMarkButton::paintEvent(QPaintEvent* e) {
    kit::IconButton::paintEvent(e); // the hover layer and the focus ring
    const QColor color =
        _marked ? kit::colors::green600 : kit::theme().color(ColorRole::onSurfaceVariant);
    QPainter p(this);
    const int size = 24;
    p.drawPixmap(QRect((width() - size) / 2, (height() - size) / 2, size, size),
                 kit::iconPixmap(glyph(), color, size, devicePixelRatioF()));
}

// ---- the switch row ----

PollSwitchRow::PollSwitchRow(QWidget* parent) : kit::TapRow(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    _title = kit::makeLabel(QString(), TextStyle::bodyLarge, ColorRole::onSurface, this);
    _title->setWordWrap(true);
    _subtitle = kit::makeLabel(QString(), TextStyle::bodyMedium, ColorRole::onSurfaceVariant, this);
    _subtitle->setWordWrap(true);
    for (QLabel* label : {_title, _subtitle}) {
        // Lets a click on the text reach the row, whose tap handler flips the switch.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    _switch = new kit::Switch(this);
    _switch->setFocusPolicy(Qt::NoFocus); // the row is the one stop for the keyboard
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    // The switch itself and a tap on the row both flip it.
    connect(_switch, &QAbstractButton::toggled, this, &PollSwitchRow::toggled);
    setOnTap([this] {
        if (_switch->isEnabled())
            _switch->click();
    });
}

void PollSwitchRow::setTexts(const QString& title, const QString& subtitle) {
    _title->setText(title);
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty()); // a lone title centres beside the switch
    _switch->setAccessibleName(title);
    _switch->setAccessibleDescription(subtitle);
}

QString PollSwitchRow::title() const { return _title->text(); }

void PollSwitchRow::setChecked(bool on) {
    // Without the blocker a refresh from the form would come back as toggled, as if the user had
    // flipped the switch.
    const QSignalBlocker quiet(_switch);
    _switch->setChecked(on);
}

bool PollSwitchRow::isChecked() const { return _switch->isChecked(); }

void PollSwitchRow::changeEvent(QEvent* e) {
    kit::TapRow::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        const bool on = isEnabled();
        kit::setTextColor(_title, on ? ColorRole::onSurface : ColorRole::onSurfaceVariant);
        _title->setEnabled(on);
        _subtitle->setEnabled(on);
    }
}

// ---- the wrapping row ----

PollWrapLayout::PollWrapLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass; takeAt returns null once the list is empty, which ends
// the loop.
PollWrapLayout::~PollWrapLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void PollWrapLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* PollWrapLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

// Asks for all items on one line: widths 60 and 70 with a gap of 8 give 138.
QSize PollWrapLayout::sizeHint() const {
    int width = 0, height = 0;
    for (const QLayoutItem* item : _items) {
        const QSize hint = item->sizeHint();
        width += hint.width() + (width ? _gap : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width, height).grownBy(m);
}

QSize PollWrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    return size.grownBy(contentsMargins());
}

int PollWrapLayout::heightForWidth(int width) const { return _place(QRect(0, 0, width, 0), false); }

void PollWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int PollWrapLayout::_place(const QRect& outer, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect rect = outer.marginsRemoved(m);
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    for (QLayoutItem* item : _items) {
        // The item of a hidden widget is empty and takes neither room nor gap.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a line stays there even if it is too wide, and the + 1 is needed
        // because QRect::right is the last column inside. In a width of 200 with a gap of 8, items
        // 90, 80 and 70 wide go to x 0, x 98 and, as 186 + 70 passes 200, x 0 of the next line; at
        // 32 high each, the total is 72.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.top() + m.bottom();
}

} // namespace zuno
