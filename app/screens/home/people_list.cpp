/*
 * Measures, paints and hit-tests a list whose rows are either people or section headings. The
 * delegate works a row out twice, in sizeHint for its height and in paint for the drawing, with
 * the same fonts, textWidth and wrapLines, so a change to a gap or font has to reach both.
 * trailingRect alone decides where the button sits, and painting, click handling and the popup
 * anchor share it. In fitted mode the view adds up the delegate's row heights and fixes its own
 * height to the sum; contentsChanged redoes that after a change of rows or width.
 */
#include "screens/home/people_list.h"

#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "models/person_rows_model.h"
#include "ui/avatars/avatar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zuno {

namespace {

constexpr int kPadH = 16;
constexpr int kGap = 14;
constexpr int kPadV = 10;
constexpr int kButton = 40;
constexpr int kSectionTop = 14;
constexpr int kSectionBottom = 6;

// Unpacks a copy of the row from the model's variant, so the result stays usable even if the model
// changes afterwards. An invalid index yields a default-constructed row, which is why callers
// check validity first.
PersonRow rowOf(const QModelIndex& index) { return index.data(PersonRowsModel::ViewRole).value<PersonRow>(); }

QFont titleFont() {
    QFont f = kit::theme().font(kit::TextStyle::bodyLarge);
    f.setWeight(QFont::Medium);
    return f;
}

QFont sectionFont() {
    QFont f = kit::theme().font(kit::TextStyle::labelSmall);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

bool hasButton(PersonRow::Trailing t) {
    return t == PersonRow::Trailing::menuButton || t == PersonRow::Trailing::addButton ||
           t == PersonRow::Trailing::callButton;
}

// Width of the trailing element alone: 40 for a button, 20 for a plain icon, 0 for none. The gap
// before it is added in textWidth.
int trailingWidth(PersonRow::Trailing t) {
    if (hasButton(t))
        return kButton;
    return t == PersonRow::Trailing::none ? 0 : 20;
}

// The subtitle's lines, the last one cut with "…" when the text needs more.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    // An empty text or a width of zero or less gives no lines at all, so callers must cope with an
    // empty list.
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetricsF fm(font);
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        // The last allowed line takes all the remaining text, not just what fits, and lets
        // elidedText cut it. With maxLines 2, the first line is broken at a word and the second
        // holds the rest, ending in "…" if it is too wide. The break still passes through
        // endLayout, which must close beginLayout.
        if (lines.size() + 1 == maxLines) {
            lines << fm.elidedText(text.mid(start), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void drawIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box, int size) {
    // The pixmap is requested for the device's pixel ratio and then drawn into a box of `size`
    // logical pixels, which keeps it sharp on scaled screens.
    const QPixmap pm = kit::iconPixmap(name, color, size, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.drawPixmap(QRectF(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size), pm, pm.rect());
}

// What is left for the title and subtitle between the avatar and the trailing element. For a 360
// wide row with radius 22 and a menu button: 360 - 16 - 44 - 14 - 16 - 48 = 222; without a
// trailing element it is 270. In a very narrow row the result can be negative, which wrapLines
// accepts.
qreal textWidth(const PersonRow& row, qreal rowWidth, qreal radius) {
    const int trailing = trailingWidth(row.trailing);
    return rowWidth - kPadH - radius * 2 - kGap - kPadH - (trailing ? trailing + 8 : 0);
}

} // namespace

QRect PersonRowDelegate::trailingRect(const PersonRow& row, const QRect& r) {
    if (row.kind != PersonRow::Kind::person || !hasButton(row.trailing))
        return {};
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. The + 4 moves the
    // button into the right padding, since its icon is smaller than its box. In a row spanning x 0
    // to 359 the button starts at 359 - 16 - 40 + 1 + 4 = 308 and ends 12 pixels before the row's
    // edge.
    return {r.right() - kPadH - kButton + 1 + 4, r.center().y() - kButton / 2, kButton, kButton};
}

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const PersonRow row = rowOf(index);
    // An option without a width is measured as if the row were 360 wide, because wrapping needs
    // some width to work with.
    const int width = option.rect.width() > 0 ? option.rect.width() : 360;
    if (row.kind == PersonRow::Kind::section)
        return {width, int(std::ceil(QFontMetricsF(sectionFont()).height())) + kSectionTop + kSectionBottom};
    const QFont body = kit::theme().font(kit::TextStyle::bodyMedium);
    // At least one line is counted, so a subtitle that cannot be wrapped in a too narrow row still
    // reserves its height. The count is ignored below when the subtitle is empty.
    const int lines = std::max<qsizetype>(1, wrapLines(row.subtitle, body, textWidth(row, width, _radius),
                                                       row.subtitleLines).size());
    const qreal text = QFontMetricsF(titleFont()).height() + (row.subtitle.isEmpty() ? 0 : 2 + lines *
                                                              QFontMetricsF(body).lineSpacing());
    // The taller of avatar and text decides. With radius 22, a title 24 high and two subtitle
    // lines of 20, the text needs 24 + 2 + 40 = 66, so the row is 86 high; with no subtitle the
    // avatar wins and it is 64.
    return {width, int(std::ceil(std::max<qreal>(_radius * 2, text))) + 2 * kPadV};
}

void PersonRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const PersonRow row = rowOf(index);
    const kit::Theme& t = kit::theme();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect r = option.rect;

    if (row.kind == PersonRow::Kind::section) {
        p.setFont(sectionFont());
        p.setPen(t.textColor(row.accent ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant));
        const QRect box = r.adjusted(kPadH, kSectionTop, -kPadH, -kSectionBottom);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(row.title.toUpper(), Qt::ElideRight, box.width()));
        // The early return needs its own restore to match the save above; otherwise the heading's
        // font and pen would leak into the next row.
        p.restore();
        return;
    }

    if (option.state & QStyle::State_MouseOver || option.state & QStyle::State_Selected) {
        QColor hover = t.color(kit::ColorRole::onSurface);
        // Selection wins over hover when a row has both states, with the slightly stronger tint.
        hover.setAlphaF(option.state & QStyle::State_Selected ? 0.08 : 0.05);
        p.fillRect(r, hover);
    }

    const QRectF circle(r.left() + kPadH, r.center().y() - _radius, _radius * 2, _radius * 2);
    Vyl::paintLetterAvatar(p, circle, row.avatarName, row.avatarIcon, t.font(kit::TextStyle::titleMedium));

    const qreal left = circle.right() + kGap;
    const qreal width = textWidth(row, r.width(), _radius);
    const QFont title = titleFont();
    const QFont body = t.font(kit::TextStyle::bodyMedium);
    const QFontMetricsF titleFm(title), bodyFm(body);
    const QStringList lines = wrapLines(row.subtitle, body, width, row.subtitleLines);
    // Same sum as in sizeHint, here used to centre title and subtitle together on the avatar's
    // middle. The 2 is the gap between them and is left out when there is no subtitle.
    const qreal block = titleFm.height() + (lines.isEmpty() ? 0 : 2 + lines.size() * bodyFm.lineSpacing());
    qreal y = r.center().y() - block / 2;
    p.setFont(title);
    p.setPen(t.textColor(kit::ColorRole::onSurface));
    p.drawText(QRectF(left, y, width, titleFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleFm.elidedText(row.title, Qt::ElideRight, width));
    y += titleFm.height() + 2;
    p.setFont(body);
    p.setPen(t.textColor(row.alert ? kit::ColorRole::error : kit::ColorRole::onSurfaceVariant));
    for (const QString& line : lines) {
        p.drawText(QRectF(left, y, width, bodyFm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += bodyFm.lineSpacing();
    }

    // Box for the plain 20 pixel icons. Unlike a button it ends exactly at the padding, 16 pixels
    // from the row's edge.
    const QRectF end(r.right() - kPadH - 20 + 1, r.top(), 20, r.height());
    switch (row.trailing) {
    case PersonRow::Trailing::none: break;
    case PersonRow::Trailing::callIcon:
    case PersonRow::Trailing::videoIcon: {
        const bool video = row.trailing == PersonRow::Trailing::videoIcon;
        drawIcon(p, video ? QStringLiteral("videocam") : QStringLiteral("call"),
                 t.color(row.alert ? kit::ColorRole::error : kit::ColorRole::primary), end, 20);
        break;
    }
    case PersonRow::Trailing::menuButton:
    case PersonRow::Trailing::callButton:
    case PersonRow::Trailing::addButton: {
        const QRectF button = trailingRect(row, r);
        QColor fg = t.color(kit::ColorRole::onSurfaceVariant);
        QString icon = QStringLiteral("more_vert");
        if (row.trailing == PersonRow::Trailing::callButton) {
            fg = t.color(kit::ColorRole::primary);
            icon = QStringLiteral("call");
        } else if (row.trailing == PersonRow::Trailing::addButton) {
            QColor bg = t.color(kit::ColorRole::secondaryContainer);
            fg = t.color(kit::ColorRole::onSecondaryContainer);
            // Only the add button shows its disabled state: a faint background and a dimmed icon.
            // The other buttons look the same whatever trailingEnabled says.
            if (!row.trailingEnabled) {
                bg = t.color(kit::ColorRole::onSurface);
                bg.setAlphaF(0.12);
                fg.setAlphaF(0.38);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawEllipse(button);
            icon = QStringLiteral("person_add");
        }
        drawIcon(p, icon, fg, button, row.trailing == PersonRow::Trailing::addButton ? 20 : 24);
        break;
    }
    }

    // No divider under the last row nor above a heading.
    const QModelIndex next = index.siblingAtRow(index.row() + 1);
    // The neighbour is checked for validity before it is read, as the last row has no next one.
    if (next.isValid() && rowOf(next).kind == PersonRow::Kind::person) {
        p.setPen(QPen(t.divider, 1));
        // bottom() is the row's last pixel, so adding a half puts the one pixel pen on that
        // pixel's centre and keeps the line crisp. A row from 0 to 63 draws it at 63.5, inside its
        // own area.
        const qreal lineY = r.bottom() + 0.5;
        p.drawLine(QPointF(r.left() + kPadH + _radius * 2 + kGap, lineY), QPointF(r.right(), lineY));
    }
    const QWidget* widget = option.widget;
    const bool current = option.state & QStyle::State_HasFocus;
    // The ring needs keyboard use and real focus on the view, so a mouse click does not leave a
    // ring on the current row.
    if (current && widget && kit::FocusMarks::I().keyboardDriven() && widget->hasFocus())
        kit::paintFocusRing(p, QRectF(r).adjusted(2, 2, -2, -2), 8, t.color(kit::ColorRole::primary));
    p.restore();
}

// ---- the view -----------------------------------------------------------------

PeopleListView::PeopleListView(qreal avatarRadius, bool fitToContents, QWidget* parent)
    : ChatListView(parent), _delegate(new PersonRowDelegate(avatarRadius, this)), _fit(fitToContents) {
    setObjectName(QStringLiteral("peopleList"));
    // Headings and wrapped subtitles give rows different heights, so the view may not reuse the
    // first row's size for the others.
    setUniformItemSizes(false);
    setItemDelegate(_delegate);
    if (_fit) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

// Guards row numbers that come from outside: false for a missing model, an out of range row and a
// heading.
bool PeopleListView::_isPerson(int row) const {
    return model() && row >= 0 && row < model()->rowCount() &&
           rowOf(model()->index(row, 0)).kind == PersonRow::Kind::person;
}

QSize PeopleListView::sizeHint() const {
    if (!_fit)
        return ChatListView::sizeHint();
    int h = 0;
    if (model()) {
        QStyleOptionViewItem option;
        // Heights depend on the width through wrapping, so the viewport's width is used, or the
        // view's own while the viewport has none. If that is zero too, the delegate falls back to
        // its default width.
        option.rect = QRect(0, 0, viewport()->width() > 0 ? viewport()->width() : width(), 0);
        for (int i = 0; i < model()->rowCount(); ++i)
            h += _delegate->sizeHint(option, model()->index(i, 0)).height();
    }
    return {ChatListView::sizeHint().width(), h};
}

QSize PeopleListView::minimumSizeHint() const {
    // In fitted mode the width may shrink to nothing but the height may not, so a layout cannot
    // squeeze rows out of sight.
    return _fit ? QSize(0, sizeHint().height()) : ChatListView::minimumSizeHint();
}

void PeopleListView::contentsChanged() {
    if (_fit) {
        // The height is fixed before the items are laid out again, so that layout already runs at
        // the new size.
        setFixedHeight(sizeHint().height());
        updateGeometry();
    }
    doItemsLayout();
    viewport()->update();
}

void PeopleListView::resizeEvent(QResizeEvent* e) {
    ChatListView::resizeEvent(e);
    // Wrapped subtitles change the heights with the width.
    if (_fit && sizeHint().height() != height())
        QMetaObject::invokeMethod(this, [this] { contentsChanged(); }, Qt::QueuedConnection);
}

void PeopleListView::pressTrailing(int row) {
    if (!_isPerson(row))
        return;
    const QModelIndex index = model()->index(row, 0);
    const QRect button = PersonRowDelegate::trailingRect(rowOf(index), visualRect(index));
    // trailingRect is empty for rows with no button, including those with a plain call or video
    // icon, so nothing is emitted for them.
    if (button.isEmpty())
        return;
    Q_EMIT trailingRequested(row, QRect(viewport()->mapToGlobal(button.topLeft()), button.size()));
}

// The place of the release picks the row and the button. Headings and button hits go straight to
// QListView, past the ChatListView handler that takes ordinary clicks on a row.
void PeopleListView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex at = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && at.isValid()) {
        const PersonRow row = rowOf(at);
        if (row.kind == PersonRow::Kind::section) {
            QListView::mouseReleaseEvent(e);
            return;
        }
        const QRect button = PersonRowDelegate::trailingRect(row, visualRect(at));
        if (button.contains(e->position().toPoint())) {
            // The base class finishes the click before the signal goes out, so the view is no
            // longer in the middle of a press when a receiver opens a popup. A disabled button
            // still swallows the click instead of passing it on as a row click.
            QListView::mouseReleaseEvent(e);
            if (row.trailingEnabled)
                pressTrailing(at.row());
            return;
        }
    }
    ChatListView::mouseReleaseEvent(e);
}

} // namespace zuno
