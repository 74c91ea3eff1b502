/*
 * Measures and paints the small pieces a chat bubble is put together from: the author line, the
 * reaction chips, the message text, the time and icons. Measuring comes first and yields
 * rectangles or a body layout; painting then draws into them without measuring the layout again.
 * Both steps take fonts from the same theme styles, so a piece must be painted with the theme it
 * was measured with. Single lines of text go through drawLine, which shortens what does not fit.
 */
#include "ui/special_parts.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "ui/avatar.h"
#include "ui/reply_quote.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno::special {

namespace {

constexpr qreal kChipH = 24;
constexpr qreal kChipGap = 4;

// Shared by authorLineOf, which measures the name, and paintAuthor, which draws it: a change here
// keeps both in step.
QFont authorFont(const kit::Theme& theme) {
    QFont f = theme.font(kit::TextStyle::labelMedium);
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

std::optional<AuthorLine> authorLineOf(const ChatEntry& e, const BubbleContext& ctx, qreal maxWidth) {
    // memberOf may be unset, so it is tested here, before the call below.
    if (ctx.chatType != v1::CHAT_TYPE_GROUP || e.mine || !ctx.memberOf)
        return std::nullopt;
    const ChatMemberInfo* member = ctx.memberOf(e.senderId);
    if (!member)
        return std::nullopt;
    const QString title = messageAuthorTitle(*member);
    if (title.isEmpty())
        return std::nullopt;
    const QFontMetricsF fm(authorFont(*ctx.theme));
    // The avatar rectangle starts empty, and paintAuthor draws no avatar while it stays so. Its
    // name falls back to the username when the display name is empty.
    AuthorLine line{title, senderColor(member->accountId, ctx.theme->isDark()), {},
                    member->displayName.isEmpty() ? member->username : member->displayName, {}};
    // Rounded up so that a fraction of a pixel does not make drawLine elide a name that fits: 83.2
    // becomes 84. A longer name is held to maxWidth and elided when painted.
    line.rect = QRectF(0, 0, std::min(maxWidth, std::ceil(fm.horizontalAdvance(title))), fm.height());
    return line;
}

void paintAuthor(QPainter& p, const AuthorLine& author, const kit::Theme& theme) {
    drawLine(p, author.rect, author.name, authorFont(theme), author.color);
    if (!author.avatar.isEmpty())
        Vyl::paintLetterAvatar(p, author.avatar, author.avatarName, std::nullopt, theme.font(kit::TextStyle::labelLarge));
}

QRectF avatarAt(qreal bottom) { return QRectF(kFeedPadding, bottom - 32, 32, 32); }

// The chips share the coordinates of the outer rectangle, so both must move together.
void ReactionChips::moveBy(QPointF delta) {
    rect.translate(delta);
    for (Chip& chip : chips)
        chip.rect.translate(delta);
}

// Fills rows from the left, starting at (0, 0), and wraps when a chip would pass maxWidth. With
// maxWidth 100 and three chips 40 wide, the first two start at x 0 and 44; the third would end at
// 128, so it goes to x 0, y 28.
ReactionChips reactionChipsOf(const ChatEntry& e, const kit::Theme& theme, qint64 myAccountId, qreal maxWidth) {
    ReactionChips out;
    if (!e.reactions || e.deleted)
        return out;
    const QFontMetricsF fm(theme.font(kit::TextStyle::labelMedium));
    qreal x = 0, y = 0, right = 0;
    for (const auto& group : e.reactions->groups()) {
        if (group.account_ids_size() == 0)
            continue;
        QString emoji = QString::fromStdString(group.emoji());
        // A custom emoji has no picture here yet: a plain smiley stands in.
        if (emoji.startsWith(u"custom:"))
            emoji = QStringLiteral("🙂");
        Chip chip;
        chip.label = emoji + u' ' + QString::number(group.account_ids_size());
        chip.mine = std::find(group.account_ids().begin(), group.account_ids().end(), myAccountId) !=
                    group.account_ids().end();
        // The 16 is the side padding, 8 on each side as the label is centred. The limit keeps a
        // long label inside one row.
        const qreal w = std::min(maxWidth, std::ceil(fm.horizontalAdvance(chip.label)) + 16);
        if (x > 0 && x + w > maxWidth) {
            x = 0;
            y += kChipH + kChipGap;
        }
        chip.rect = QRectF(x, y, w, kChipH);
        x += w + kChipGap;
        // Taken from the chip's edge, because x already includes the gap after it.
        right = std::max(right, chip.rect.right());
        out.chips.push_back(std::move(chip));
    }
    if (!out.chips.empty())
        out.rect = QRectF(0, 0, right, y + kChipH);
    return out;
}

void paintChips(QPainter& p, const ReactionChips& chips, const kit::Theme& theme) {
    const QFont font = theme.font(kit::TextStyle::labelMedium);
    for (const Chip& chip : chips.chips) {
        QPainterPath path;
        path.addRoundedRect(chip.rect, kChipH / 2, kChipH / 2);
        p.fillPath(path, theme.color(chip.mine ? kit::ColorRole::primaryContainer : kit::ColorRole::surfaceContainerHighest));
        drawLine(p, chip.rect, chip.label, font,
                 theme.color(chip.mine ? kit::ColorRole::onPrimaryContainer : kit::ColorRole::onSurface),
                 Qt::AlignHCenter);
    }
}

QFont smallLabelFont(const kit::Theme& theme) { return theme.font(kit::TextStyle::labelSmall); }

// Shifts the chips by (x, y + gap) rather than setting a position, so it fits chips still at the
// origin. Returns the new bottom: y 100, gap 4 and two rows (height 52) give 156. Without chips y
// comes back unchanged and no gap is added.
qreal ReactionChips::placeBelow(qreal x, qreal y, qreal gap) {
    if (chips.empty())
        return y;
    moveBy(QPointF(x, y + gap));
    return y + gap + rect.height();
}

// Builds a new body on each call; until the first one, paint draws nothing and tapAt finds no
// link.
QSizeF ItemText::layout(const ChatEntry& e, const kit::Theme& theme, const QColor& linkColor, qreal maxWidth) {
    BodyStyle style{theme.font(kit::TextStyle::bodyLarge), theme.color(kit::ColorRole::onSurface), linkColor,
                    theme.color(kit::ColorRole::surfaceContainerHighest), theme.color(kit::ColorRole::outlineVariant),
                    theme.color(kit::ColorRole::primary)};
    body = std::make_unique<MessageBodyLayout>(e.text, e.entities, style, false);
    return body->layout(maxWidth);
}

void ItemText::paint(QPainter& p, const kit::Theme& theme) const {
    if (!body)
        return;
    p.setPen(theme.color(kit::ColorRole::onSurface));
    body->draw(p, pos);
}

std::optional<FeedTap> ItemText::tapAt(QPointF point) const {
    // The body knows only its own coordinates, so its position is taken off the point first.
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
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

void drawIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box) {
    // Only the box's width sets the icon size. The painter's device gives the pixel ratio, with
    // 1.0 if there is none.
    const QPixmap icon =
        kit::iconPixmap(name, color, int(box.width()), p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.drawPixmap(box.toRect(), icon);
}

} // namespace zuno::special
