#include "ui/chat_list_delegate.h"

#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "models/chat_list_model.h"
#include "ui/avatars/avatar.h"
#include "ui/avatars/avatar_pictures.h"
#include "ui/send_status_icon.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <QtMath>

#include <cmath>

namespace zuno {

namespace {

constexpr int kPadH = 16;
constexpr int kGap = 14;
constexpr int kStatusIcon = 16;

QColor statusColor(SendStatus status, const kit::Theme& t) {
    switch (status) {
    case SendStatus::read: return t.color(kit::ColorRole::primary);
    case SendStatus::failed: return t.color(kit::ColorRole::error);
    default: return t.color(kit::ColorRole::outline);
    }
}

void drawIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box, int size) {
    const QPixmap pm = kit::iconPixmap(name, color, size, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QPointF at(box.center().x() - size / 2.0, box.center().y() - size / 2.0);
    p.drawPixmap(QRectF(at, QSizeF(size, size)), pm, pm.rect());
}

} // namespace

ChatListDelegate::ChatListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int ChatListDelegate::rowHeight() const {
    const int vertical = _wide ? 6 : 10;
    const QFontMetricsF title(kit::theme().font(kit::TextStyle::bodyLarge));
    const QFontMetricsF body(kit::theme().font(kit::TextStyle::bodyMedium));
    const int text = int(std::ceil(title.height() + 2 + body.height()));
    return std::max(int(avatarRadius() * 2), text) + 2 * vertical;
}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 360, rowHeight()};
}

void ChatListDelegate::paintAvatar(QPainter& p, const QRectF& circle, const ChatRowView& view) {
    Vyl::paintLetterAvatar(p, circle, view.title, view.avatarIcon, kit::theme().font(kit::TextStyle::titleMedium));
}

void ChatListDelegate::paintRowAvatar(QPainter& p, const QRectF& circle, const ChatRowView& view) const {
    if (_pictures && view.avatarFileId && !view.avatarFileId->isEmpty()) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const int side = qMax(1, qCeil(circle.width() * dpr));
        const QPixmap picture = _pictures->picture(*view.avatarFileId, side);
        if (!picture.isNull()) {
            QBrush brush(picture);
            const qreal scale = circle.width() / picture.width();
            QTransform transform = QTransform::fromScale(scale, scale);
            brush.setTransform(transform * QTransform::fromTranslate(circle.left(), circle.top()));
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setPen(Qt::NoPen);
            p.setBrush(brush);
            p.drawEllipse(circle);
            p.restore();
            return;
        }
    }
    paintAvatar(p, circle, view);
}

void ChatListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ChatRowView view = index.data(ChatListModel::ViewRole).value<ChatRowView>();
    const kit::Theme& t = kit::theme();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = option.rect;
    const QWidget* widget = option.widget;

    // Hover and the current row, and the focus ring only for keyboard users.
    const bool current = option.state & QStyle::State_HasFocus;
    if (option.state & QStyle::State_MouseOver || option.state & QStyle::State_Selected) {
        QColor hover = t.color(kit::ColorRole::onSurface);
        hover.setAlphaF(option.state & QStyle::State_Selected ? 0.08 : 0.05);
        p.fillRect(r, hover);
    }

    const qreal radius = avatarRadius();
    const QRectF circle(r.left() + kPadH, r.center().y() - radius, radius * 2, radius * 2);
    paintRowAvatar(p, circle, view);

    const qreal textLeft = circle.right() + kGap;
    const qreal textRight = r.right() - kPadH;
    const QFont titleFont = [&] {
        QFont f = t.font(kit::TextStyle::bodyLarge);
        f.setWeight(view.unread > 0 ? QFont::Bold : QFont::Medium);
        return f;
    }();
    const QFont bodyFont = t.font(kit::TextStyle::bodyMedium);
    const QFont timeFont = t.font(kit::TextStyle::labelSmall);
    const QFontMetricsF titleFm(titleFont), bodyFm(bodyFont), timeFm(timeFont);
    const bool secondLine = !view.preview.isEmpty() || view.hasMark();
    const qreal block = titleFm.height() + (secondLine ? 2 + bodyFm.height() : 0);
    const qreal top = r.center().y() - block / 2;
    const QRectF line1(textLeft, top, textRight - textLeft, titleFm.height());

    // First line, from the right: the time, then the mute bell, then the title.
    qreal right = line1.right();
    if (view.lastTime) {
        const QString time = L::chatsListDate(*view.lastTime);
        const qreal w = timeFm.horizontalAdvance(time);
        p.setFont(timeFont);
        p.setPen(t.textColor(kit::ColorRole::onSurfaceVariant));
        p.drawText(QRectF(right - w, line1.top(), w, line1.height()), Qt::AlignRight | Qt::AlignVCenter, time);
        right -= w + 6;
    }
    if (view.muted) {
        drawIcon(p, QStringLiteral("notifications_off"), t.color(kit::ColorRole::onSurfaceVariant),
                 QRectF(right - 16, line1.top(), 16, line1.height()), 16);
        right -= 16 + 6;
    }
    p.setFont(titleFont);
    p.setPen(t.textColor(kit::ColorRole::onSurface));
    const QRectF titleBox(line1.left(), line1.top(), std::max<qreal>(0, right - line1.left()), line1.height());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               titleFm.elidedText(view.title, Qt::ElideRight, titleBox.width()));

    if (secondLine) {
        const QRectF line2(textLeft, line1.bottom() + 2, textRight - textLeft, bodyFm.height());
        qreal end = line2.right();
        if (view.unread > 0) {
            QFont badgeFont = t.font(kit::TextStyle::labelSmall);
            badgeFont.setWeight(QFont::DemiBold);
            const QFontMetricsF badgeFm(badgeFont);
            const QString text = view.badgeText();
            const qreal h = 20;
            const qreal w = std::max(h, badgeFm.horizontalAdvance(text) + 12);
            const QRectF pill(end - w, line2.center().y() - h / 2, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(view.muted ? t.color(kit::ColorRole::surfaceContainerHighest) : t.color(kit::ColorRole::primary));
            p.drawRoundedRect(pill, h / 2, h / 2);
            p.setFont(badgeFont);
            p.setPen(view.muted ? t.color(kit::ColorRole::onSurfaceVariant) : t.color(kit::ColorRole::onPrimary));
            p.drawText(pill, Qt::AlignCenter, text);
            end -= w + 8;
        } else if (view.lastStatus) {
            drawIcon(p, sendStatusIconName(*view.lastStatus), statusColor(*view.lastStatus, t),
                     QRectF(end - kStatusIcon, line2.top(), kStatusIcon, line2.height()), kStatusIcon);
            end -= kStatusIcon + 8;
        }
        QFont previewFont = bodyFont;
        QColor previewColor = view.unread > 0 ? t.textColor(kit::ColorRole::onSurface)
                                              : t.textColor(kit::ColorRole::onSurfaceVariant);
        if (view.typing) {
            previewFont.setWeight(QFont::Medium);
            previewColor = t.textColor(kit::ColorRole::primary);
        }
        p.setFont(previewFont);
        p.setPen(previewColor);
        const QRectF previewBox(line2.left(), line2.top(), std::max<qreal>(0, end - line2.left()), line2.height());
        // One line: a multi-line message shows its first lines joined.
        QString preview = view.preview;
        preview.replace(QChar(u'\n'), QChar(u' '));
        p.drawText(previewBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(previewFont).elidedText(preview, Qt::ElideRight, previewBox.width()));
    }

    // The divider under the text, not under the avatar; none under the last row.
    if (index.row() + 1 < index.model()->rowCount(index.parent())) {
        p.setPen(QPen(t.divider, 1));
        const qreal y = r.bottom() + 0.5;
        p.drawLine(QPointF(r.left() + dividerIndent(), y), QPointF(r.right(), y));
    }

    if (current && widget && kit::FocusMarks::I().keyboardDriven() && widget->hasFocus())
        kit::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 8, t.color(kit::ColorRole::primary));
    p.restore();
}

} // namespace zuno
