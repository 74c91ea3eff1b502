/*
 * Places a message's inline keyboard in a panel below it, paints it and finds the key under a
 * point. attachInlineKeyboard adds the keyboard to a block that already has its height;
 * layoutInlineKeyboard shares each row's width equally among its buttons. Painting takes the
 * hover, press, focus and pending marks from outside and matches them to keys by pressKey, so the
 * layout holds no such state and need not be rebuilt when they change.
 */
#include "ui/bubbles/inline_keyboard_layout.h"

#include "domain/bot_keys.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

using kit::ColorRole;

constexpr qreal kOuterSide = 12;
constexpr qreal kOuterBottom = 6;
constexpr qreal kPanelPadH = 6;
constexpr qreal kPanelPadV = 4;
constexpr qreal kPanelRadius = 12;
constexpr qreal kKeyGap = 2;  // around each key
constexpr qreal kKeyPadV = 8; // above and below the text
constexpr qreal kKeyRadius = 10;
constexpr qreal kSpinner = 14;

// Mixes each channel, alpha too, in a straight line: t 0 gives from, t 1 gives to, and a channel
// of 0.5 going to 1.0 at t 0.2 becomes 0.6.
QColor blend(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// A theme without a valid outlineVariant falls back to onSurface, so the keys keep a border.
QColor keyBorder(const kit::Theme& theme) {
    const QColor outline = theme.color(ColorRole::outlineVariant);
    return outline.isValid() ? outline : theme.color(ColorRole::onSurface);
}

} // namespace

QColor keyboardPanelColor(const kit::Theme& theme) {
    QColor base = theme.color(ColorRole::surfaceContainerHighest);
    if (!base.isValid())
        base = theme.color(ColorRole::surface);
    return blend(base, Qt::white, 0.2);
}

QFont keyboardKeyFont(const kit::Theme& theme) { return theme.font(kit::TextStyle::labelLarge); }

void paintKeyboardKey(QPainter& p, const QRectF& rect, const QString& text, const kit::Theme& theme,
                      const KeyLook& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so half a pixel inward keeps the 1-pixel border inside the
    // key's rectangle.
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (look.hovered || look.pressed) {
        QColor veil = theme.color(ColorRole::onSurface);
        // Pressed wins when a key is both pressed and hovered.
        veil.setAlphaF(look.pressed ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRoundedRect(shape, kKeyRadius, kKeyRadius);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(look.focused ? QPen(theme.color(ColorRole::primary), 2) : QPen(keyBorder(theme), 1));
    p.drawRoundedRect(shape, kKeyRadius, kKeyRadius);
    const QColor ink = theme.color(ColorRole::onSurface);
    // The spinner replaces the text, while the key keeps its size and border.
    if (look.pending) {
        QRectF ring(0, 0, kSpinner - 2, kSpinner - 2); // the pen's middle: the stroke stays inside 14 pixels
        ring.moveCenter(rect.center());
        kit::paintSpinnerArc(p, ring, look.spinPhase, theme.color(ColorRole::primary), 2);
    } else {
        const QFont font = keyboardKeyFont(theme);
        p.setFont(font);
        p.setPen(ink);
        const QRectF room = rect.adjusted(8, 0, -8, 0);
        // Line breaks and runs of spaces become single spaces first, as the key has just one line;
        // what is still too long ends in an ellipsis.
        const QString line = QFontMetricsF(font).elidedText(text.simplified(), Qt::ElideRight, room.width());
        p.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, line);
    }
    p.restore();
}

// The gaps around the keys belong to none and give null. The pointer leads into keys, so it holds
// only as long as that list is left alone.
const InlineKeyboardLayout::Key* InlineKeyboardLayout::keyAt(QPointF point) const {
    for (const Key& key : keys)
        if (key.rect.contains(point))
            return &key;
    return nullptr;
}

std::optional<InlineKeyboardLayout> layoutInlineKeyboard(const ChatEntry& entry, const kit::Theme& theme, int width,
                                                         qreal top) {
    // Must come first: the loop below dereferences the entry's keyboard without a check.
    if (!MessageBlocks::hasInlineKeyboard(entry))
        return std::nullopt;
    InlineKeyboardLayout out;
    out.chatId = entry.chatId;
    out.seq = entry.seq.value_or(0);
    const qreal left = kFeedPadding + kOuterSide;
    // However narrow the view, the panel stays at least 20 wide, which leaves 8 for the keys.
    const qreal panelW = std::max<qreal>(width - 2 * (kFeedPadding + kOuterSide), 2 * kPanelPadH + 8);
    const qreal keyH = std::ceil(QFontMetricsF(keyboardKeyFont(theme)).height()) + 2 * kKeyPadV;
    const qreal rowH = keyH + 2 * kKeyGap;
    const qreal innerW = panelW - 2 * kPanelPadH;
    qreal y = top + kPanelPadV;
    for (const v1::KeyboardRow& row : entry.keyboard->inline_().rows()) {
        const int n = row.buttons_size();
        // A row without buttons takes no height, and skipping it avoids dividing by zero.
        if (n == 0)
            continue;
        const qreal share = innerW / n;
        for (int i = 0; i < n; ++i) {
            const v1::KeyboardButton& button = row.buttons(i);
            InlineKeyboardLayout::Key key;
            // Each key gives up 2 of its share on every side. With 300 for three buttons a share
            // is 100, a key 96 wide, and neighbours are 4 apart.
            key.rect = QRectF(left + kPanelPadH + i * share + kKeyGap, y + kKeyGap, share - 2 * kKeyGap, keyH);
            key.text = QString::fromStdString(button.text());
            key.callbackData = QString::fromStdString(button.callback_data());
            // Ties the key to its chat, message and callback data, not to its position; the marks
            // are compared with this when painting.
            key.pressKey = bot_keys::callbackKey(out.chatId, out.seq, key.callbackData);
            out.keys.push_back(std::move(key));
        }
        y += rowH;
    }
    // A keyboard whose rows are all empty counts as none, so no bare panel is drawn.
    if (out.keys.empty())
        return std::nullopt;
    // The height is the rows plus 4 above and below. With keys 36 high a row takes 40, so two rows
    // make a panel of 88 and, with the outer 6, a height of 94.
    out.panel = QRectF(left, top, panelW, y + kPanelPadV - top);
    out.height = out.panel.height() + kOuterBottom;
    return out;
}

// Uses the block's current height as the keyboard's top and then adds to it, so it must run after
// the rest of the block is laid out and just once per layout. The keyboard is that of the block's
// last entry.
void attachInlineKeyboard(BlockLayout& layout, const MessageBlock& block, const kit::Theme& theme) {
    layout.keyboard = layoutInlineKeyboard(block.last(), theme, layout.width, layout.height);
    if (layout.keyboard)
        layout.height += int(std::ceil(layout.keyboard->height));
}

void paintInlineKeyboard(QPainter& p, const InlineKeyboardLayout& keyboard, const kit::Theme& theme,
                         const InlineKeyboardMarks& marks) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(keyboard.panel, kPanelRadius, kPanelRadius);
    p.fillPath(panel, keyboardPanelColor(theme));
    for (const auto& key : keyboard.keys) {
        KeyLook look;
        // Without an isPending callback no key shows the spinner.
        look.pending = marks.isPending && marks.isPending(key.pressKey);
        look.spinPhase = marks.spinPhase;
        // An empty mark means no key; the check keeps it from matching a key by accident.
        look.hovered = !marks.hoveredKey.isEmpty() && marks.hoveredKey == key.pressKey;
        look.pressed = !marks.pressedKey.isEmpty() && marks.pressedKey == key.pressKey;
        look.focused = !marks.focusedKey.isEmpty() && marks.focusedKey == key.pressKey;
        paintKeyboardKey(p, key.rect, key.text, theme, look);
    }
    p.restore();
}

} // namespace zuno
