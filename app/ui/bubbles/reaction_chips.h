#pragma once

#include "session/chat_entry.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

struct BubbleContext;

// The ten basic reactions in their order; menus show a prefix of them.
const QStringList& basicReactions();
// "custom:" and a custom emoji's file id, or one ordinary emoji.
inline constexpr QStringView kCustomReactionPrefix = u"custom:";
// The file id of a custom reaction; empty for an ordinary emoji.
QString customReactionFileId(const QString& reaction);

// The picture of a custom emoji by file id, when one is at hand (null until then).
using CustomEmojiImages = std::function<QImage(const QString& fileId)>;

} // namespace zuno

namespace zuno::special {

struct Chip {
    QString emoji; // the reaction text
    int count = 0;
    QRectF rect;
    bool mine = false; // the signed-in account is among those who reacted
};

// What a tap on the chips under a message asks for.
struct ReactionTap {
    qint64 seq = 0;
    QString emoji; // empty: the add-reaction button
    QRectF rect;
    bool operator==(const ReactionTap&) const = default;
};

// The key that keeps a chip's pop across relayouts: the seq, "!" and the reaction.
QString reactionChipKey(qint64 seq, const QString& emoji);

// The chips of one message's reactions and, after them, the add-reaction button.
struct ReactionChips {
    qint64 seq = 0;
    std::vector<Chip> chips;
    QRectF addButton; // empty without chips
    QRectF rect;
    CustomEmojiImages images;

    explicit operator bool() const { return !chips.empty(); }
    void moveBy(QPointF delta);
    // Puts the chips, when there are any, `gap` under `y` at `x`; where the item goes on below them.
    qreal placeBelow(qreal x, qreal y, qreal gap);
    std::optional<ReactionTap> tapAt(QPointF point) const;
    const Chip* chipOf(const QString& emoji) const;
};

// The chips of a sent, undeleted entry's reactions, wrapped into rows `maxWidth` wide.
ReactionChips reactionChipsOf(const ChatEntry& entry, const kit::Theme& theme, qint64 myAccountId, qreal maxWidth,
                              CustomEmojiImages images = {});
ReactionChips reactionChipsOf(const ChatEntry& entry, const BubbleContext& context, qreal maxWidth);
void paintChips(QPainter& p, const ReactionChips& chips, const kit::Theme& theme);
// One chip scaled about its centre (the pop after a tap).
void paintChip(QPainter& p, const ReactionChips& chips, const Chip& chip, const kit::Theme& theme, qreal scale = 1);

} // namespace zuno::special
