/*
 * Lays a strip of tab chips and a "+" button along one edge and fills the rest with content built
 * for the selected tab. A change of tabs, theme, language or layout direction goes through
 * _rebuild, which drops a selection whose tab is gone, measures the labels, replaces the chips,
 * then sizes the strip and refreshes the content; the order matters, as later steps read what
 * earlier ones stored. Chips report clicks, focus and arrow keys back to the layout, which holds
 * the selection. An empty selection stands for the "All" chip.
 */
#include "ui/chat_tab_layout.h"

#include "kit/plain_tool_tip.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zuno {

using kit::ColorRole;

namespace {

constexpr qreal kRadius = 12;
constexpr int kMinExtent = 46;   // chips and the "+" button, each way
constexpr int kChipGap = 6;      // after each chip, along the strip
constexpr int kPadH = 6, kPadV = 5; // around the strip
constexpr qreal kVerticalScale = 0.75;
constexpr qreal kVerticalShare = 0.46; // of the available width, at most

QString ellipsis() { return QStringLiteral("…"); }

void paintChipShape(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border) {
    QPainterPath path;
    // The pen is centred on the path, so half a unit of inset keeps the 1 wide border inside `r`
    // instead of clipping its outer half.
    const QRectF shape = r.adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(shape, kRadius, kRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// The strip's own surface, so it reads as one bar whatever lies beneath.
class StripSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kit::theme().color(ColorRole::surface));
    }
};

// The outlined "+" button at the strip's end.
class SettingsButton final : public QAbstractButton {
public:
    explicit SettingsButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("chat-tab-settings"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        kit::FocusMarks::I();
        retranslate();
    }
    // Called again on each rebuild, because this button is kept while the chips are created anew
    // with fresh texts.
    void retranslate() {
        setToolTip(L::tabsConfigure());
        setAccessibleName(L::tabsConfigure());
    }
    QSize sizeHint() const override { return {kMinExtent, kMinExtent}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Keys that clickOnEnter does not take, such as Space, go to the button's own handling.
        if (!kit::clickOnEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        const auto& t = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintChipShape(p, rect(), t.color(ColorRole::surface), t.color(ColorRole::outline));
        if (underMouse() || isDown()) {
            QColor tint = t.color(ColorRole::onSurface);
            tint.setAlphaF(isDown() ? 0.12 : 0.08);
            QPainterPath path;
            // Inset by the border's width, with the radius reduced to match, so the tint stays off
            // the outline.
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
            p.fillPath(path, tint);
        }
        const int size = 22;
        const QPixmap glyph =
            kit::iconPixmap(QStringLiteral("add"), t.textColor(ColorRole::onSurfaceVariant), size, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - size) / 2.0, (height() - size) / 2.0), glyph);
        if (kit::FocusMarks::shown(this))
            kit::paintFocusRing(p, QRectF(rect()), kRadius, t.textColor(ColorRole::primary));
    }
};

} // namespace

// One chip: the icon and the shortened name; "All" has no id.
class ChatTabChip final : public QAbstractButton {
public:
    ChatTabChip(std::optional<QString> id, const QString& name, const QString& icon, QWidget* parent)
        : QAbstractButton(parent), _id(std::move(id)), _name(name), _label(ChatTabLayout::stripLabel(name)),
          _icon(icon) {
        // Reads the member, since the `id` argument was already moved into it.
        setObjectName(QStringLiteral("chat-tab-") + (_id ? *_id : QStringLiteral("all")));
        setCheckable(true); // announced as a button with its selected state
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The name is the user's own text: it is painted as plain text, never parsed.
        setAccessibleName(name);
        // A name shown whole needs no tool tip; a shortened one can be read in full there.
        if (_label != name)
            setToolTip(kit::plainToolTip(name));
        kit::FocusMarks::I();
    }

    const std::optional<QString>& tabId() const { return _id; }
    const QString& label() const { return _label; }
    const QString& iconName() const { return _icon; }

    // Must run before the chip is laid out, as sizeHint depends on all three values. In a column
    // the width policy is Ignored, so the chip takes the strip's width and a long label cannot
    // push the list wider.
    void setLook(const QFont& font, int iconSize, bool vertical) {
        _font = font;
        _iconSize = iconSize;
        _vertical = vertical;
        setSizePolicy(vertical ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Fixed);
        updateGeometry();
        update();
    }

    // Both callbacks stay empty until the layout sets them, so they are checked before each call.
    std::function<void()> onFocusIn;
    std::function<void(int step)> onStep; // -1 / +1 to a neighbour, ±1000 to the first / last

    // The paddings and gaps must agree with paintEvent, which centres the same content. In a row,
    // a 19 icon with a 40 wide label gives 12 + 19 + 6 + 40 + 12 = 89; a text 16 high gives 6 + 19
    // + 6 = 31, raised to 46.
    QSize sizeHint() const override {
        const QFontMetricsF fm(_font);
        const qreal labelWidth = fm.horizontalAdvance(_label);
        if (_vertical) {
            const int h = int(std::ceil(6 + _iconSize + 3 + fm.height() + 6));
            return {int(std::ceil(std::max<qreal>(_iconSize, labelWidth))) + 8, std::max(h, kMinExtent)};
        }
        const int w = int(std::ceil(12 + _iconSize + 6 + labelWidth + 12));
        const int h = int(std::ceil(6 + std::max<qreal>(_iconSize, fm.height()) + 6));
        return {w, std::max(h, kMinExtent)};
    }
    // In a row the full hint is also the minimum, so chips that do not fit make the list scroll
    // instead of being squeezed. In a column the width may shrink freely, as the label is scaled
    // when painted.
    QSize minimumSizeHint() const override { return _vertical ? QSize(0, sizeHint().height()) : sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& t = kit::theme();
        const bool selected = isChecked();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor fill = t.color(selected ? ColorRole::secondaryContainer : ColorRole::surface);
        const QColor border = t.color(selected ? ColorRole::primary : ColorRole::outlineVariant);
        const QColor ink = selected ? t.color(ColorRole::onSecondaryContainer) : t.textColor(ColorRole::onSurfaceVariant);
        paintChipShape(p, rect(), fill, border);
        if (underMouse() || isDown()) {
            QColor tint = ink;
            tint.setAlphaF(isDown() ? 0.12 : 0.06);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
            p.fillPath(path, tint);
        }

        const QPixmap glyph = kit::iconPixmap(_icon, ink, _iconSize, devicePixelRatioF());
        const QFontMetricsF fm(_font);
        const qreal labelWidth = fm.horizontalAdvance(_label);
        p.setFont(_font);
        p.setPen(ink);
        if (_vertical) {
            const qreal contentH = _iconSize + 3 + fm.height();
            const qreal top = (height() - contentH) / 2.0;
            p.drawPixmap(QPointF((width() - _iconSize) / 2.0, top), glyph);
            // A label wider than the chip is scaled down to fit, never cut.
            const qreal room = std::max<qreal>(width() - 8, 1);
            // A chip 60 wide leaves room for 52, so a label 65 wide is drawn at 0.8. The lower
            // bound of 1 on `room` keeps the scale positive in a chip of 8 or less.
            const qreal scale = labelWidth > room ? room / labelWidth : 1.0;
            p.save();
            // The origin moves to the label's centre, so that scaling shrinks it evenly around
            // that point and it stays centred under the icon.
            p.translate(width() / 2.0, top + _iconSize + 3 + fm.height() / 2.0);
            p.scale(scale, scale);
            p.drawText(QRectF(-labelWidth / 2.0, -fm.height() / 2.0, labelWidth + 1, fm.height()),
                       Qt::AlignCenter | Qt::TextSingleLine, _label);
            p.restore();
        } else {
            const qreal contentW = _iconSize + 6 + labelWidth;
            qreal x = (width() - contentW) / 2.0;
            // Painting is not mirrored by Qt, so the order is swapped by hand. In an 89 wide chip
            // with a 19 icon and a 40 label, `x` is 12: left to right the icon is at 12 and the
            // text at 37, right to left the text is at 12 and the icon at 58.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const qreal iconX = rtl ? x + contentW - _iconSize : x;
            const qreal textX = rtl ? x : x + _iconSize + 6;
            p.drawPixmap(QPointF(iconX, (height() - _iconSize) / 2.0), glyph);
            p.drawText(QRectF(textX, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::TextSingleLine, _label);
        }
        if (kit::FocusMarks::shown(this))
            kit::paintFocusRing(p, QRectF(rect()), kRadius, t.textColor(ColorRole::primary));
    }

    void keyPressEvent(QKeyEvent* e) override {
        // Combinations with these modifiers are not taken as steps. Shift is not among them, so
        // Shift with an arrow still moves.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QAbstractButton::keyPressEvent(e);
            return;
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int step = 0;
        switch (e->key()) {
        // Steps count in chip order, not screen direction: right to left, the next chip lies to
        // the left. Arrows across the strip's axis give 0 and fall through to the button's
        // handling.
        case Qt::Key_Left: step = _vertical ? 0 : (rtl ? 1 : -1); break;
        case Qt::Key_Right: step = _vertical ? 0 : (rtl ? -1 : 1); break;
        case Qt::Key_Up: step = _vertical ? -1 : 0; break;
        case Qt::Key_Down: step = _vertical ? 1 : 0; break;
        // The layout clamps the target, so this large step stops at the first chip, as its
        // counterpart does at the last.
        case Qt::Key_Home: step = -1000; break;
        case Qt::Key_End: step = 1000; break;
        default: break;
        }
        if (step != 0 && onStep) {
            onStep(step);
            e->accept();
            return;
        }
        if (!kit::clickOnEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }

    void focusInEvent(QFocusEvent* e) override {
        QAbstractButton::focusInEvent(e);
        // Lets the layout scroll the chip into view, as Tab can move the focus to one that is
        // scrolled out.
        if (onFocusIn)
            onFocusIn();
    }

private:
    std::optional<QString> _id;
    QString _name;
    QString _label;
    QString _icon;
    QFont _font;
    int _iconSize = 19;
    bool _vertical = false;
};

// ---- icons ----

const std::vector<std::pair<QString, QString>>& chatTabIcons() {
    // The font has one style; "_outline" glyphs stand in where the outlined look exists.
    static const std::vector<std::pair<QString, QString>> icons = {
        {QStringLiteral("folder"), QStringLiteral("folder_open")},
        {QStringLiteral("work"), QStringLiteral("work_outline")},
        {QStringLiteral("people"), QStringLiteral("people_outline")},
        {QStringLiteral("home"), QStringLiteral("home")},
        {QStringLiteral("star"), QStringLiteral("star_outline")},
        {QStringLiteral("school"), QStringLiteral("school")},
        {QStringLiteral("travel"), QStringLiteral("flight")},
        {QStringLiteral("music"), QStringLiteral("music_note")},
        {QStringLiteral("games"), QStringLiteral("sports_esports")},
        {QStringLiteral("sport"), QStringLiteral("sports_soccer")},
        {QStringLiteral("book"), QStringLiteral("menu_book")},
        {QStringLiteral("chat"), QStringLiteral("chat_bubble_outline")},
    };
    return icons;
}

// An unknown key gets the first pair's glyph: "travel" gives "flight", an unlisted key gives
// "folder_open". Putting another pair first would change that fallback.
QString chatTabIcon(const QString& key) {
    for (const auto& [k, icon] : chatTabIcons())
        if (k == key)
            return icon;
    return chatTabIcons().front().second;
}

// ---- the layout ----

QString ChatTabLayout::stripLabel(const QString& name) {
    // Counts graphemes rather than code units, so an emoji or a letter with combining marks is not
    // split.
    if (graphemeCount(name) <= ChatTabs::kMaxNameGraphemes)
        return name;
    // One place is given up for the ellipsis, so the result stays within the limit: were it 12, a
    // name of 13 would keep 11 and gain "…".
    return firstGraphemes(name, ChatTabs::kMaxNameGraphemes - 1) + ellipsis();
}

ChatTabLayout::ChatTabLayout(ChatTabs* tabs, std::function<void()> onConfigure, Builder builder, QWidget* parent)
    : QWidget(parent), _tabs(tabs), _onConfigure(std::move(onConfigure)), _builder(std::move(builder)) {
    setObjectName(QStringLiteral("chat-tab-layout"));
    _root = new QBoxLayout(QBoxLayout::TopToBottom, this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    _strip = new StripSurface(this);
    _strip->setObjectName(QStringLiteral("chat-tab-strip"));
    // The strip has to be the root's first item: _rebuild moves it to another edge only by
    // changing the layout's direction.
    _root->addWidget(_strip);
    if (_tabs)
        connect(_tabs, &ChatTabs::changed, this, &ChatTabLayout::_rebuild);
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, &ChatTabLayout::_rebuild);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ChatTabLayout::_rebuild);
    // Comes last, as it relies on the root layout and the strip created above.
    _rebuild();
}

ChatTabLayout::~ChatTabLayout() = default;

void ChatTabLayout::_rebuild() {
    // Gives the reference below something to bind to when there is no tab store.
    const QList<ChatTabItem> none;
    const QList<ChatTabItem>& items = _tabs ? _tabs->tabs() : none;
    // Done before the chips and the content are made, so both fall back to "All" together.
    if (_selected && !(_tabs && _tabs->find(*_selected)))
        _selected.reset(); // its tab is gone (here or on another device)

    _placement = _tabs ? _tabs->placement() : ChatTabPlacement::top;
    const bool vertical = _placement == ChatTabPlacement::left || _placement == ChatTabPlacement::right;
    // Must be worked out before `_vertical` is overwritten. Moving between top and bottom, or left
    // and right, keeps the list and its scroll offset; a change of orientation needs a new strip.
    const bool fresh = !_list || vertical != _vertical;
    _vertical = vertical;
    switch (_placement) {
    case ChatTabPlacement::top: _root->setDirection(QBoxLayout::TopToBottom); break;
    case ChatTabPlacement::bottom: _root->setDirection(QBoxLayout::BottomToTop); break;
    case ChatTabPlacement::left: _root->setDirection(QBoxLayout::LeftToRight); break;
    case ChatTabPlacement::right: _root->setDirection(QBoxLayout::RightToLeft); break;
    }

    QFont font = kit::theme().font(kit::TextStyle::labelMedium);
    if (_vertical) {
        // pixelSize() is -1 for a font set in points, hence the fallback. A 12 pixel font becomes
        // 9; the lower bound of 1 is there because Qt rejects a pixel size of 0.
        const qreal px = font.pixelSize() > 0 ? font.pixelSize() : 12;
        font.setPixelSize(std::max(1, int(std::lround(px * kVerticalScale))));
    }
    _font = font;
    _measureLabels();

    // Keyboard focus on a chip stays on the chip of the same tab.
    std::optional<std::optional<QString>> focusedId;
    // The outer optional says whether a chip had the focus, the inner one is its tab id, empty for
    // "All". This has to be read before old widgets are hidden below, as hiding a focused widget
    // takes its focus away.
    for (auto* chip : _chips)
        if (chip->hasFocus())
            focusedId = chip->tabId();

    if (fresh)
        _rebuildStrip();
    // Deleted later rather than at once, since a rebuild may be started from within one of these
    // chips' own event handlers.
    for (auto* chip : _chips)
        chip->deleteLater();
    _chips.clear();

    auto* row = static_cast<QBoxLayout*>(_list->widget()->layout());
    // takeAt also yields the spacings and the stretch. Deleting an item leaves its widget alive,
    // so the old chips are hidden here to keep them from showing until their deferred deletion.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget())
            item->widget()->hide();
        delete item;
    }
    auto addChip = [&](std::optional<QString> id, const QString& name, const QString& icon) {
        auto* chip = new ChatTabChip(std::move(id), name, icon, _list->widget());
        chip->setLook(_font, iconSize(), _vertical);
        // setChecked does not emit clicked, so restoring the selection does not run _select.
        chip->setChecked(chip->tabId() == _selected);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] { _select(chip->tabId(), chip); });
        chip->onFocusIn = [this, chip] { _reveal(chip); };
        chip->onStep = [this, chip](int step) { _focusNeighbour(chip, step); };
        row->addWidget(chip);
        row->addSpacing(kChipGap);
        _chips.push_back(chip);
    };
    addChip(std::nullopt, L::tabsAll(), QString::fromLatin1(kChatTabAllIcon));
    for (const auto& tab : items)
        addChip(tab.id, tab.name, chatTabIcon(tab.icon));
    // Takes up spare room, so the chips stay packed at the strip's start.
    row->addStretch(1);

    // Tab walks the chips in order, then the "+" button.
    QWidget* previous = nullptr;
    for (auto* chip : _chips) {
        if (previous)
            setTabOrder(previous, chip);
        previous = chip;
    }
    // `previous` is the last chip here and cannot be null, because the "All" chip is added on each
    // rebuild.
    setTabOrder(previous, _settings);
    static_cast<SettingsButton*>(_settings)->retranslate();

    // The chips are new objects, so the focus is handed over by tab id. If that tab was removed,
    // no chip takes it.
    if (focusedId) {
        for (auto* chip : _chips)
            if (chip->tabId() == *focusedId) {
                chip->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
    _applyStripSize();
    _buildContent();
}

void ChatTabLayout::_rebuildStrip() {
    // A widget holds one layout at a time, so the old one must go before the new one is installed.
    // Deleting it leaves its widgets alone; they are retired just below, and are null on the first
    // run.
    delete _strip->layout();
    for (QWidget* old : {static_cast<QWidget*>(_list), static_cast<QWidget*>(_settings)})
        if (old) {
            old->hide();
            old->deleteLater();
        }

    auto* layout = new QBoxLayout(_vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, _strip);
    layout->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
    layout->setSpacing(0);

    // A fresh list for each orientation, so no scroll offset carries over.
    _list = new QScrollArea(_strip);
    _list->setObjectName(QStringLiteral("chat-tab-strip-") +
                         (_vertical ? QStringLiteral("true") : QStringLiteral("false")));
    _list->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget grow to the viewport, which is what gives the chips of a column their
    // full width.
    _list->setWidgetResizable(true);
    _list->setFocusPolicy(Qt::NoFocus);
    // The hidden bars still hold the scroll position, which the wheel filter and
    // ensureWidgetVisible move.
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("chat-tab-chips"));
    auto* row = new QBoxLayout(_vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _list->setWidget(inner);
    // Wheel events reach a scroll area through its viewport, so the filter has to sit there to see
    // them first.
    _list->viewport()->installEventFilter(this);
    // The stretch gives the list all spare length, and the "+" button, being outside the list,
    // stays in view while the chips scroll.
    layout->addWidget(_list, 1);

    auto* settings = new SettingsButton(_strip);
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (_onConfigure)
            _onConfigure();
    });
    _settings = settings;
    layout->addWidget(_settings);
}

// Returns the cached size while nothing it depends on has changed. The tabs' revision stands in
// for their names in the key, so any new input to the measurement has to join the key too.
QSizeF ChatTabLayout::_measureLabels() {
    MeasureKey key{_tabs.data(), _tabs ? _tabs->tabsRevision() : 0, _font, layoutDirection(), L::tabsAll(), _vertical};
    if (_measureKey && *_measureKey == key)
        return _measured;
    const QFontMetricsF fm(_font);
    QSizeF size(fm.horizontalAdvance(key.allLabel), fm.height());
    // A column needs the widest label, as its chips share one width. In a row each chip has its
    // own width, so only the height counts and "All" is enough to measure it.
    if (_vertical && _tabs)
        for (const auto& tab : _tabs->tabs()) {
            size.setWidth(std::max(size.width(), fm.horizontalAdvance(stripLabel(tab.name))));
            size.setHeight(std::max(size.height(), fm.height()));
        }
    // Moved only now, because `key.allLabel` is still read above.
    _measureKey = std::move(key);
    _measured = size;
    ++_measureCount;
    return size;
}

// Sizes the strip across its axis from the size _measureLabels stored, so it must run after that
// and once the list and the button exist.
void ChatTabLayout::_applyStripSize() {
    if (_vertical) {
        const qreal available = width();
        const int wanted = std::max(int(std::ceil(_measured.width())) + 8, 48);
        // Keeps a column, padding included, to 0.46 of the width. At 360 the bound is 153: a label
        // 200 wide wants 208, gets 153, and the strip becomes 165. At 100 the share would leave
        // 34, so 48 applies and the share is exceeded.
        const int bound = std::max(int(std::floor(kVerticalShare * available - 12)), 48);
        const int w = std::min(wanted, bound);
        // Lifts the fixed height left from a row; the other branch does the same for the width
        // left from a column.
        _strip->setMinimumHeight(0);
        _strip->setMaximumHeight(QWIDGETSIZE_MAX);
        _strip->setFixedWidth(w + 2 * kPadH);
        _settings->setFixedSize(w, kMinExtent);
        _list->setMinimumHeight(0);
    } else {
        // Labels 16 high ask for 30 and are raised to 46, which makes the strip 56 with its
        // padding.
        const int h = std::max(int(std::ceil(_measured.height() + 14)), kMinExtent);
        _strip->setMinimumWidth(0);
        _strip->setMaximumWidth(QWIDGETSIZE_MAX);
        _strip->setFixedHeight(h + 2 * kPadV);
        _settings->setFixedSize(kMinExtent, kMinExtent);
        _list->setFixedHeight(h);
    }
}

void ChatTabLayout::_buildContent() {
    std::optional<ChatTabItem> item;
    if (_selected && _tabs)
        item = _tabs->find(*_selected);
    // Skips the builder while the tab's data is unchanged, so a theme or language change keeps the
    // content and its state, while an edit of the selected tab builds it anew. The flag is needed
    // because `_builtFor` starts empty, which also means "All".
    if (_contentBuilt && item == _builtFor)
        return;
    _contentBuilt = true;
    _builtFor = item;
    QWidget* next = _builder ? _builder(item) : nullptr;
    // A missing builder or a null result still yields a widget, so `_content` is set from here on.
    if (!next)
        next = new QWidget;
    if (_content) {
        _root->removeWidget(_content);
        _content->hide();
        // Deferred, because the switch may come from code running inside the old content.
        _content->deleteLater();
    }
    _content = next;
    // The layout widget takes ownership of what the builder returned.
    _content->setParent(this);
    _root->addWidget(_content, 1);
    // A widget added to a parent that is already visible stays hidden until it is shown.
    _content->show();
}

void ChatTabLayout::_select(const std::optional<QString>& id, ChatTabChip* chip) {
    _selected = id;
    // The chips are checkable but not exclusive, so a click on the selected chip has just
    // unchecked it. Setting every chip from `_selected` puts that right and clears the previous
    // one.
    for (auto* c : _chips)
        c->setChecked(c->tabId() == _selected);
    _buildContent();
    _reveal(chip);
}

void ChatTabLayout::_reveal(QWidget* chip) {
    // With margins of 0 the list scrolls just far enough to show the chip, and not at all if it is
    // already in view.
    if (_list && chip)
        _list->ensureWidgetVisible(chip, 0, 0);
}

// Moves the focus without selecting. The ends do not wrap: from index 2 of 5, a step of -1000
// gives -998 and is clamped to 0, and a step of 1 from the last chip stays there.
void ChatTabLayout::_focusNeighbour(ChatTabChip* from, int step) {
    const auto it = std::find(_chips.begin(), _chips.end(), from);
    if (it == _chips.end() || _chips.empty())
        return;
    const qsizetype at = it - _chips.begin();
    const qsizetype last = qsizetype(_chips.size()) - 1;
    const qsizetype to = std::clamp<qsizetype>(at + step, 0, last);
    // Receiving the focus makes the chip call onFocusIn, which scrolls it into view.
    _chips[size_t(to)]->setFocus(Qt::TabFocusReason);
}

void ChatTabLayout::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Only a column's size depends on the available width; a row's height comes from its labels
    // alone.
    if (_vertical)
        _applyStripSize();
}

void ChatTabLayout::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The chips' order and arrow keys follow the direction, and the measurement key contains it.
    // The event can arrive before the first build, when there is no list yet.
    if (e->type() == QEvent::LayoutDirectionChange && _list)
        _rebuild();
}

bool ChatTabLayout::eventFilter(QObject* watched, QEvent* e) {
    // A row has no vertical scrolling of its own: a plain mouse wheel moves it sideways.
    if (_list && watched == _list->viewport() && e->type() == QEvent::Wheel && !_vertical) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        const QPoint angle = wheel->angleDelta();
        const bool mouse = wheel->device() && wheel->device()->type() == QInputDevice::DeviceType::Mouse;
        // Other devices and wheels that already report a sideways delta keep the scroll area's own
        // handling.
        if (mouse && angle.x() == 0 && angle.y() != 0) {
            QScrollBar* bar = _list->horizontalScrollBar();
            // Exact pixels are preferred where the device reports them. Otherwise a notch is 120
            // units: with 3 lines per notch and a single step of 20, one notch moves 60.
            const qreal step =
                wheel->pixelDelta().y() != 0
                    ? wheel->pixelDelta().y()
                    : angle.y() / 120.0 * QApplication::wheelScrollLines() * bar->singleStep();
            // Subtracted because turning the wheel away from the user gives a positive delta and
            // should lead back towards lower values. The bar limits the result to its range.
            bar->setValue(bar->value() - int(std::lround(step)));
            e->accept();
            return true; // claimed: nothing beneath scrolls with it
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace zuno
