/*
 * Provides the rows, the painting and the input handling for a list in which chats are ticked. The
 * delegate reads title, tick and avatar icon from the model through data() roles, and the view
 * turns a click or a confirming key into toggleRequested with the chat's id. Nothing here flips a
 * tick by itself: the receiver of that signal has to pass the new set to setTicked, whose
 * dataChanged brings the repaint.
 */
#include "ui/chat_pick_list.h"

#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "ui/avatars/avatar.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace zuno {

namespace {

constexpr int kPadH = 16;
constexpr int kGap = 16;
constexpr qreal kAvatarRadius = 20;
constexpr int kMark = 24;

// Centres the mark in `box`: in a row 56 high it starts 16 below the top. The source rect is the
// whole pixmap in its own pixels and the target is in logical units, so the mark keeps its size at
// any pixel ratio.
void drawIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box) {
    const QPixmap pm = kit::iconPixmap(name, color, kMark, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QPointF at(box.center().x() - kMark / 2.0, box.center().y() - kMark / 2.0);
    p.drawPixmap(QRectF(at, QSizeF(kMark, kMark)), pm, pm.rect());
}

} // namespace

void ChatPickModel::setItems(std::vector<ChatPickItem> items) {
    // The reset makes attached views drop their current row, so the keyboard has no row to act on
    // until one becomes current again.
    beginResetModel();
    _items = std::move(items);
    endResetModel();
}

void ChatPickModel::setTicked(const QList<qint64>& ticked) {
    _ticked = ticked;
    // Without rows there is no first or last index to report. Otherwise all rows are announced,
    // not just those whose tick changed.
    if (!_items.empty())
        Q_EMIT dataChanged(index(0), index(int(_items.size()) - 1), {Qt::CheckStateRole});
}

// Scans from the front, so the first row wins if an id occurs twice; -1 means not listed.
int ChatPickModel::rowOf(qint64 chatId) const {
    for (size_t i = 0; i < _items.size(); ++i)
        if (_items[i].chatId == chatId)
            return int(i);
    return -1;
}

// The rows of a flat list have no children, so a valid parent has to report 0.
int ChatPickModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_items.size()); }

QVariant ChatPickModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_items.size()))
        return {};
    const ChatPickItem& item = _items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return item.title;
    case Qt::CheckStateRole: return _ticked.contains(item.chatId) ? Qt::Checked : Qt::Unchecked;
    case ChatIdRole: return item.chatId;
    // An invalid variant means "no icon"; paint() tests for it and passes on nullopt.
    case AvatarIconRole: return item.avatarIcon ? QVariant(*item.avatarIcon) : QVariant();
    default: return {};
    }
}

ChatPickDelegate::ChatPickDelegate(bool round, QObject* parent) : QStyledItemDelegate(parent), _round(round) {}

QSize ChatPickDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // 360 stands in while the view has not given the option a width.
    return {option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight};
}

void ChatPickDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const kit::Theme& t = kit::theme();
    QPainter& p = *painter;
    // The view paints its rows with one painter, so the hints, font and pen set here must not leak
    // into the next row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = t.color(kit::ColorRole::onSurface);
        hover.setAlphaF(0.05);
        p.fillRect(r, hover);
    }
    const QString title = index.data(Qt::DisplayRole).toString();
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QVariant icon = index.data(ChatPickModel::AvatarIconRole);

    // `left` and `right` close in on the title as parts are placed. In a round row 360 wide the
    // mark takes 320 to 344 and `right` becomes 304, the avatar takes 16 to 56 and `left` becomes
    // 72, which leaves 232 for the title.
    qreal left = r.left() + kPadH;
    qreal right = r.right() - kPadH;
    const QColor markColor = t.color(ticked ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant);
    if (_round) {
        drawIcon(p, ticked ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), markColor,
                 QRectF(right - kMark, r.top(), kMark, r.height()));
        right -= kMark + kGap;
    } else {
        drawIcon(p, ticked ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"), markColor,
                 QRectF(left, r.top(), kMark, r.height()));
        left += kMark + kGap;
    }
    const QRectF circle(left, r.center().y() - kAvatarRadius, kAvatarRadius * 2, kAvatarRadius * 2);
    Vyl::paintLetterAvatar(p, circle, title, icon.isValid() ? std::optional(icon.toString()) : std::nullopt,
                           t.font(kit::TextStyle::titleMedium));
    left = circle.right() + kGap;

    const QFont font = t.font(kit::TextStyle::bodyLarge);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(t.textColor(kit::ColorRole::onSurface));
    // Clamped because a very narrow row can put `left` beyond `right`.
    const QRectF box(left, r.top(), std::max<qreal>(0, right - left), r.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(title, Qt::ElideRight, box.width()));

    const QWidget* widget = option.widget;
    // The current row keeps State_HasFocus only as a hint, so the ring also needs the list itself
    // to hold the focus and the keyboard to be in use.
    if (option.state & QStyle::State_HasFocus && widget && widget->hasFocus() && kit::FocusMarks::I().keyboardDriven())
        kit::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 8, t.color(kit::ColorRole::primary));
    p.restore();
}

// Neither setModel nor setItemDelegate takes ownership: the delegate is parented to the list,
// while the model must outlive it.
ChatPickList::ChatPickList(ChatPickModel* model, bool round, QWidget* parent) : QListView(parent), _model(model) {
    setModel(model);
    setItemDelegate(new ChatPickDelegate(round, this));
    // Lets the view measure one row for all, which holds because sizeHint gives every row the same
    // height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT toggleRequested(index.data(ChatPickModel::ChatIdRole).toLongLong());
    });
}

QRect ChatPickList::chatRect(qint64 chatId) const {
    const int row = _model->rowOf(chatId);
    // The row is checked first, as -1 makes no valid index.
    return row < 0 ? QRect() : visualRect(_model->index(row));
}

int ChatPickList::contentHeight() const { return _model->rowCount() * ChatPickDelegate::kRowHeight; }

void ChatPickList::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a current row the key falls through to the list's own handling.
        if (const QModelIndex current = currentIndex(); current.isValid()) {
            Q_EMIT toggleRequested(current.data(ChatPickModel::ChatIdRole).toLongLong());
            e->accept();
            return;
        }
        break;
    case Qt::Key_Escape: e->ignore(); return;
    default: break;
    }
    QListView::keyPressEvent(e);
}

} // namespace zuno
