/*
 * Shows the members that can be mentioned as a list that grows with its content, and emits
 * `picked` with the chosen one. setMembers fills the model and then fits the widget's height to
 * the new count. The delegate paints each row from the model's roles: a letter avatar, the
 * username and, where it adds something, the display name.
 */
#include "screens/conversation/mention_list.h"

#include "kit/theme.h"
#include "ui/avatars/avatar.h"

#include <QPainter>

#include <algorithm>

namespace zuno {

// Replaces the whole list inside a model reset, so the view drops its old indexes. Pointers from
// memberAt don't survive this call.
void MentionModel::setMembers(std::vector<ChatMemberInfo> members) {
    beginResetModel();
    _members = std::move(members);
    endResetModel();
}

const ChatMemberInfo* MentionModel::memberAt(int row) const {
    return row >= 0 && row < int(_members.size()) ? &_members[size_t(row)] : nullptr;
}

// A flat list: a valid parent is a member, which has no children.
int MentionModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_members.size()); }

QVariant MentionModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, so memberAt returns null and the answer is an empty QVariant.
    const ChatMemberInfo* m = memberAt(index.row());
    if (!m)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case usernameRole: return QString(u'@' + m->username);
    case displayNameRole: return m->displayName;
    // Screen readers get the display name, or the username when there is none.
    case Qt::AccessibleTextRole: return m->displayName.isEmpty() ? QString(u'@' + m->username) : m->displayName;
    default: return {};
    }
}

void MentionDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const kit::Theme& theme = kit::theme();
    const QString title = index.data(MentionModel::usernameRole).toString();
    const QString name = index.data(MentionModel::displayNameRole).toString();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_HasFocus)) {
        QColor hover = theme.color(kit::ColorRole::onSurface);
        // A selected row is tinted more strongly than one that is only hovered or focused.
        hover.setAlphaF(option.state & QStyle::State_Selected ? 0.12 : 0.08);
        p->fillRect(option.rect, hover);
    }
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    // The 1 makes up for QRect's centre rounding down: in a row 56 high starting at 0 the centre
    // is 27, so the circle begins at 12 and leaves 12 above and below.
    const QRectF circle(r.left(), r.center().y() - 16 + 1, 32, 32);
    QFont initialFont = theme.font(kit::TextStyle::labelLarge);
    // mid(1) drops the "@", so without a display name the avatar's letter comes from the username
    // itself.
    Vyl::paintLetterAvatar(*p, circle, name.isEmpty() ? title.mid(1) : name, std::nullopt, initialFont);

    const int textLeft = int(circle.right()) + 12;
    const QRect textRect(textLeft, r.top(), r.right() - textLeft, r.height());
    // The second line is left out when it would only repeat the username.
    const bool subtitle = !name.isEmpty() && name != title.mid(1);
    const QFont titleFont = theme.font(kit::TextStyle::bodyLarge);
    const QFont subFont = theme.font(kit::TextStyle::bodySmall);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subMetrics(subFont);
    // Plain text only: names come from other people.
    p->setFont(titleFont);
    p->setPen(theme.textColor(kit::ColorRole::onSurface));
    const int titleHeight = titleMetrics.height();
    // The lines are centred as one block: heights of 24 and 16 in a row 56 high make 40, so the
    // title starts 8 below the top.
    const int block = subtitle ? titleHeight + subMetrics.height() : titleHeight;
    const int top = textRect.top() + (textRect.height() - block) / 2;
    p->drawText(QRect(textRect.left(), top, textRect.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(title, Qt::ElideRight, textRect.width()));
    if (subtitle) {
        p->setFont(subFont);
        p->setPen(theme.textColor(kit::ColorRole::onSurfaceVariant));
        p->drawText(QRect(textRect.left(), top + titleHeight, textRect.width(), subMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(name, Qt::ElideRight, textRect.width()));
    }
    p->restore();
}

QSize MentionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

MentionList::MentionList(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("composerMentions"));
    setModel(&_model);
    setItemDelegate(new MentionDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Holds because sizeHint gives each row the same kRowHeight; the view then needn't measure
    // every row.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        if (const ChatMemberInfo* m = _model.memberAt(index.row()))
            Q_EMIT picked(*m);
    });
    // Where the style activates on a single click, `activated` has already emitted, and doing so
    // here as well would pick the member twice.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A single click picks on every style, not only where activation is a click.
        if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
            if (const ChatMemberInfo* m = _model.memberAt(index.row()))
                Q_EMIT picked(*m);
    });
}

void MentionList::setMembers(std::vector<ChatMemberInfo> members) {
    _model.setMembers(std::move(members));
    // The vertical size policy is Fixed, so the height must be set again for each new list. An
    // empty list gets height 0 and takes up no room.
    setFixedHeight(sizeHint().height());
    if (count() > 0)
        scrollToTop();
}

QSize MentionList::sizeHint() const {
    // The height follows the row count up to kMaxHeight; beyond that the list scrolls.
    return {240, std::min(count() * MentionDelegate::kRowHeight, kMaxHeight)};
}

void MentionList::paintEvent(QPaintEvent* e) {
    {
        // The braces end this painter before the base class opens its own on the same viewport, as
        // a widget can have only one active painter. The fill comes first so that the rows are
        // drawn over it.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), kit::theme().color(kit::ColorRole::surfaceContainerHighest));
    }
    QListView::paintEvent(e);
}

} // namespace zuno
