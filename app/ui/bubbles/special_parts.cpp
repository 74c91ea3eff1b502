/*
 * Shared building blocks for special items: the author line with its avatar, the body text, the
 * time, and single lines and icons. An author line goes through three steps: authorLineOf()
 * measures it at the origin, placeAuthor() sets it against the item's box, and paintAuthor() draws
 * it. ItemText likewise needs layout() and then its pos before it can paint or answer taps.
 */
#include "ui/bubbles/special_parts.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "ui/avatars/avatar.h"
#include "ui/bubbles/reply_quote.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno::special {

namespace {

// Measuring and painting both use this font; if they differed, names would be cut short or leave a
// gap.
QFont authorFont(const kit::Theme& theme) {
    QFont f = theme.font(kit::TextStyle::labelMedium);
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

std::optional<AuthorLine> authorLineOf(const ChatEntry& e, const BubbleContext& ctx, qreal maxWidth) {
    if (ctx.chatType != v1::CHAT_TYPE_GROUP || e.mine || !ctx.memberOf)
        return std::nullopt;
    const ChatMemberInfo* member = ctx.memberOf(e.senderId);
    if (!member)
        return std::nullopt;
    const QString title = messageAuthorTitle(*member);
    if (title.isEmpty())
        return std::nullopt;
    const QFontMetricsF fm(authorFont(*ctx.theme));
    // The avatar's name leaves out the "@" that the title puts before a user name, so the letter
    // avatar is not made from that sign.
    AuthorLine line{title, senderColor(member->accountId, ctx.theme->isDark()), {},
                    member->displayName.isEmpty() ? member->username : member->displayName, {}};
    // Rounded up so that a fraction of a pixel does not elide a name that fits; a longer one is
    // held to maxWidth and elided by drawLine().
    line.rect = QRectF(0, 0, std::min(maxWidth, std::ceil(fm.horizontalAdvance(title))), fm.height());
    return line;
}

void paintAuthor(QPainter& p, const AuthorLine& author, const kit::Theme& theme) {
    drawLine(p, author.rect, author.name, authorFont(theme), author.color);
    // The avatar's place stays empty until placeAuthor() has run, and until then only the name is
    // drawn.
    if (!author.avatar.isEmpty())
        Vyl::paintLetterAvatar(p, author.avatar, author.avatarName, std::nullopt, theme.font(kit::TextStyle::labelLarge));
}

QRectF avatarAt(qreal bottom) { return QRectF(kFeedPadding, bottom - 32, 32, 32); }

// Puts the name at the item's top without moving the box, so the caller must have left room above
// it. For a box at (48, 20), 200 by 80, and an inset of 12, the name goes to (60, 0), the avatar's
// top to 100 - 32 = 68, and the result spans y 0 to 100. The avatar itself is not part of the
// result.
QRectF placeAuthor(std::optional<AuthorLine>& author, const QRectF& box, qreal inset) {
    if (!author)
        return box;
    author->rect.moveTopLeft(QPointF(box.left() + inset, 0));
    author->avatar = avatarAt(box.bottom());
    return box.united(author->rect);
}

QFont smallLabelFont(const kit::Theme& theme) { return theme.font(kit::TextStyle::labelSmall); }

QSizeF ItemText::layout(const ChatEntry& e, const kit::Theme& theme, const QColor& linkColor, qreal maxWidth,
                        EmojiPainter paintEmoji, bool revealed) {
    BodyStyle style{theme.font(kit::TextStyle::bodyLarge), theme.color(kit::ColorRole::onSurface), linkColor,
                    theme.color(kit::ColorRole::surfaceContainerHighest), theme.color(kit::ColorRole::outlineVariant),
                    theme.color(kit::ColorRole::primary)};
    style.customEmoji = std::move(paintEmoji);
    // Each call builds a new body with the theme's colours in its style. paint() sets only the pen
    // afresh, so a theme change calls for another layout().
    body = std::make_unique<MessageBodyLayout>(e.text, e.entities, style, revealed);
    return body->layout(maxWidth);
}

void ItemText::paint(QPainter& p, const kit::Theme& theme) const {
    if (!body)
        return;
    p.setPen(theme.color(kit::ColorRole::onSurface));
    body->draw(p, pos);
}

std::optional<FeedTap> ItemText::tapAt(QPointF point) const {
    if (body)
        if (const auto link = body->linkAt(point - pos))
            return FeedTap{FeedTap::Kind::link, link->address()};
    return std::nullopt;
}

void paintTime(QPainter& p, const QRectF& rect, const QString& time, const kit::Theme& theme) {
    drawLine(p, rect, time, smallLabelFont(theme), theme.color(kit::ColorRole::onSurfaceVariant), Qt::AlignRight);
}

void drawLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align) {
    p.setFont(font);
    p.setPen(color);
    // Elided to the rectangle's width, so callers can pass text of any length.
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

// The icon is sized by the box's width alone, so the box should be square: another shape would
// stretch the picture.
void drawIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box) {
    const QPixmap icon =
        kit::iconPixmap(name, color, int(box.width()), p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.drawPixmap(box.toRect(), icon);
}

} // namespace zuno::special
