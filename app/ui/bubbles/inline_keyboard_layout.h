#pragma once

#include "models/feed_blocks.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

struct BlockLayout;

// The look bot keyboards share, under a message and above the composer.
QColor keyboardPanelColor(const kit::Theme& theme);
QFont keyboardKeyFont(const kit::Theme& theme);

// How one key is drawn right now.
struct KeyLook {
    bool pending = false; // a spinner in place of the text
    qreal spinPhase = 0;  // of the spinner's turn, 0 … 1
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
};
// An outlined key with its text centred on one line, cut with "…".
void paintKeyboardKey(QPainter& p, const QRectF& rect, const QString& text, const kit::Theme& theme,
                      const KeyLook& look);

// The inline keyboard under a bot's message, in list-item coordinates: one
// row per keyboard row, the buttons of a row sharing its width.
struct InlineKeyboardLayout {
    struct Key {
        QRectF rect; // the outlined button
        QString text;
        QString callbackData;
        QString pressKey; // bot_keys::callbackKey of a press of it
    };
    qint64 chatId = 0;
    qint64 seq = 0; // 0 while the message has none
    QRectF panel;
    qreal height = 0; // from the top it was laid out at, its padding below included
    std::vector<Key> keys;

    // The key under a point; null between keys and outside the panel.
    const Key* keyAt(QPointF point) const;
};

// The keyboard of `entry` when it carries an inline one with a row, laid out
// from `top` down for a list item `width` wide (its side paddings included).
std::optional<InlineKeyboardLayout> layoutInlineKeyboard(const ChatEntry& entry, const kit::Theme& theme, int width,
                                                         qreal top);
// Puts the keyboard of the block's last entry under the block's item, which grows by it.
void attachInlineKeyboard(BlockLayout& layout, const MessageBlock& block, const kit::Theme& theme);

// What a painted keyboard reads besides its layout.
struct InlineKeyboardMarks {
    std::function<bool(const QString&)> isPending; // by press key
    qreal spinPhase = 0;
    QString hoveredKey; // press keys
    QString pressedKey;
    QString focusedKey; // the key the keyboard focus is on
};
void paintInlineKeyboard(QPainter& p, const InlineKeyboardLayout& keyboard, const kit::Theme& theme,
                         const InlineKeyboardMarks& marks);

} // namespace zuno
