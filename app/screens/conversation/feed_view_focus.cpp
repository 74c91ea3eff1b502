// FeedView's keyboard focus: one message at a time, its bot buttons, and its mark.
#include "screens/conversation/feed_view.h"

#include "kit/focus_marks.h"
#include "kit/theme.h"
#include "models/message_feed_model.h"
#include "ui/painted_list_accessible.h"
#include "ui/bubbles/special_bubble_layout.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zuno {

// Places are looked up by key on each use, not stored, since row numbers shift when messages are
// added or removed. The three ranges cover each row once: with n = 100 and _anchor = 70, near is
// 100, so rows 70 to 99 are searched, then 0 to 69, and the last range is empty. A key that is no
// longer in the model gives nullopt.
std::optional<FeedView::Place> FeedView::_placeOf(const QString& key) const {
    // The shown rows first: the focus is nearly always on screen.
    const int n = int(_heights.size());
    const auto search = [&](int from, int to) -> std::optional<Place> {
        for (int r = from; r < to; ++r) {
            const MessageBlock block = _model.block(r);
            for (size_t i = 0; i < block.entries.size(); ++i)
                if (rowKey(block.entries[i]) == key)
                    return Place{r, int(i)};
        }
        return std::nullopt;
    };
    const int near = std::min(n, _anchor + 40);
    if (auto found = search(_anchor, near))
        return found;
    if (auto found = search(0, _anchor))
        return found;
    return search(near, n);
}

QString FeedView::_messageKeyAt(Place place) const {
    const MessageBlock block = _model.block(place.row);
    return rowKey(block.entries[size_t(place.entry)]);
}

// The box is in the layout's own coordinates, with the row's top at 0. Callers add rowTop to get
// viewport coordinates.
QRectF FeedView::_messageBox(const BlockLayout& layout, int entry) const {
    // A bubble of one message is the message; in a shared bubble each row is.
    if (layout.special || layout.rows.size() <= 1 || size_t(entry) >= layout.rows.size())
        return layout.bubble;
    const QRectF row = layout.rows[size_t(entry)].rect;
    // Inside a shared bubble the box is inset 4 at each side and reaches 2 above and below the
    // row: a row 30 high in a bubble 200 wide gives 192 by 34.
    return QRectF(layout.bubble.left() + 4, row.top() - 2, layout.bubble.width() - 8, row.height() + 4);
}

// Looking up the place can also set it: with no focus yet, or when the focused message is gone,
// the last message of the last visible row takes the focus. The button index is reset because it
// belonged to another message. Nothing visible gives nullopt and changes nothing.
std::optional<FeedView::Place> FeedView::_focusPlace() {
    if (_focus)
        if (const auto place = _placeOf(*_focus))
            return place;
    const auto [first, last] = visibleRows();
    if (last < first || last < 0)
        return std::nullopt;
    const Place newest{last, int(_model.block(last).entries.size()) - 1};
    _focus = _messageKeyAt(newest);
    _focusButton = -1;
    return newest;
}

QStringList FeedView::shownMessages() {
    QStringList keys;
    const auto [first, last] = visibleRows();
    for (int r = std::max(first, 0); r <= last; ++r) {
        const MessageBlock block = _model.block(r);
        for (const ChatEntry& entry : block.entries)
            keys << rowKey(entry);
    }
    return keys;
}

const ChatEntry* FeedView::messageEntry(const QString& key) const {
    const auto place = _placeOf(key);
    return place ? &_model.block(place->row).entries[size_t(place->entry)] : nullptr;
}

// The rectangle is in viewport coordinates and rounded outwards, so no fraction of the box is cut
// off. None means either that the key is unknown or that its row has no top at present.
std::optional<QRect> FeedView::messageRect(const QString& key) {
    const auto place = _placeOf(key);
    if (!place)
        return std::nullopt;
    const auto top = rowTop(place->row);
    if (!top)
        return std::nullopt;
    return _messageBox(_layoutOf(place->row), place->entry).translated(0, *top).toAlignedRect();
}

void FeedView::focusMessage(const QString& key) {
    const auto place = _placeOf(key);
    if (!place)
        return;
    // Compared before _focus is overwritten: focusing the same message again keeps the selected
    // button, while another message starts with none.
    if (_focus != key)
        _focusButton = -1;
    _focus = key;
    _reveal(*place);
    viewport()->update();
    // Announced only while the feed holds the keyboard focus; otherwise focusInEvent announces the
    // message when the focus arrives.
    if (hasFocus())
        announceRowFocus(this, key);
}

// Only the sign of `step` counts: one call moves by one message or scrolls by at most 40 pixels,
// never both.
void FeedView::_moveFocus(int step) {
    const auto place = _focusPlace();
    if (!place)
        return;
    // Scrolled away from the focus: the arrows go on from what is shown.
    const auto box = messageRect(_messageKeyAt(*place));
    if (!box) {
        const QStringList shown = shownMessages();
        if (!shown.isEmpty())
            focusMessage(step > 0 ? shown.first() : shown.last());
        return;
    }
    // A message taller than the screen is read by scrolling through it first.
    if (step > 0 && box->bottom() > viewport()->height() - kFeedPadding) {
        // With a viewport 600 high, a padding of 10 and a box ending at 615, this scrolls min(40,
        // 26) = 26. The box then ends at 589, no longer past 590, so the next press moves on.
        // Without the extra 1 it would stop right on the limit.
        scrollByPixels(std::min(40, box->bottom() - viewport()->height() + kFeedPadding + 1));
        return;
    }
    // The mirror case upwards: both values are negative, so max picks the shorter scroll.
    if (step < 0 && box->top() < kFeedPadding) {
        scrollByPixels(std::max(-40, box->top() - kFeedPadding));
        return;
    }
    // Steps through the entries of a block first, then into the neighbouring row: at its first
    // entry going down, at its last going up. Going down from the very last message does nothing.
    Place next = *place;
    if (step > 0) {
        if (size_t(next.entry) + 1 < _model.block(next.row).entries.size())
            ++next.entry;
        else if (next.row + 1 < int(_heights.size()))
            next = {next.row + 1, 0};
        else
            return;
    } else {
        if (next.entry > 0)
            --next.entry;
        else if (next.row > 0)
            next = {next.row - 1, int(_model.block(next.row - 1).entries.size()) - 1};
        else {
            // Above the first message: the older history, as scrolling to the top asks for.
            scrollByPixels(-40);
            return;
        }
    }
    focusMessage(_messageKeyAt(next));
}

// Scrolls no more than needed to bring the message inside the padding, and not at all when it is
// already there.
void FeedView::_reveal(Place place) {
    const auto top = rowTop(place.row);
    const QRectF box = _messageBox(_layoutOf(place.row), place.entry);
    // A row without a known top can't be scrolled to by a distance, so the feed jumps to it,
    // offset by the message's position inside its block.
    if (!top) {
        jumpToRow(place.row, int(box.top()) - kFeedPadding);
        return;
    }
    const int y = *top + int(box.top());
    const int bottom = *top + int(std::ceil(box.bottom()));
    // The top edge wins for a message taller than the viewport. With height 600, padding 10, y =
    // 300 and bottom = 1000, min(410, 290) scrolls by 290 and leaves the top at 10, so reading
    // starts at the beginning.
    if (y < kFeedPadding)
        scrollByPixels(y - kFeedPadding);
    else if (bottom > viewport()->height() - kFeedPadding)
        scrollByPixels(std::min(bottom - viewport()->height() + kFeedPadding, y - kFeedPadding));
}

// Does the one thing that fits the message best, and the order of the checks is the priority:
// resend, reveal spoilers, show more text, play voice, open media. A message that matches none of
// them does nothing.
void FeedView::activateMessage(const QString& key) {
    const auto place = _placeOf(key);
    if (!place)
        return;
    const BlockLayout& layout = _layoutOf(place->row);
    if (layout.special) {
        // The item's own tap where a pointer would give it: its middle.
        if (const auto tap = layout.special->tapAt(layout.bubble.center()))
            if (const auto box = messageRect(key))
                _emitTap(*tap, box->center());
        return;
    }
    if (size_t(place->entry) >= layout.rows.size())
        return;
    const EntryRowLayout& row = layout.rows[size_t(place->entry)];
    // Checked first, so a failed message is sent again even when it has media or hidden text. Both
    // this and the failed menu dereference clientMsgId, so a resendable row must have one.
    if (row.resendable)
        Q_EMIT resendRequested(*row.clientMsgId);
    else if (row.body && row.body->hasHiddenSpoiler() && row.seq)
        Q_EMIT spoilersRevealed({*row.seq});
    else if (const auto more = textMoreTap(row))
        _emitTap(*more, messageRect(key).value_or(QRect()).center());
    else if (const auto play = row.voice && !row.deleted ? row.voice->keyTap() : std::nullopt) {
        if (const auto box = messageRect(key))
            _emitTap(*play, box->center());
    } else if (row.seq && !row.deleted && !row.mediaRect.isEmpty())
        Q_EMIT mediaTapped(*row.seq);
}

void FeedView::openMessageMenu(const QString& key) {
    const auto place = _placeOf(key);
    if (!place)
        return;
    // Revealed before its rectangle is read, so the menu opens at the position after scrolling. If
    // there is still no rectangle, the middle of the viewport serves.
    _reveal(*place);
    const auto box = messageRect(key);
    const QPoint at = viewport()->mapToGlobal(box ? box->center() : viewport()->rect().center());
    const BlockLayout& layout = _layoutOf(place->row);
    // A failed message gets its own menu and returns here; the normal one below needs a seq and is
    // not offered for deleted or system messages.
    if (size_t(place->entry) < layout.rows.size())
        if (const EntryRowLayout& row = layout.rows[size_t(place->entry)]; row.resendable) {
            Q_EMIT failedMenuRequested(*row.clientMsgId, at);
            return;
        }
    const ChatEntry& entry = _model.block(place->row).entries[size_t(place->entry)];
    if (entry.seq && !entry.deleted && entry.kind != v1::MESSAGE_KIND_SYSTEM)
        Q_EMIT messageMenuRequested(*entry.seq, at);
}

// A keyboard without keys counts as none, so callers that get a pointer can rely on at least one
// key.
const InlineKeyboardLayout* FeedView::_focusedKeyboard() {
    // A bot's buttons hang under the last message of its block.
    const auto place = _focus ? _placeOf(*_focus) : std::nullopt;
    if (!place || size_t(place->entry) + 1 != _model.block(place->row).entries.size())
        return nullptr;
    const auto& keyboard = _layoutOf(place->row).keyboard;
    return keyboard && !keyboard->keys.empty() ? &*keyboard : nullptr;
}

bool FeedView::focusNextPrevChild(bool next) {
    // Tab walks through the focused message's buttons before it leaves the feed.
    if (hasFocus())
        if (const InlineKeyboardLayout* keyboard = _focusedKeyboard()) {
            const int count = int(keyboard->keys.size());
            const int to = _focusButton + (next ? 1 : -1);
            // Index -1 stands for the message itself. With three buttons Tab goes -1, 0, 1, 2 and
            // then leaves the feed; Shift+Tab from 0 goes back to -1, and only the next one
            // leaves.
            if ((next && to < count) || (!next && _focusButton >= 0)) {
                _focusButton = to;
                _keyMarks.focusedKey = to >= 0 ? keyboard->keys[size_t(to)].pressKey : QString();
                viewport()->update();
                return true;
            }
            _focusButton = -1;
            _keyMarks.focusedKey.clear();
        }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Returns true when the key was used up by the buttons; false leaves it to the caller to handle as
// a message key.
bool FeedView::_keyboardKey(QKeyEvent* e) {
    const InlineKeyboardLayout* keyboard = _focusButton >= 0 ? _focusedKeyboard() : nullptr;
    // The index is checked again on each key, since the focused message may have lost its keyboard
    // or now have fewer buttons.
    if (!keyboard || _focusButton >= int(keyboard->keys.size())) {
        _focusButton = -1;
        _keyMarks.focusedKey.clear();
        return false;
    }
    int to = _focusButton;
    switch (e->key()) {
    // Left and Right stop at the ends rather than wrap round.
    case Qt::Key_Left: to = std::max(0, to - 1); break;
    case Qt::Key_Right: to = std::min(int(keyboard->keys.size()) - 1, to + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        // A held key presses the button once; its repeats are still consumed, so they don't reach
        // the message.
        if (!e->isAutoRepeat()) {
            const auto& key = keyboard->keys[size_t(_focusButton)];
            Q_EMIT inlineKeyPressed(keyboard->chatId, keyboard->seq, key.callbackData);
        }
        return true;
    }
    case Qt::Key_Escape: to = -1; break;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta: return false; // the first half of Shift+Tab
    default:
        // Any other key leaves the buttons for the messages.
        _focusButton = -1;
        _keyMarks.focusedKey.clear();
        viewport()->update();
        return false;
    }
    _focusButton = to;
    _keyMarks.focusedKey = to >= 0 ? keyboard->keys[size_t(to)].pressKey : QString();
    viewport()->update();
    return true;
}

void FeedView::_paintFocus(QPainter& p, int row, const BlockLayout& layout, const kit::Theme& theme) {
    // Only one mark shows at a time: while a button is selected it carries the mark through
    // _keyMarks.focusedKey, and the message has no ring.
    if (!_focus || _focusButton >= 0 || !kit::FocusMarks::shown(this))
        return;
    const MessageBlock block = _model.block(row);
    for (size_t i = 0; i < block.entries.size(); ++i)
        if (rowKey(block.entries[i]) == *_focus) {
            const QRectF box = _messageBox(layout, int(i));
            // _messageBox returns the bubble itself when the message fills it, so an exact
            // comparison works. The ring is then drawn outside the bubble with a matching larger
            // radius; a row in a shared bubble keeps its box and a radius of 8.
            const bool whole = box == layout.bubble;
            const qreal grow = whole ? kit::focusRingWidth + 1 : 0;
            kit::paintFocusRing(p, box.adjusted(-grow, -grow, grow, grow), whole ? layout.radius + grow : 8,
                                theme.color(kit::ColorRole::primary));
            return;
        }
}

void FeedView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    if (!_focusPlace())
        return;
    viewport()->update();
    // After the event for the view itself, which the focus change sends next.
    QMetaObject::invokeMethod(
        this, [this] { if (hasFocus() && _focus) announceRowFocus(this, *_focus); }, Qt::QueuedConnection);
}

// _focus is kept, so coming back resumes at the same message, though not at the same button.
void FeedView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    _focusButton = -1;
    _keyMarks.focusedKey.clear();
    viewport()->update();
}

} // namespace zuno
