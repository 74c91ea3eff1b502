/*
 * Builds the rows, cards, labels and scrolling column of the settings pages. SettingsGroup puts
 * the output of settingsRows, rows with dividers between them, into a SettingsCard, and
 * SettingsListView stacks such blocks in a centred column of limited width. Painted shapes read
 * their colours from the theme at each paint, unless a tile was given its own. SettingsItem has no
 * layout: heightForWidth and _layoutChildren repeat the same width sum and must be changed
 * together.
 */
#include "ui/settings_kit.h"

#include "kit/focus_marks.h"

#include "kit/clamped_label.h"
#include "kit/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;
using kit::theme;

// ---- SettingsListView ----------------------------------------------------

SettingsListView::SettingsListView(const QList<QWidget*>& children, QMargins padding, QWidget* parent)
    : QScrollArea(parent), _padding(padding) {
    setObjectName(QStringLiteral("settingsList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // not a Tab stop: Tab goes from control to control
    // The content follows the viewport's width, so rows wrap instead of scrolling sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    _column->setSpacing(0);
    _column->setAlignment(Qt::AlignTop);
    for (QWidget* child : children)
        _column->addWidget(child);
    setWidget(_content);
    _applyPadding();
}

// Half of the width beyond maxContentWidth: 200 pixels over give 100 a side, and a narrower view
// gives 0.
int SettingsListView::sideSpace(int availableWidth) { return std::max(0, (availableWidth - maxContentWidth) / 2); }

void SettingsListView::addChild(QWidget* child) { _column->addWidget(child); }

QMargins SettingsListView::effectivePadding() const { return _column->contentsMargins(); }

void SettingsListView::_applyPadding() {
    // Measures the viewport, not the view, so a vertical scroll bar's width is left out when the
    // column is centred.
    const int s = sideSpace(viewport()->width());
    _column->setContentsMargins(_padding.left() + s, _padding.top(), _padding.right() + s, _padding.bottom());
}

void SettingsListView::resizeEvent(QResizeEvent* e) {
    // The base handler fits the content to the viewport and updates the scroll range, so it must
    // run too.
    QScrollArea::resizeEvent(e);
    _applyPadding();
}

// ---- SettingsSectionLabel ------------------------------------------------

SettingsSectionLabel::SettingsSectionLabel(const QString& text, QWidget* trailing, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 22, 8, 6);
    row->setSpacing(8);
    _label = kit::makeLabel(text, TextStyle::titleSmall, ColorRole::onSurface, this);
    _label->setProperty("kitText", QVariant());
    QFont f = theme().font(TextStyle::titleSmall);
    f.setWeight(QFont::DemiBold);
    _label->setFont(f);
    _label->setWordWrap(true);
    row->addWidget(_label, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// ---- SettingsCard --------------------------------------------------------

SettingsCard::SettingsCard(QWidget* child, QMargins margin, QWidget* parent) : QWidget(parent), _child(child) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin);
    // _clip holds the child apart from the margin, so the background and the mask cover the card's
    // shape only.
    _clip = new QWidget(this);
    auto* inner = new QVBoxLayout(_clip);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(child);
    outer->addWidget(_clip);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme().color(ColorRole::surfaceContainerLow));
    const qreal r = theme().metrics.cardRadius;
    p.drawRoundedRect(QRectF(_clip->geometry()), r, r);
}

void SettingsCard::resizeEvent(QResizeEvent*) {
    // Row highlights stay inside the rounded shape.
    const int r = theme().metrics.cardRadius;
    // The mask is in _clip's own coordinates, hence the origin at 0, 0. The card's layout has
    // resized _clip before this handler runs, so its size is current.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(_clip->size())), r, r);
    _clip->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// ---- SettingsRowDivider --------------------------------------------------

SettingsRowDivider::SettingsRowDivider(int indent, QWidget* parent) : QWidget(parent), _indent(indent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsRowDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(_indent, 0, std::max(0, width() - _indent - 16), 1), theme().divider);
}

// ---- SettingsNote --------------------------------------------------------

SettingsNote::SettingsNote(const QString& text, QMargins padding, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(padding);
    _label = new kit::ClampedLabel(text, 0, this);
    kit::setTextStyle(_label, TextStyle::bodyMedium);
    kit::setTextColor(_label, ColorRole::onSurfaceVariant);
    _label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    box->addWidget(_label);
}

// ---- IconTile ------------------------------------------------------------

IconTile::IconTile(const QString& icon, int size, std::optional<QColor> color, std::optional<QColor> background,
                   QWidget* parent)
    : QWidget(parent), _icon(icon), _size(size), _color(color), _background(background) {
    setFixedSize(size, size);
}

// These roles count only where the constructor got no colour; a colour given there wins.
void IconTile::setDefaultRoles(ColorRole icon, ColorRole background, qreal backgroundAlpha) {
    _iconRole = icon;
    _backgroundRole = background;
    _backgroundAlpha = backgroundAlpha;
    update();
}

// The role is looked up at each call, so a tile without its own colour follows the theme at its
// next paint.
QColor IconTile::iconColor() const { return _color.value_or(theme().color(_iconRole)); }

QColor IconTile::backgroundColor() const {
    // A given background is used as it is; the alpha applies to the role's colour alone.
    if (_background)
        return *_background;
    QColor c = theme().color(_backgroundRole);
    c.setAlphaF(float(_backgroundAlpha));
    return c;
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawEllipse(QRectF(rect()));
    // A tile of 40 gets a glyph of 22, drawn 9 in from each side.
    const int glyph = int(std::round(_size * 0.55));
    const QPixmap pm = kit::iconPixmap(_icon, iconColor(), glyph, devicePixelRatioF());
    p.drawPixmap((_size - glyph) / 2, (_size - glyph) / 2, pm);
}

SettingsIcon::SettingsIcon(const QString& icon, std::optional<QColor> color, std::optional<QColor> background,
                           QWidget* parent)
    : IconTile(icon, 40, color, background, parent) {
    setDefaultRoles(ColorRole::onSurfaceVariant, ColorRole::surfaceContainerHighest, 1.0);
}

// ---- SettingsItem --------------------------------------------------------

namespace {
// The horizontal sizes are used by both heightForWidth and _layoutChildren, where the bare 40 is
// the size SettingsIcon passes to IconTile.
constexpr int itemPadH = 16;
constexpr int itemGap = 14;
constexpr int itemMinVertical = 10;
constexpr int trailingGap = 12;
} // namespace

SettingsItem::SettingsItem(const QString& icon, const QString& title, Options options, QWidget* parent)
    : TapRow(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    _icon = new SettingsIcon(icon, {}, {}, this);
    _title = kit::makeLabel(title, TextStyle::bodyLarge, ColorRole::onSurface, this);
    _title->setProperty("kitText", QVariant());
    QFont f = theme().font(TextStyle::bodyLarge);
    f.setWeight(QFont::Medium);
    _title->setFont(f);
    _title->setWordWrap(true);
    _subtitle = new kit::ClampedLabel(this);
    kit::setTextStyle(_subtitle, TextStyle::bodyMedium);
    kit::setTextColor(_subtitle, ColorRole::onSurfaceVariant);
    if (options.trailing) {
        _trailing = options.trailing;
        _trailing->setParent(this);
    } else {
        auto* chevron = new kit::IconView(QStringLiteral("chevron_right"), 24, this);
        chevron->setObjectName(QStringLiteral("settingsItemChevron"));
        _trailing = chevron;
    }
    // Clicks on the icon and texts fall through to the row itself.
    for (QWidget* w : {static_cast<QWidget*>(_icon), static_cast<QWidget*>(_title), static_cast<QWidget*>(_subtitle)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A plain icon lets clicks through as well, while another trailing widget, such as a switch,
    // keeps its own.
    if (qobject_cast<kit::IconView*>(_trailing))
        _trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes after the children exist, since setSubtitle lays them out at once.
    setSubtitle(options.subtitle);
    setOnTap(std::move(options.onTap));
}

void SettingsItem::setSubtitle(const std::optional<QString>& subtitle) {
    _subtitle->setText(subtitle.value_or(QString()));
    // No value hides the line; an empty string still counts as a subtitle and keeps it visible.
    _subtitle->setVisible(subtitle.has_value());
    updateGeometry();
    // Laid out here too, because a changed text need not change the row's size, and then no resize
    // event comes.
    _layoutChildren();
}

// Two lines need at least 72 and one 56; a compact width takes 8 off, giving 64 and 48.
// isVisibleTo also gives the right answer before the row is on screen, where isVisible would be
// false.
int SettingsItem::_minHeight(int w) const {
    const bool twoLine = _subtitle->isVisibleTo(this);
    return (twoLine ? 72 : 56) - (isCompactWidth(w) ? 8 : 0);
}

int SettingsItem::heightForWidth(int w) const {
    // The text gets what the other parts leave: at 360 with a trailing widget 24 wide, 360 - 32 -
    // 40 - 14 - 12 - 24 = 238.
    const int textW = std::max(0, w - 2 * itemPadH - 40 - itemGap - trailingGap - _trailing->sizeHint().width());
    int h = _title->heightForWidth(textW);
    if (_subtitle->isVisibleTo(this))
        h += _subtitle->heightForWidth(textW);
    // The leading tile is centred and does not add to the height.
    h = std::max(h, _trailing->sizeHint().height());
    // A title 24 high with no subtitle, beside a trailing widget no taller, makes 44 with its
    // padding and is raised to 56, or 48 when compact.
    return std::max(_minHeight(w), h + 2 * itemMinVertical);
}

QSize SettingsItem::sizeHint() const { return {360, heightForWidth(width() > 0 ? width() : 360)}; }

// Places the children by hand: icon left, trailing widget right, texts between, centred as one
// block. At width 360 with a trailing widget 24 wide the text runs from 70 to 308, the same 238
// that heightForWidth counted.
void SettingsItem::_layoutChildren() {
    const int w = width(), h = height();
    _icon->move(itemPadH, (h - 40) / 2);
    const QSize th = _trailing->sizeHint();
    _trailing->setGeometry(w - itemPadH - th.width(), (h - th.height()) / 2, th.width(), th.height());
    const int x = itemPadH + 40 + itemGap;
    const int textW = std::max(0, _trailing->x() - trailingGap - x);
    const int titleH = _title->heightForWidth(textW);
    const int subH = _subtitle->isVisibleTo(this) ? _subtitle->heightForWidth(textW) : 0;
    const int y = (h - titleH - subH) / 2;
    _title->setGeometry(x, y, textW, titleH);
    if (subH)
        _subtitle->setGeometry(x, y + titleH, textW, subH);
}

void SettingsItem::resizeEvent(QResizeEvent*) {
    _layoutChildren();
    // The row's height depends on its width (density), so ask again once the width is known.
    updateGeometry();
}

// ---- SettingsGroup, SettingsActions, settingsRows --------------------------

SettingsGroup::SettingsGroup(const QString& title, const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsSectionLabel(title, nullptr, this));
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (QWidget* row : settingsRows(rows))
        list->addWidget(row);
    _card = new SettingsCard(body, {16, 0, 16, 0}, this);
    column->addWidget(_card);
}

SettingsActions::SettingsActions(const QList<QWidget*>& children, QMargins padding, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding);
    column->setSpacing(8);
    for (QWidget* child : children)
        column->addWidget(child);
}

// Puts a divider between neighbours but none at the ends: three rows give five widgets, no rows
// give none. The dividers have no parent, so the caller has to put the list into a layout or
// otherwise own it.
QList<QWidget*> settingsRows(const QList<QWidget*>& rows) {
    QList<QWidget*> out;
    out.reserve(rows.size() * 2);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out << new SettingsRowDivider(16);
        out << rows[i];
    }
    return out;
}

SettingsStat::SettingsStat(const QString& label, qint64 value, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _value = new QLabel(QString::number(value)); // no grouping: large counts read in full
    _value->setObjectName(QStringLiteral("settingsStatValue"));
    _value->setTextFormat(Qt::PlainText);
    kit::setTextStyle(_value, kit::TextStyle::titleLarge);
    kit::setTextColor(_value, kit::ColorRole::onSurface);
    auto* caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("settingsStatLabel"));
    // Without this a label that looks like HTML would be shown as rich text.
    caption->setTextFormat(Qt::PlainText);
    kit::setTextStyle(caption, kit::TextStyle::bodySmall);
    kit::setTextColor(caption, kit::ColorRole::onSurfaceVariant);
    column->addWidget(_value);
    column->addWidget(caption);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SettingsStat::valueText() const {
    return _value->text();
}

} // namespace zuno
