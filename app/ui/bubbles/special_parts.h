#pragma once

#include "ui/feed_tap.h"
#include "ui/bubbles/message_body_layout.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/bubbles/reaction_chips.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno::special {

// The pieces the special items share: the author line above a card or circle,
// the reaction chips under it, and the time. Each is laid out at the origin
// and moved into place by its owner.

struct AuthorLine {
    QString name;
    QColor color;
    QRectF rect;
    QString avatarName; // the letter avatar beside the item, as ordinary bubbles have
    QRectF avatar;      // set by the item once it knows its bottom
};
// The width the avatar column takes at the left of another member's item.
inline constexpr qreal kAvatarColumn = 40;
// The sender's name over another member's entry in a group; none elsewhere.
std::optional<AuthorLine> authorLineOf(const ChatEntry& entry, const BubbleContext& context, qreal maxWidth);
// The name, and the avatar when it was placed.
void paintAuthor(QPainter& p, const AuthorLine& author, const kit::Theme& theme);
// The avatar circle at the list's left edge, its bottom at `bottom`.
QRectF avatarAt(qreal bottom);
// Puts the author line over a placed item's `box`, its name `inset` in from the
// box's left and its avatar beside the bottom; the area the two take together.
QRectF placeAuthor(std::optional<AuthorLine>& author, const QRectF& box, qreal inset);


// The entry's own text inside an item: laid out at the origin, drawn at `pos`,
// its links tappable there.
struct ItemText {
    std::unique_ptr<MessageBodyLayout> body;
    QPointF pos;
    // Lays the entry's text out `maxWidth` wide, its links in `linkColor`; the size it takes.
    // Custom emoji are pictures where `paintEmoji` is given; `revealed` shows its spoilers.
    QSizeF layout(const ChatEntry& entry, const kit::Theme& theme, const QColor& linkColor, qreal maxWidth,
                  EmojiPainter paintEmoji = {}, bool revealed = false);
    explicit operator bool() const { return bool(body); }
    void paint(QPainter& p, const kit::Theme& theme) const;
    std::optional<FeedTap> tapAt(QPointF point) const;
};

QFont smallLabelFont(const kit::Theme& theme);
// The entry's time, right-aligned in `rect`, in the small label style.
void paintTime(QPainter& p, const QRectF& rect, const QString& time, const kit::Theme& theme);

// Elided one-line text in `rect`, vertically centred.
void drawLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft);
void drawIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box);

} // namespace zuno::special
