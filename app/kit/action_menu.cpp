/*
 * Shows a list of choices as a popup at a point or as a bottom sheet, waits until it has closed,
 * and then runs or returns what was picked. showActionMenu and showPopupMenu build the rows,
 * register them with MenuKeys for arrow-key movement, and let a click record the choice and close
 * the form. The coroutine resumes after the close, so an action does not run while its menu is
 * still open. ActionMenuTarget is the other end: it wraps a child and turns taps, long presses,
 * right clicks and keys into its callbacks.
 */
#include "kit/action_menu.h"

#include "core/completer.h"
#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/focus_marks.h"
#include "kit/focus_return.h"
#include "kit/icons.h"
#include "kit/overlay.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_session.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kit {

namespace {
constexpr int popupRowHeight = 48;
constexpr int sheetRowHeight = 56;
constexpr int rowPadH = 16;
constexpr int rowIconGap = 14;
constexpr int popupMinWidth = 200;
constexpr int popupMaxWidth = 320;
constexpr int popupPadV = 8;
constexpr int popupShadow = 8; // room around the surface for its shadow
constexpr int reactionSpacing = 4;
constexpr int reactionPadH = 8;
constexpr int reactionSize = 44;
constexpr int reactionFontPx = 22;
constexpr qreal sheetHeightFactor = 0.85;
constexpr int sheetBottomPad = 12;
constexpr int sheetTopPad = 8; // clear of the rounded top edge
constexpr int popupFadeMs = 120;

// A widget whose content wraps reports a sizeHint that takes no account of the width it will
// really get, so heightForWidth is preferred where it is offered.
int preferredHeight(const QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

QColor stateLayer(qreal alpha) {
    QColor c = theme().color(ColorRole::onSurface);
    c.setAlphaF(float(alpha));
    return c;
}

// A menu line's hover, press and keyboard-focus marks, over its whole rectangle.
void paintLineState(QAbstractButton* line) {
    const bool keyboardFocus = FocusMarks::shown(line);
    if (!(line->underMouse() || line->isDown() || keyboardFocus))
        return;
    QPainter p(line);
    // Press wins over keyboard focus and focus over hover, with opacities of 0.12, 0.10 and 0.06.
    p.fillRect(line->rect(), stateLayer(line->isDown() ? 0.12 : (keyboardFocus ? 0.10 : 0.06)));
    if (keyboardFocus)
        paintFocusRing(p, QRectF(line->rect()), 0, theme().textColor(ColorRole::primary));
}
} // namespace

// ---- placement and anchors ------------------------------------------------

std::optional<QPoint> longPressMenuAnchor(std::optional<QInputDevice::DeviceType> device, QPoint globalPos) {
    // A finger gets the sheet. Phones tick here; desktop systems have no haptics to ask.
    if (device == QInputDevice::DeviceType::TouchScreen)
        return std::nullopt;
    // An empty device compares unequal to TouchScreen, so a press from an unknown device gets the
    // popup at its position, as a mouse does.
    return globalPos;
}

// Each axis is solved alone. On a screen 1920 wide, a menu of 200 at x = 1900 would end at 2100,
// so it flips to start at 1700. If neither side has room it slides back: 300 wide at 100 on a span
// of 350 starts at 50. The lower bound is applied last, so a menu larger than the screen keeps its
// start visible.
QPoint placeMenu(QPoint anchor, QSize size, const QRect& screen) {
    const auto axis = [](int at, int extent, int low, int high) {
        int start = at;
        if (start + extent > high && at - extent >= low)
            start = at - extent; // open towards the other side
        return std::max(low, std::min(start, high - extent));
    };
    // The far edges are computed as left plus width and top plus height because QRect::right() and
    // bottom() are one pixel less.
    return {axis(anchor.x(), size.width(), screen.left(), screen.left() + screen.width()),
            axis(anchor.y(), size.height(), screen.top(), screen.top() + screen.height())};
}

// ---- MenuRow ---------------------------------------------------------------

MenuRow::MenuRow(const MenuAction& action, int height, QWidget* parent)
    : QAbstractButton(parent), _height(height), _destructive(action.destructive) {
    setObjectName(QStringLiteral("actionMenuEntry"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(action.label);
    if (!action.icon.isEmpty()) {
        _icon = new IconView(action.icon, 24, this);
        _icon->setObjectName(QStringLiteral("actionMenuEntryIcon"));
        _icon->setColorRole(int(_destructive ? ColorRole::error : ColorRole::onSurfaceVariant));
        // The icon and the label let the mouse through, so clicks and hover reach the row itself.
        _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _label = new ClampedLabel(action.label, 1, this);
    _label->setObjectName(QStringLiteral("actionMenuEntryLabel"));
    setTextStyle(_label, TextStyle::bodyLarge);
    setTextColor(_label, _destructive ? ColorRole::error : ColorRole::onSurface);
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    FocusMarks::I();
}

QString MenuRow::label() const { return _label->text(); }

// With an icon and a text 100 px wide this is 32 + 38 + 100 + 2 = 172; the last 2 are slack for
// the label.
QSize MenuRow::sizeHint() const {
    const int iconPart = _icon ? 24 + rowIconGap : 0;
    _label->ensurePolished(); // the text style's font comes with the style sheet
    return {2 * rowPadH + iconPart + _label->fontMetrics().horizontalAdvance(_label->text()) + 2, _height};
}

// Does not depend on the text: it leaves 40 px for the label, which is then clamped to one line.
QSize MenuRow::minimumSizeHint() const { return {2 * rowPadH + (_icon ? 24 + rowIconGap : 0) + 40, _height}; }

// The row has no layout, so this is what positions its children. The label takes what remains
// beside the icon, not less than zero, and both are centred vertically.
void MenuRow::_layoutChildren() {
    int x = rowPadH;
    if (_icon) {
        _icon->move(x, (height() - 24) / 2);
        x += 24 + rowIconGap;
    }
    const int w = std::max(0, width() - x - rowPadH);
    const int h = _label->heightForWidth(w);
    _label->setGeometry(x, (height() - h) / 2, w, h);
}

void MenuRow::resizeEvent(QResizeEvent*) { _layoutChildren(); }

bool MenuRow::event(QEvent* e) {
    // The hover mark is drawn from underMouse(), so entering and leaving must each cause a
    // repaint.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void MenuRow::keyPressEvent(QKeyEvent* e) {
    // QAbstractButton itself answers to Space; clickOnEnter sees the key first, and what it does
    // not take goes on to the base class.
    if (!clickOnEnter(this, e))
        QAbstractButton::keyPressEvent(e);
}

void MenuRow::paintEvent(QPaintEvent*) { paintLineState(this); }

namespace {

// ---- the reaction row ------------------------------------------------------

// A button inside a menu: hovering repaints it, Return and Enter press it.
class MenuButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!clickOnEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
};

// One quick reaction: the emoji itself, large, on a round button.
class ReactionButton : public MenuButton {
public:
    explicit ReactionButton(const QString& reaction, QWidget* parent = nullptr) : MenuButton(parent) {
        setObjectName(QStringLiteral("actionMenuReaction"));
        setText(reaction);
        setAccessibleName(reaction);
        setFixedSize(reactionSize, reactionSize);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(reactionFontPx);
        // The colour emoji fonts first, so that every reaction is drawn in colour.
        f.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                       QStringLiteral("Apple Color Emoji"), f.family()});
        // The widget's own family stays last in the list, so a reaction made of ordinary text
        // still has a font to fall back on.
        setFont(f);
        FocusMarks::I();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(stateLayer(isDown() ? 0.12 : 0.08));
            p.drawEllipse(QRectF(rect()));
        }
        p.setPen(theme().color(ColorRole::onSurface));
        p.setFont(font());
        // Plain text always: a reaction is never markup.
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (FocusMarks::shown(this))
            paintFocusRing(p, QRectF(rect()), width() / 2.0, theme().textColor(ColorRole::primary));
    }
};

// The reactions in lines that wrap, 4 px apart.
class ReactionRow : public QWidget {
public:
    // The palette button is appended after the reactions. showActionMenu depends on that order: it
    // matches reactions by index and takes the palette from the back.
    ReactionRow(const QStringList& reactions, bool palette, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("actionMenuReactions"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        for (const QString& r : reactions)
            _items.push_back(new ReactionButton(r, this));
        if (palette) {
            auto* more = new IconButton(QStringLiteral("add_reaction"), zuno::L::reaction(), this);
            more->setObjectName(QStringLiteral("actionMenuPalette"));
            more->setFixedSize(reactionSize, reactionSize);
            _items.push_back(more);
        }
    }
    const std::vector<QWidget*>& items() const { return _items; }

    bool hasHeightForWidth() const override { return true; }
    // Measuring and moving share _place, so the height promised to the parent and the lines
    // actually laid out cannot disagree.
    int heightForWidth(int w) const override { return _place(w, false); }
    // The hint is for a single line: six buttons need 16 + 6 * 44 + 5 * 4 = 300 px. A narrower
    // width is handled by heightForWidth.
    QSize sizeHint() const override {
        const int n = int(_items.size());
        const int w = 2 * reactionPadH + n * reactionSize + std::max(0, n - 1) * reactionSpacing;
        return {w, reactionSize + 2 * reactionSpacing};
    }
    QSize minimumSizeHint() const override { return {2 * reactionPadH + reactionSize, reactionSize}; }

protected:
    void resizeEvent(QResizeEvent*) override { _place(width(), true); }

private:
    int _place(int width, bool move) const {
        // The right edge is kept far enough out for one button, however narrow the widget is.
        const int right = std::max(reactionPadH + reactionSize, width - reactionPadH);
        int x = reactionPadH, y = reactionSpacing;
        for (QWidget* item : _items) {
            // The first button of a line is not wrapped, which rules out empty lines. At a width
            // of 200 the edge is 192: buttons start at 8, 56 and 104, and a fourth would end at
            // 152 + 44 = 196, so it moves down. Four buttons then give a height of 100.
            if (x > reactionPadH && x + reactionSize > right) {
                x = reactionPadH;
                y += reactionSize + reactionSpacing;
            }
            if (move)
                item->setGeometry(x, y, reactionSize, reactionSize);
            x += reactionSize + reactionSpacing;
        }
        return y + reactionSize + reactionSpacing;
    }
    std::vector<QWidget*> _items;
};

// ---- keyboard --------------------------------------------------------------

// Arrow keys over the menu's lines: Up and Down go from line to line (round the
// ends, as menus do), Left and Right along the reaction line, Home and End to
// the first and last line. Enter, Space and Escape stay with the controls.
class MenuKeys : public QObject {
public:
    MenuKeys(QWidget* owner, QScrollArea* scroll) : QObject(owner), _owner(owner), _scroll(scroll) {
        // The owner is watched too, because it holds the focus when a menu is opened with the
        // pointer and no line has been picked.
        owner->installEventFilter(this);
    }
    // Lines are walked in the order they are added, so add them from top to bottom. Each must hold
    // at least one widget, since _focus indexes into it.
    void addLine(std::vector<QWidget*> line) {
        for (QWidget* w : line)
            w->installEventFilter(this);
        _lines.push_back(std::move(line));
    }
    bool empty() const { return _lines.empty(); }
    // Needs at least one line; callers ask empty() first.
    void focusFirst(Qt::FocusReason reason) { _focus(0, 0, reason); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        // Arrow keys can carry the keypad modifier (on macOS they do), so it is ignored. Any other
        // modifier leaves the key to the focused control.
        if (key->modifiers() & ~Qt::KeypadModifier || _lines.empty())
            return false;
        // Line -1 stands for the owner itself, with no entry focused yet.
        int line = -1, column = 0;
        for (int i = 0; i < int(_lines.size()); ++i)
            for (int j = 0; j < int(_lines[i].size()); ++j)
                if (_lines[i][j] == watched) {
                    line = i;
                    column = j;
                }
        if (line < 0 && watched != _owner)
            return false;
        const int count = int(_lines.size());
        switch (key->key()) {
        case Qt::Key_Down:
            _focus(line < 0 ? 0 : (line + 1) % count, 0);
            return true;
        case Qt::Key_Up:
            _focus(line < 0 ? count - 1 : (line + count - 1) % count, 0);
            return true;
        case Qt::Key_Home:
            _focus(0, 0);
            return true;
        case Qt::Key_End:
            _focus(count - 1, 0);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (line < 0)
                return false;
            const int next = column + (key->key() == Qt::Key_Right ? 1 : -1);
            if (next >= 0 && next < int(_lines[line].size()))
                _focus(line, next);
            // Consumed even at the end of a line or in a line of one, because QAbstractButton
            // would otherwise use the arrow for its own focus movement.
            return true;
        }
        default:
            return false;
        }
    }

private:
    void _focus(int line, int column, Qt::FocusReason reason = Qt::TabFocusReason) {
        QWidget* w = _lines[line][std::min(column, int(_lines[line].size()) - 1)];
        w->setFocus(reason);
        if (_scroll)
            _scroll->ensureWidgetVisible(w, 0, 0);
    }
    QWidget* _owner;
    QScrollArea* _scroll;
    std::vector<std::vector<QWidget*>> _lines;
};

// The returned scroll area takes ownership of the content, which is stretched to the viewport's
// width, so rows wrap or clamp instead of scrolling sideways.
QScrollArea* plainScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("actionMenuScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area stays out of the focus chain; _focus brings a line into view when it is
    // reached by key.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on; the menu's surface shows through
    return scroll;
}

// ---- the popup form --------------------------------------------------------

class MenuPopup : public QWidget {
public:
    // Being a child of the context's window, the popup is deleted along with it. The point to
    // return the focus to is set up here, before open() moves the focus.
    explicit MenuPopup(QWidget* context)
        : QWidget(context->window(), Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          _returnTo(context->window()) {
        setObjectName(QStringLiteral("actionMenuPopup"));
        // The margin around the surface must be see-through, since the shadow is painted there
        // inside the popup's own window.
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(popupShadow, popupShadow, popupShadow, popupShadow);
        outer->setSpacing(0);
        _column = new QWidget;
        _layout = new QVBoxLayout(_column);
        _layout->setContentsMargins(0, popupPadV, 0, popupPadV);
        _layout->setSpacing(0);
        _scroll = plainScroll(_column, this);
        outer->addWidget(_scroll);
        _keys = new MenuKeys(this, _scroll);
    }
    // If the window deletes the popup without finish() having run, whoever awaits closed() is
    // still released.
    ~MenuPopup() override { _done.complete(true); }

    QVBoxLayout* column() const { return _layout; }
    MenuKeys* keys() const { return _keys; }

    // Opens with the surface's corner at `anchor` (the top-right one when
    // `alignEnd`), kept on the screen there.
    void open(QPoint anchor, bool animate, bool alignEnd = false) {
        // An anchor outside all screens falls back to the parent's screen, then to the primary
        // one, and at last to a fixed area.
        QScreen* screen = QGuiApplication::screenAt(anchor);
        if (!screen)
            screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
        // A column that asks for 150 px gets 200, and one that asks for 400 gets 320.
        const int w = std::clamp(_column->sizeHint().width(), popupMinWidth, std::min(popupMaxWidth, area.width()));
        // A menu taller than the screen is cut to the screen's height less the shadow, and its
        // entries scroll.
        const int h = std::min(preferredHeight(_column, w), area.height() - 2 * popupShadow);
        const QPoint at = placeMenu(alignEnd ? anchor - QPoint(w, 0) : anchor, QSize(w, h), area);
        // Placement is worked out for the visible surface, then the window is grown by the shadow
        // on each side: a surface of 200 x 300 at (100, 100) becomes a window of 216 x 316 at (92,
        // 92).
        setGeometry(QRect(at - QPoint(popupShadow, popupShadow), QSize(w + 2 * popupShadow, h + 2 * popupShadow)));
        if (animate) {
            // Made transparent before show(), or the popup would flash at full opacity ahead of
            // the fade.
            setWindowOpacity(0.0);
            auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
            fade->setObjectName(QStringLiteral("actionMenuFade"));
            fade->setDuration(popupFadeMs);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
        show();
        // Opened from the keyboard, the first entry takes the focus; with the
        // pointer nothing is picked until an arrow key is pressed.
        if (FocusMarks::I().keyboardDriven() && !_keys->empty())
            _keys->focusFirst(Qt::TabFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
    }

    // The one way out for a pick, Escape, an outside click and a hidden window. Calling it again
    // has no effect.
    void finish() {
        if (_closed)
            return;
        // Must be set before hide(), because hideEvent calls finish() again.
        _closed = true;
        hide();
        // Deletion is deferred because this can run inside the click handler of a row that belongs
        // to the popup.
        deleteLater();
        // The focus goes back before the waiter is released, so whatever the chosen action opens
        // can take it afterwards.
        _returnTo.restore(this);
        auto done = _done; // the waiter may run on past this popup
        done.complete(true);
    }

    QCoro::Task<> closed() {
        // The copy lives in the coroutine's frame, so the wait does not read a member of a popup
        // that may already be deleted.
        auto done = _done;
        co_await done.wait();
    }

protected:
    void hideEvent(QHideEvent*) override { finish(); } // a click outside, or the window went away
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            finish();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        const Theme& t = theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF surface = QRectF(rect()).adjusted(popupShadow, popupShadow, -popupShadow, -popupShadow);
        const qreal r = t.metrics.menuRadius;
        // A soft shadow: a few widening rounded rectangles, faint and lower.
        QColor shade = t.color(ColorRole::shadow);
        // i runs 8, 6, 4, 2. The widest rectangle has an alpha of 0.045 * 2 / 8 = 0.011 and the
        // narrowest 0.045, and since they overlap the shadow darkens towards the surface. The +2
        // on both vertical edges shifts it down.
        for (int i = popupShadow; i > 0; i -= 2) {
            shade.setAlphaF(float(0.045 * (popupShadow - i + 2) / popupShadow));
            QPainterPath path;
            path.addRoundedRect(surface.adjusted(-i, -i + 2, i, i + 2), r + i, r + i);
            p.fillPath(path, shade);
        }
        QPainterPath body;
        body.addRoundedRect(surface, r, r);
        p.fillPath(body, t.color(ColorRole::surfaceContainer));
        if (t.isDark()) {
            p.setPen(QPen(t.color(ColorRole::outlineVariant), 1));
            p.drawPath(body);
        }
    }

private:
    QWidget* _column;
    QVBoxLayout* _layout;
    QScrollArea* _scroll;
    MenuKeys* _keys;
    FocusReturnPoint _returnTo;
    bool _closed = false;
    core::Completer<bool> _done;
};

// ---- the sheet form --------------------------------------------------------

// The header, then the entries scrolling under it; a short menu makes a short
// sheet, a long one stops at 0.85 of the height the sheet is offered.
class MenuSheetBody : public QWidget {
public:
    // No layout of its own: parent layouts ask a widget with a layout for the
    // layout's height, and this body's height is its own rule.
    MenuSheetBody(QWidget* header, QWidget* content) : _header(header), _content(content) {
        setObjectName(QStringLiteral("actionMenuSheetBody"));
        // The header is optional, and the body becomes its parent; it stays above the scroll area
        // and does not move with the entries.
        if (_header) {
            _header->setParent(this);
            _header->installEventFilter(this);
        }
        auto* holder = new QWidget;
        auto* inner = new QVBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, sheetBottomPad);
        inner->setSpacing(0);
        inner->addWidget(content);
        // The stretch takes up spare height, so the entries stay at the top.
        inner->addStretch(0);
        _scroll = plainScroll(holder, this);
        _keys = new MenuKeys(this, _scroll);
        // The scroll area keeps the content's size changes from reaching the sheet.
        content->installEventFilter(this);
    }
    MenuKeys* keys() const { return _keys; }

    bool hasHeightForWidth() const override { return true; }
    // With 800 px offered the cap is 680. A header of 60 over three rows of 56 needs 8 + 60 + 168
    // + 12 = 248 and gets it; twenty rows need 1200, so the sheet stops at 680 and the rows
    // scroll.
    int heightForWidth(int w) const override {
        const int h = sheetTopPad + _headerHeight(w) + preferredHeight(_content, w) + sheetBottomPad;
        return std::min(h, int(_offeredHeight() * sheetHeightFactor));
    }
    QSize sizeHint() const override {
        // Before the first layout there is no useful width, so 400 stands in for it.
        return {_content->sizeHint().width(), heightForWidth(width() > 0 ? width() : 400)};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Uses the same header measure as heightForWidth, so in a sheet of the asked-for height
        // the entries get exactly the rest.
        const int top = sheetTopPad + _headerHeight(width());
        if (_header)
            _header->setGeometry(0, sheetTopPad, width(), top - sheetTopPad);
        _scroll->setGeometry(0, top, width(), std::max(0, height() - top));
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // updateGeometry makes the parent ask for the height again, so the sheet follows entries
        // or a header that change size while it is open.
        if ((watched == _content || watched == _header) && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::eventFilter(watched, e);
    }

private:
    int _offeredHeight() const {
        // Looked up on demand, because the body is built before it is placed in an overlay. The
        // result is kept, so the signal is connected when an overlay is found and not on each size
        // query.
        if (!_overlay) {
            _overlay = ModalOverlay::of(this);
            if (_overlay) {
                // Size queries are const, but connecting needs a non-const receiver.
                auto* self = const_cast<MenuSheetBody*>(this);
                connect(_overlay, &ModalOverlay::availableHeightChanged, self, [self] { self->updateGeometry(); });
            }
        }
        if (_overlay)
            return _overlay->availableHeight();
        // Outside an overlay the window's height is used, or 720 while the body is its own window.
        return window() && window() != this ? window()->height() : 720;
    }
    int _headerHeight(int w) const { return _header ? preferredHeight(_header, w) : 0; }

    QWidget* _header;
    QWidget* _content;
    QScrollArea* _scroll;
    MenuKeys* _keys;
    mutable QPointer<ModalOverlay> _overlay;
};

} // namespace

// ---- showActionMenu ---------------------------------------------------------

QCoro::Task<> showActionMenu(QWidget* context, std::vector<MenuAction> entries, std::optional<QPoint> globalPos,
                             ActionMenuOptions options) {
    // Reactions without a handler are left out, and the palette button goes with them because it
    // lives in the same row.
    const bool showReactions = !options.reactions.isEmpty() && bool(options.onReaction);
    // What the user picked runs once the menu is gone; `close` closes the form
    // that is open. Shared with the controls, which may outlive this frame.
    struct Choice {
        std::function<void()> then;
        std::function<void(QWidget*)> close;
        bool made = false;
    };
    auto choice = std::make_shared<Choice>();

    // Created without a parent; the popup's column or the sheet's body takes it over below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("actionMenuContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::vector<std::vector<QWidget*>> lines;

    // Wires a control so that a click records the action and closes the form without running the
    // action. The control is also the connection's context, so the connection ends with it.
    const auto pick = [choice](QAbstractButton* control, std::function<void()> then) {
        QObject::connect(control, &QAbstractButton::clicked, control, [choice, control, then = std::move(then)] {
            if (std::exchange(choice->made, true))
                return; // a second click while the menu closes
            choice->then = then;
            if (choice->close)
                choice->close(control);
        });
    };

    if (showReactions) {
        auto* row = new ReactionRow(options.reactions, bool(options.onPalette));
        const auto& items = row->items();
        // Counts over the reactions and not over items, which may hold the palette button as one
        // more at the end.
        for (int i = 0; i < options.reactions.size(); ++i)
            pick(static_cast<QAbstractButton*>(items[size_t(i)]),
                 [onReaction = options.onReaction, text = options.reactions[i]] { onReaction(text); });
        if (options.onPalette)
            pick(static_cast<QAbstractButton*>(items.back()), options.onPalette);
        column->addWidget(row);
        lines.push_back(items);
    }
    const int rowHeight = globalPos ? popupRowHeight : sheetRowHeight;
    for (const MenuAction& action : entries) {
        auto* row = new MenuRow(action, rowHeight);
        pick(row, action.onTap);
        column->addWidget(row);
        lines.push_back({row});
    }

    // A position means a popup there; without one the same content goes into a bottom sheet.
    if (globalPos) {
        auto* popup = new MenuPopup(context);
        if (options.header) {
            auto* holder = new QWidget;
            holder->setObjectName(QStringLiteral("actionMenuHeader"));
            holder->setFixedHeight(popupRowHeight);
            // The header is also not handed to MenuKeys, so the arrow keys pass it by.
            holder->setEnabled(false); // an entry that cannot be chosen
            auto* h = new QVBoxLayout(holder);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(options.header);
            popup->column()->addWidget(holder);
        }
        popup->column()->addWidget(content);
        for (auto& line : lines)
            popup->keys()->addLine(line);
        // The window may delete the popup on its own, so the closing callback checks a guarded
        // pointer instead of keeping a bare one.
        QPointer<MenuPopup> guard = popup;
        choice->close = [guard](QWidget*) {
            if (guard)
                guard->finish();
        };
        popup->open(*globalPos, AnimationPolicy::allowsMenuAnimations());
        co_await popup->closed();
    } else {
        auto* body = new MenuSheetBody(options.header, content);
        for (auto& line : lines)
            body->keys()->addLine(line);
        choice->close = [](QWidget* control) { closeModal(control); };
        SheetOptions sheet;
        sheet.objectName = QStringLiteral("actionMenuSheet");
        // The task is held and not awaited at once: the focus can be set only while the sheet is
        // up, and an immediate await would not return before it had closed.
        auto open = openBottomSheet(context, body, sheet); // up at once; completes when closed
        // The first line takes the focus, without a ring unless the keyboard is in use.
        if (!body->keys()->empty())
            body->keys()->focusFirst(Qt::OtherFocusReason);
        co_await std::move(open);
    }
    // The menu has closed (without a result); now the choice may open what it likes.
    choice->made = true;
    // From here a late click finds `made` set and does nothing, and the callback no longer refers
    // to a closed form.
    choice->close = nullptr;
    // Empty when the menu was dismissed without a pick. Taking the function out also frees what it
    // captured once it has run, even if a control still holds the shared state.
    if (auto then = std::exchange(choice->then, {}))
        then();
}

// ---- ActionMenuTarget --------------------------------------------------------

// The focus ring, drawn over the child.
class ActionMenuTarget::Ring : public QWidget {
public:
    // A separate widget because children are painted over their parent: a ring drawn by the target
    // itself would lie under the child.
    explicit Ring(ActionMenuTarget* target) : QWidget(target), _target(target) {
        // It covers the whole target, so the mouse must pass through it to reach the content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!FocusMarks::shown(_target))
            return;
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 8, theme().textColor(ColorRole::primary));
    }

private:
    ActionMenuTarget* _target;
};

ActionMenuTarget::ActionMenuTarget(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), _child(child), _options(std::move(options)) {
    setObjectName(QStringLiteral("actionMenuTarget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    // Without interaction no ring is created, which is why the handlers below test _ring before
    // using it.
    if (!isInteractive()) {
        setFocusPolicy(Qt::NoFocus);
        return;
    }
    setSkipTraversal(_options.skipTraversal);
    _ring = new Ring(this);
    _ring->setGeometry(rect());
    _ring->raise();
    FocusMarks::I();
}

ActionMenuTarget::~ActionMenuTarget() = default;

// With skip set, a click can still focus the target but Tab passes it by. A target that is not
// interactive keeps its policy.
void ActionMenuTarget::setSkipTraversal(bool skip) {
    _options.skipTraversal = skip;
    if (isInteractive())
        setFocusPolicy(skip ? Qt::ClickFocus : Qt::StrongFocus);
}

void ActionMenuTarget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (_ring) {
        _ring->setGeometry(rect());
        // Raised again so that it stays above widgets added or restacked since the last resize.
        _ring->raise();
    }
}

void ActionMenuTarget::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The flag is tested last, so it is used up when the focus is really taken; a later hide and
    // show does not pull the focus back.
    if (_options.autofocus && isInteractive() && !std::exchange(_autofocusDone, true))
        setFocus(Qt::OtherFocusReason);
}

void ActionMenuTarget::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The ring is a widget of its own, so a focus change on the target does not repaint it.
    if (_ring)
        _ring->update();
}

void ActionMenuTarget::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (_ring)
        _ring->update();
}

void ActionMenuTarget::_openAt(std::optional<QPoint> globalPos) {
    if (!_options.menu)
        return;
    auto menu = _options.menu; // the menu may rebuild and delete this target
    menu(this, globalPos);
}

void ActionMenuTarget::_openAtCentre() { _openAt(mapToGlobal(rect().center())); }

// Runs when the press has been held for longPressMs. Opening the menu comes last because it may
// delete this target, so no member may be touched after it.
void ActionMenuTarget::_longPress() {
    _longPressTimer.reset();
    // Keeps the release that follows from counting as a tap as well.
    _longPressFired = true;
    _openAt(longPressMenuAnchor(_pressDevice, _pressGlobal));
}

void ActionMenuTarget::mousePressEvent(QMouseEvent* e) {
    if (!isInteractive() || e->button() != Qt::LeftButton) {
        // Ignored presses go on to the parent widget, so other buttons keep working there.
        e->ignore();
        return;
    }
    _pressed = true;
    _longPressFired = false;
    _pressGlobal = e->globalPosition().toPoint();
    _pressDevice.reset();
    // Kept until the timer fires, when the event is gone; longPressMenuAnchor uses it to tell a
    // finger from a mouse.
    if (const QPointingDevice* device = e->pointingDevice())
        _pressDevice = device->type();
    // The timer runs only when there is a menu to open. Without one a long hold is still a tap
    // when released.
    if (_options.menu)
        _longPressTimer = core::Clock::I().singleShot(longPressMs, [this] { _longPress(); });
    e->accept();
}

void ActionMenuTarget::mouseMoveEvent(QMouseEvent* e) {
    // Moving away turns the press into a drag or a scroll: neither tap nor menu.
    if (_pressed
        && (e->globalPosition().toPoint() - _pressGlobal).manhattanLength() > QApplication::startDragDistance()) {
        // Clearing this makes the coming release be ignored, and dropping the timer keeps the menu
        // from opening. With a drag distance of 10, a move of (6, 5) counts as 11 and ends the
        // press.
        _pressed = false;
        _longPressTimer.reset();
    }
    // Moves are passed on to the parent in either case, so a surrounding view can scroll or drag
    // with them.
    e->ignore();
}

void ActionMenuTarget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_pressed) {
        e->ignore();
        return;
    }
    _pressed = false;
    _longPressTimer.reset();
    // Read before the flag is cleared on the next line. A release outside the target is no tap,
    // even if the press began inside.
    const bool tap = !_longPressFired && rect().contains(e->position().toPoint());
    _longPressFired = false;
    e->accept();
    if (tap && _options.onTap) {
        auto onTap = _options.onTap; // the tap may delete this target
        onTap();
    }
}

void ActionMenuTarget::contextMenuEvent(QContextMenuEvent* e) {
    if (!_options.menu) {
        e->ignore();
        return;
    }
    e->accept();
    // A request from the keyboard has no useful pointer position, so the menu opens at the
    // target's centre.
    if (e->reason() == QContextMenuEvent::Mouse)
        _openAt(e->globalPos());
    else
        _openAtCentre();
}

void ActionMenuTarget::keyPressEvent(QKeyEvent* e) {
    // Keys on the numeric pad carry their own modifier, which must not make Space or Shift+F10
    // fail to match.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (_options.onTap && (isEnterKey(e) || (e->key() == Qt::Key_Space && mods == Qt::NoModifier))) {
        e->accept();
        // Repeats of a held key are accepted but not acted on, so holding Enter runs the tap once.
        if (!e->isAutoRepeat()) {
            // Copied for the same reason as in mouseReleaseEvent: the target may be gone before
            // the call returns.
            auto onTap = _options.onTap;
            onTap();
        }
        return;
    }
    if (_options.menu
        && ((e->key() == Qt::Key_Menu && mods == Qt::NoModifier)
            || (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))) {
        e->accept();
        // The target may be deleted during this call, so the method returns straight after it.
        _openAtCentre();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- showPopupMenu -------------------------------------------------------------

namespace {

constexpr int popupEntryPadH = 12;
constexpr int popupEntryPadV = 8;
constexpr qreal disabledOpacity = 0.38;

// A popup entry around the caller's content.
class PopupMenuRow : public MenuButton {
public:
    PopupMenuRow(const PopupMenuEntry& entry, QWidget* parent = nullptr) : MenuButton(parent) {
        setObjectName(entry.objectName);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(entry.accessibleName);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(popupEntryPadH, popupEntryPadV, popupEntryPadH, popupEntryPadV);
        layout->addWidget(entry.content);
        // The caller's content lets the mouse through, so a click anywhere on the entry presses
        // the row.
        entry.content->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!entry.enabled) {
            // The effect is applied to the content and not to the row.
            auto* dim = new QGraphicsOpacityEffect(entry.content);
            dim->setOpacity(disabledOpacity);
            entry.content->setGraphicsEffect(dim);
        }
        setEnabled(entry.enabled);
        FocusMarks::I();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A disabled entry shows no hover, press or focus marks.
        if (isEnabled())
            paintLineState(this);
    }
};

} // namespace

// Gives the value of the entry that was clicked, or nullopt when the popup closes without a pick.
QCoro::Task<std::optional<QString>> showPopupMenu(QWidget* anchor, std::vector<PopupMenuEntry> entries) {
    // Shared between this frame and the click handlers, because either may outlast the other.
    auto chosen = std::make_shared<std::optional<QString>>();
    auto* popup = new MenuPopup(anchor);
    QPointer<MenuPopup> guard = popup;
    for (const PopupMenuEntry& entry : entries) {
        auto* row = new PopupMenuRow(entry);
        popup->column()->addWidget(row);
        if (!entry.enabled)
            continue; // arrows pass it by
        popup->keys()->addLine({row});
        QObject::connect(row, &QAbstractButton::clicked, row, [chosen, guard, value = entry.value] {
            // A stored value doubles as the mark that a choice was made, so the first click wins.
            if (chosen->has_value())
                return; // a second click while the menu closes
            *chosen = value;
            if (guard)
                guard->finish();
        });
    }
    const bool leftToRight = anchor->layoutDirection() == Qt::LeftToRight;
    const QRect button = anchor->rect();
    // QRect's right() and bottom() are the last pixels inside, hence the +1: a 40 x 40 button
    // gives (40, 40). Left to right, the popup's right edge lines up with the button's; right to
    // left, it starts at the button's left edge.
    const QPoint corner = leftToRight ? QPoint(button.right() + 1, button.bottom() + 1) : button.bottomLeft();
    popup->open(anchor->mapToGlobal(corner), AnimationPolicy::allowsMenuAnimations(), leftToRight);
    co_await popup->closed();
    // Read after the popup has closed, when no later click can change it.
    co_return *chosen;
}

} // namespace kit
