/*
 * Lays out, paints and scrolls a list of message blocks, measuring them only as they are needed.
 * The position is a pair: _anchor, the first row on screen, and _offset, the pixels of it above
 * the viewport's top, so walks over visible rows start at y = -_offset. Measured heights are kept
 * in _heights, with -1 for unknown, and an average stands in for those. Whatever moves the pair
 * has to normalise it, keep it from running past the end, and bring the scroll bar and the picture
 * up to date. Mouse and key input is matched to a row and entry and mostly leaves as signals.
 */
#include "screens/conversation/feed_view.h"

#include "domain/link_classify.h"
#include "kit/plain_tool_tip.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "kit/action_menu.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_accessible.h"
#include "screens/conversation/reaction_pop.h"
#include "ui/bubbles/channel_post_layout.h" // the channel post's spoiler tap
#include "ui/bubbles/special_bubble_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace zuno {

namespace {

constexpr int kDefaultEstimate = 64;
// How far below the viewport distanceFromBottom measures real heights.
constexpr int kMeasuredReach = 2000;

} // namespace

FeedView::FeedView(MessageFeedModel& model, QWidget* parent) : QAbstractScrollArea(parent), _model(model) {
    FeedAccessible::install();
    setObjectName(QStringLiteral("messageFeedList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Every layout is inserted at the default cost of 1, so this keeps up to 400 blocks.
    _layouts.setMaxCost(400);
    // One slot per model row. The handlers connected below must keep the two in step, as every
    // walk uses the same index for both.
    _heights.assign(size_t(_model.rowCount()), -1);

    connect(&_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { _rowsInserted(first, last); });
    connect(&_model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { _rowsRemoved(first, last); });
    connect(&_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b) { _rowsChanged(a.row(), b.row()); });
    connect(&_model, &QAbstractItemModel::modelReset, this, &FeedView::_reset);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FeedView::_onBarMoved);

    _keySpin = new QVariantAnimation(this);
    _keySpin->setStartValue(0.0);
    _keySpin->setEndValue(1.0);
    _keySpin->setDuration(1400);
    _keySpin->setLoopCount(-1);
    connect(_keySpin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _keyMarks.spinPhase = v.toReal();
        _updatePendingKeys();
    });
    _pop = new ReactionPop(this);
    connect(_pop, &ReactionPop::changed, viewport(), qOverload<>(&QWidget::update));
    // A laid-out bubble keeps the time text of its layout: once a minute every
    // block is laid out anew, so neighbours never disagree for longer.
    _minuteTick = core::Clock::I().periodic(60'000, [this] {
        // The heights stay, so the position holds while the blocks on screen are laid out again.
        _layouts.clear();
        viewport()->update();
    });
}

void FeedView::setContext(BubbleContext context) {
    _context = std::move(context);
    relayoutAll();
}

// Forgets every layout and height but keeps anchor and offset, so the same block stays at the top
// as far as its new height allows.
void FeedView::relayoutAll() {
    _layouts.clear();
    std::fill(_heights.begin(), _heights.end(), -1);
    _measuredSum = 0;
    _measuredCount = 0;
    _normalise();
    _syncBar();
    viewport()->update();
}

// The average of the measured rows: three rows of 300 pixels together give 100.
int FeedView::_estimate() const { return _measuredCount ? int(_measuredSum / _measuredCount) : kDefaultEstimate; }

// Returns the block's layout from the cache or makes it, recording its height on the way. The
// cache owns the result, so the reference lasts only until that entry is removed, replaced or
// pushed out; fetch it again rather than keep it.
const BlockLayout& FeedView::_layoutOf(int row) {
    const int width = viewport()->width();
    // Heights depend on the width, so the first request after a change of width throws all of them
    // away. Nobody has to announce the change.
    if (width != _measuredWidth) {
        _measuredWidth = width;
        _layouts.clear();
        std::fill(_heights.begin(), _heights.end(), -1);
        _measuredSum = 0;
        _measuredCount = 0;
    }
    const QString key = _model.data(_model.index(row), MessageFeedModel::KeyRole).toString();
    if (BlockLayout* cached = _layouts.object(key); cached && cached->width == width)
        return *cached;
    auto layout = layoutBlock(_model.block(row), _context, width);
    ++_layoutsMade;
    attachInlineKeyboard(*layout, _model.block(row), *_context.theme);
    int& h = _heights[size_t(row)];
    // A row counts once in the average, however often it is laid out again.
    if (h < 0) {
        _measuredSum += layout->height;
        ++_measuredCount;
    }
    h = layout->height;
    BlockLayout* raw = layout.release();
    // The cache takes ownership here. An object costing 1 fits its limit, so it is not refused and
    // deleted, and the pointer can be returned.
    _layouts.insert(key, raw);
    return *raw;
}

// A kept height holds only for the width it was measured at; otherwise _layoutOf starts the
// measuring over.
int FeedView::rowHeight(int row) {
    if (_heights[size_t(row)] >= 0 && _measuredWidth == viewport()->width())
        return _heights[size_t(row)];
    return _layoutOf(row).height;
}

// Brings the pair back to its rule, the offset lying within the anchor row. Anchor 5 with offset
// -30 above which lies a row of 80 becomes anchor 4 with offset 50; offset 120 in a row of 100
// becomes the next row with offset 20. Row 0 may go down to -kFeedPadding, the strip above the
// first message. The last row has no upper limit here: that is _clampEnd's part.
void FeedView::_normalise() {
    const int n = int(_heights.size());
    if (n == 0) {
        _anchor = 0;
        _offset = -kFeedPadding;
        return;
    }
    _anchor = std::clamp(_anchor, 0, n - 1);
    while (_offset < 0 && _anchor > 0) {
        --_anchor;
        _offset += rowHeight(_anchor);
    }
    if (_anchor == 0)
        _offset = std::max(_offset, -kFeedPadding);
    while (_anchor < n - 1 && _offset >= rowHeight(_anchor)) {
        _offset -= rowHeight(_anchor);
        ++_anchor;
    }
}

// The pixels left below the viewport. Heights count from the anchor's top, so if the rows from
// there on and the padding make 900, with offset 100 and a viewport of 600, 200 are left. Rows
// within kMeasuredReach below the viewport are really measured, so a result of 0 does not rest on
// an estimate; those further away may be.
int FeedView::distanceFromBottom() {
    const int n = int(_heights.size());
    if (n == 0)
        return 0;
    const int reach = _offset + viewport()->height() + kMeasuredReach;
    qint64 below = kFeedPadding;
    for (int r = _anchor; r < n; ++r) {
        const int h = _heights[size_t(r)];
        below += below < reach ? rowHeight(r) : (h >= 0 ? h : _estimate());
    }
    return int(std::max<qint64>(0, below - _offset - viewport()->height()));
}

// Takes away empty space below the last row. If the content ends 40 pixels above the viewport's
// bottom, slack is -40, the offset drops by 40 and _normalise pulls in rows from above. The loop
// stops once the viewport is filled, so far from the end it measures little more than the screen.
void FeedView::_clampEnd() {
    const int n = int(_heights.size());
    if (n == 0)
        return;
    qint64 below = kFeedPadding;
    for (int r = _anchor; r < n && below - _offset < viewport()->height() + 1; ++r)
        below += rowHeight(r);
    const qint64 slack = below - _offset - viewport()->height();
    if (slack < 0) {
        _offset += int(slack);
        _normalise();
    }
}

bool FeedView::atTop() const { return _anchor == 0 && _offset <= -kFeedPadding; }

void FeedView::jumpToEnd() {
    const int n = int(_heights.size());
    if (n == 0)
        return;
    _anchor = n - 1;
    // Puts the end of the padding on the viewport's bottom edge. For a last row shorter than the
    // viewport this is negative, and _normalise walks up to the row that belongs at the top. A
    // feed shorter than the viewport ends up at its top instead.
    _offset = rowHeight(_anchor) + kFeedPadding - viewport()->height();
    _normalise();
    _syncBar();
    viewport()->update();
    _moved();
}

void FeedView::scrollByPixels(int dy) {
    if (_heights.empty() || dy == 0)
        return;
    _offset += dy;
    _normalise();
    // Only a move towards the end can open a gap there.
    if (dy > 0)
        _clampEnd();
    _syncBar();
    viewport()->update();
    _moved();
    // Sent for each upward scroll that ends at the top, also when the feed was there already, so
    // receivers must cope with repeats.
    if (dy < 0 && atTop())
        Q_EMIT reachedTop();
}

// The offset is how much of the row lies above the viewport's top; a negative one places the row
// lower, with earlier rows above it.
void FeedView::jumpToRow(int row, int offset) {
    if (_heights.empty())
        return;
    _anchor = std::clamp(row, 0, int(_heights.size()) - 1);
    _offset = offset;
    _normalise();
    _clampEnd();
    _syncBar();
    viewport()->update();
    _moved();
}

void FeedView::centreRow(int row) {
    if (_heights.empty())
        return;
    row = std::clamp(row, 0, int(_heights.size()) - 1);
    // A row of 200 in a viewport of 600 gets offset -200, which leaves 200 pixels above and below
    // it. For a row taller than the viewport the offset is positive and its middle is shown.
    jumpToRow(row, (rowHeight(row) - viewport()->height()) / 2);
}

std::pair<int, int> FeedView::visibleRows() {
    const int n = int(_heights.size());
    int y = -_offset, r = _anchor;
    const int first = r;
    while (r < n && y < viewport()->height()) {
        y += rowHeight(r);
        ++r;
    }
    // An empty feed gives a last row smaller than the first, such as {0, -1}, so a loop from first
    // to last does nothing.
    return {first, r - 1};
}

// The y of a row in the viewport, negative when the anchor row is partly scrolled out. Rows above
// the anchor or below the screen give nullopt.
std::optional<int> FeedView::rowTop(int row) {
    const int n = int(_heights.size());
    int y = -_offset;
    for (int r = _anchor; r < n && y < viewport()->height(); ++r) {
        if (r == row)
            return y;
        y += rowHeight(r);
    }
    return std::nullopt;
}

// Sets the bar from the pair, counting unmeasured rows at the average height. As more rows get
// measured the range changes, although the feed itself does not move.
void FeedView::_syncBar() {
    QScrollBar* bar = verticalScrollBar();
    qint64 total = 2 * kFeedPadding, top = kFeedPadding;
    const int est = _estimate();
    for (size_t r = 0; r < _heights.size(); ++r) {
        const int h = _heights[r] >= 0 ? _heights[r] : est;
        total += h;
        if (int(r) < _anchor)
            top += h;
    }
    // Setting range and value makes the bar report a change at once. Without the flag, _onBarMoved
    // would replace the exact position with one worked out from estimates.
    _syncingBar = true;
    const int max = int(std::max<qint64>(0, total - viewport()->height()));
    bar->setRange(0, max);
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    bar->setValue(int(std::clamp<qint64>(top + _offset, 0, max)));
    _syncingBar = false;
}

// The reverse of _syncBar, with the same estimates: leaving the padding aside, value 250 over rows
// of 100 is row 2 with offset 50. The last row takes whatever is left, and _clampEnd corrects it.
// The bar is not synced back here, so the handle stays where the user holds it.
void FeedView::_onBarMoved(int value) {
    if (_syncingBar || _heights.empty())
        return;
    const int est = _estimate();
    qint64 y = kFeedPadding;
    int r = 0;
    const int n = int(_heights.size());
    while (r < n - 1) {
        const int h = _heights[size_t(r)] >= 0 ? _heights[size_t(r)] : est;
        if (y + h > value)
            break;
        y += h;
        ++r;
    }
    _anchor = r;
    _offset = int(value - y);
    _normalise();
    _clampEnd();
    viewport()->update();
    _moved();
    if (atTop())
        Q_EMIT reachedTop();
}

void FeedView::_moved() {
    // Remembered for resizeEvent and _rowsChanged: by the time they run the sizes have changed,
    // and the distance no longer tells whether the end was in view.
    _atEnd = !_heights.empty() && distanceFromBottom() == 0;
    Q_EMIT moved();
}

void FeedView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const kit::Theme& theme = _context.theme ? *_context.theme : kit::theme();
    const int n = int(_heights.size());
    int y = -_offset;
    for (int r = _anchor; r < n && y < viewport()->height(); ++r) {
        const BlockLayout& layout = _layoutOf(r);
        p.save();
        // From here the painter works in the block's own coordinates, the same ones the overlay
        // and the hit tests use.
        p.translate(0, y);
        std::optional<std::pair<int, std::pair<int, int>>> sel;
        // A drag may run backwards, so the two ends are put in order: anchor 9 and cursor 4 paint
        // as 4 to 9.
        if (_selection && _selection->row == r)
            sel = std::pair{_selection->entry, std::minmax(_selection->anchor, _selection->cursor)};
        paintBlock(p, layout, theme, sel);
        // Comes after the block and before keyboard, reaction pop and focus mark, so those stay on
        // top of the overlay.
        if (_itemOverlay)
            _itemOverlay(p, layout);
        if (layout.keyboard)
            paintInlineKeyboard(p, *layout.keyboard, theme, _keyMarks);
        _paintPop(p, layout, theme);
        _paintFocus(p, r, layout, theme);
        p.restore();
        y += layout.height;
    }
}

void FeedView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A feed showing its end keeps showing it; otherwise the row at the top stays and only a gap
    // at the end is closed.
    if (_atEnd)
        jumpToEnd();
    else {
        _normalise();
        _clampEnd();
    }
    _syncBar();
}

void FeedView::wheelEvent(QWheelEvent* e) {
    const QPoint pixels = e->pixelDelta();
    // A notch of the wheel (120 units) moves 120 pixels.
    const int dy = !pixels.isNull() ? -pixels.y() : -e->angleDelta().y();
    scrollByPixels(dy);
    e->accept();
}

// Finds the row under a point and translates the point into that row's coordinates. Entry -2 means
// beside the bubble, while callers take -1 as inside it but on no single message. A point on no
// row gives the default Hit, which callers recognise by its negative row.
FeedView::Hit FeedView::_hitAt(QPoint pos) {
    const int n = int(_heights.size());
    int y = -_offset;
    for (int r = _anchor; r < n && y < viewport()->height(); ++r) {
        const int h = rowHeight(r);
        if (pos.y() >= y && pos.y() < y + h) {
            const BlockLayout& layout = _layoutOf(r);
            const QPointF local(pos.x(), pos.y() - y);
            return {r, layout.bubble.contains(local) ? layout.rowAt(local) : -2, local};
        }
        y += h;
    }
    return {};
}

void FeedView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    _pressPos = e->position().toPoint();
    _pressed = true;
    _dragged = false;
    _longPressFired = false;
    // Device and global position are kept because the long press fires from a timer, with no event
    // to ask.
    _pressDevice = e->device() ? std::optional(e->device()->type()) : std::nullopt;
    _pressGlobal = e->globalPosition().toPoint();
    _longPressTimer.reset();
    if (_menuSeqAt(_pressPos))
        _longPressTimer = core::Clock::I().singleShot(kit::ActionMenuTarget::longPressMs, [this] { _longPress(); });
    const bool had = _selection.has_value();
    _selection.reset();
    if (const auto* key = _keyAt(_pressPos)) {
        _keyMarks.pressedKey = key->pressKey;
        viewport()->update();
    }
    const Hit hit = _hitAt(_pressPos);
    if (hit.row >= 0 && hit.entry != -2) {
        // The pressed message is where the arrows go on from.
        const int entry = hit.entry >= 0 ? hit.entry : (_model.block(hit.row).entries.size() == 1 ? 0 : -1);
        // A press on the bubble outside its rows still counts as the message when the block holds
        // just one; with several it leaves the focus alone.
        if (entry >= 0) {
            _focus = _messageKeyAt({hit.row, entry});
            _focusButton = -1;
        }
    }
    if (hit.row >= 0 && hit.entry >= 0) {
        const EntryRowLayout& row = _layoutOf(hit.row).rows[size_t(hit.entry)];
        if (row.body) {
            const int c = row.body->cursorAt(hit.local - row.bodyPos);
            // Starts empty, with both ends at the press. Only a drag moves the cursor, and an
            // empty selection counts as none.
            _selection = Selection{hit.row, hit.entry, c, c};
        }
    }
    if (had)
        viewport()->update();
}

// Mouse tracking is on, so this also runs with no button held: the first part picks the pointer's
// shape, and the rest only concerns a drag.
void FeedView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const Hit over = _hitAt(pos);
    Qt::CursorShape shape = Qt::ArrowCursor;
    const auto* key = _keyAt(pos);
    _hoverKey(key ? key->pressKey : QString());
    if (key || reactionTapAt(pos) ||
        (over.row >= 0 && over.entry != -2 && feedTapAt(_layoutOf(over.row), over.local)) ||
        (over.row >= 0 && _layoutOf(over.row).authorOpens && _layoutOf(over.row).onAuthor(over.local))) {
        shape = Qt::PointingHandCursor;
    } else if (over.row >= 0 && over.entry >= 0) {
        const EntryRowLayout& row = _layoutOf(over.row).rows[size_t(over.entry)];
        if (row.quote && row.quoteRect.contains(over.local))
            shape = Qt::PointingHandCursor;
        else if (row.body && row.body->linkAt(over.local - row.bodyPos))
            shape = Qt::PointingHandCursor;
        else if (row.body && QRectF(row.bodyPos, row.body->size()).contains(over.local))
            shape = Qt::IBeamCursor;
    }
    viewport()->setCursor(shape);
    if (!_pressed || !(e->buttons() & Qt::LeftButton))
        return;
    if ((pos - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Stays set until the next press, so a pointer that returns to its starting place still
        // does not make the release a tap.
        _dragged = true;
        _longPressTimer.reset();
    }
    if (!_selection || !_dragged)
        return;
    int y = -_offset;
    for (int r = _anchor; r < _selection->row; ++r)
        y += rowHeight(r);
    const EntryRowLayout& row = _layoutOf(_selection->row).rows[size_t(_selection->entry)];
    // The cursor is looked up in the entry where the press began, wherever the pointer is now, so
    // a selection never spans two messages.
    _selection->cursor = row.body->cursorAt(QPointF(pos.x(), pos.y() - y) - row.bodyPos);
    viewport()->update();
}

void FeedView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    _longPressTimer.reset();
    if (!std::exchange(_keyMarks.pressedKey, QString()).isEmpty())
        viewport()->update();
    // The long press has already opened a menu, so its release must not act as a tap too.
    if (std::exchange(_longPressFired, false))
        return;
    // A drag is never a tap. One that selected nothing clears the selection and still reports it,
    // with an empty text.
    if (_dragged) {
        if (_selection && _selection->anchor == _selection->cursor)
            _selection.reset();
        Q_EMIT selectionChanged(selectedText());
        return;
    }
    _selection.reset();
    if (_tapReaction(e->position().toPoint()))
        return;
    _tap(_hitAt(e->position().toPoint()));
}

// Tries the targets from the most specific to the bubble as a whole, and the first match ends the
// search: keyboard key, author, the layout's own taps, quote, link, spoiler, media, resend. No
// branch reads the layout after its signal, because a slot that changes the model can drop it from
// the cache.
void FeedView::_tap(const Hit& hit) {
    if (hit.row >= 0)
        if (const auto& keyboard = _layoutOf(hit.row).keyboard)
            if (const auto* key = keyboard->keyAt(hit.local)) {
                Q_EMIT inlineKeyPressed(keyboard->chatId, keyboard->seq, key->callbackData);
                return;
            }
    if (hit.row >= 0)
        if (const BlockLayout& layout = _layoutOf(hit.row); layout.authorOpens && layout.onAuthor(hit.local)) {
            Q_EMIT authorActivated(layout.authorId);
            return;
        }
    if (hit.row < 0 || hit.entry == -2 || hit.entry < -1)
        return;
    const BlockLayout& layout = _layoutOf(hit.row);
    if (const auto tap = feedTapAt(layout, hit.local)) {
        // Channel posts: a tap on a hidden spoiler reveals it as in an ordinary bubble.
        if (tap->kind == FeedTap::Kind::special && tap->value == QLatin1String(kPostSpoilersTap)) {
            Q_EMIT spoilersRevealed({tap->seq});
            return;
        }
        _emitTap(*tap, _pressPos);
        return;
    }
    // Below this point the block is an ordinary bubble and must have at least one row, since the
    // last one is taken for the bubble's own tap.
    if (layout.special)
        return;
    if (hit.entry >= 0) {
        const EntryRowLayout& row = layout.rows[size_t(hit.entry)];
        if (row.quote && row.quoteRect.contains(hit.local)) {
            Q_EMIT quoteActivated(row.quote->seq);
            return;
        }
        if (row.body) {
            const QPointF inBody = hit.local - row.bodyPos;
            if (const auto link = row.body->linkAt(inBody)) {
                Q_EMIT linkActivated(*link);
                return;
            }
            if (row.body->hasHiddenSpoiler() && QRectF(QPointF(), row.body->size()).contains(inBody)) {
                Q_EMIT spoilersRevealed({row.seq.value_or(0)});
                return;
            }
        }
        if (row.seq && !row.deleted && row.mediaRect.contains(hit.local)) {
            Q_EMIT mediaTapped(*row.seq);
            return;
        }
        if (row.resendable) {
            Q_EMIT resendRequested(*row.clientMsgId);
            return;
        }
        if (row.body && row.body->hasHiddenSpoiler()) {
            if (row.seq)
                Q_EMIT spoilersRevealed({*row.seq});
            return;
        }
    }
    // The bubble's own tap: resend the failed last message, else show all spoilers.
    const EntryRowLayout& last = layout.rows.back();
    if (layout.mine && last.resendable) {
        Q_EMIT resendRequested(*last.clientMsgId);
        return;
    }
    if (layout.anyHiddenSpoiler()) {
        // The bubble's tap reveals its messages together, so the seqs of all its rows go out in
        // one signal; rows without one are passed over.
        std::vector<qint64> seqs;
        for (const auto& r : layout.rows)
            if (r.seq)
                seqs.push_back(*r.seq);
        Q_EMIT spoilersRevealed(seqs);
    }
}

void FeedView::_emitTap(const FeedTap& tap, QPoint at) {
    switch (tap.kind) {
    case FeedTap::Kind::link: {
        // A card's address: the app's own links open in the app, the rest as addresses.
        const auto classified = classifyLink(tap.value);
        Q_EMIT linkActivated(classified ? TextLink(classified->kind, 0, tap.value.size(), classified->value)
                                        : TextLink(TextLinkKind::url, 0, tap.value.size(), tap.value));
        break;
    }
    case FeedTap::Kind::invite: Q_EMIT inviteOpenRequested(tap.value); break;
    case FeedTap::Kind::emojiSet: Q_EMIT emojiSetOpenRequested(tap.value); break;
    case FeedTap::Kind::special: Q_EMIT specialTapped(tap, viewport()->mapToGlobal(at)); break;
    }
}

std::optional<TextLink> FeedView::_linkAt(QPoint pos) {
    const Hit hit = _hitAt(pos);
    if (hit.row < 0 || hit.entry < 0)
        return std::nullopt;
    const EntryRowLayout& row = _layoutOf(hit.row).rows[size_t(hit.entry)];
    return row.body ? row.body->linkAt(hit.local - row.bodyPos) : std::nullopt;
}

void FeedView::contextMenuEvent(QContextMenuEvent* e) {
    if (e->reason() == QContextMenuEvent::Keyboard) {
        _openMenuFromKeyboard();
        return;
    }
    // A link's own menu comes first; the rest of the bubble has the message's.
    if (const auto link = _linkAt(e->pos())) {
        Q_EMIT linkMenuRequested(*link, e->globalPos());
        return;
    }
    const Hit hit = _hitAt(e->pos());
    // A part of a special item with a menu of its own (a task, the list).
    if (hit.row >= 0 && hit.entry != -2)
        if (const BlockLayout& layout = _layoutOf(hit.row); layout.special && layout.bubble.contains(hit.local))
            if (const auto tap = layout.special->secondaryTapAt(hit.local)) {
                Q_EMIT specialTapped(*tap, e->globalPos());
                return;
            }
    if (hit.row >= 0 && hit.entry >= 0) {
        const EntryRowLayout& row = _layoutOf(hit.row).rows[size_t(hit.entry)];
        // A message that can be resent is named by its client id and gets the menu for failed ones
        // instead of the usual one.
        if (row.resendable) {
            Q_EMIT failedMenuRequested(*row.clientMsgId, e->globalPos());
            return;
        }
        // A link has a menu of its own.
        if (row.body && row.body->linkAt(hit.local - row.bodyPos))
            return;
    }
    if (const auto seq = _menuSeqAt(e->pos()))
        Q_EMIT messageMenuRequested(*seq, e->globalPos());
}

// Decides which message a menu at this point is for, and so also whether a press there starts the
// long-press timer. Messages without a seq, deleted ones and system ones have no menu. A point on
// the padding of a bubble with several messages gives none, as it cannot tell which is meant.
std::optional<qint64> FeedView::_menuSeqAt(QPoint pos) {
    const Hit hit = _hitAt(pos);
    if (hit.row < 0 || hit.entry == -2)
        return std::nullopt;
    const MessageBlock block = _model.block(hit.row);
    const ChatEntry* entry = nullptr;
    if (hit.entry >= 0 && size_t(hit.entry) < block.entries.size())
        entry = &block.entries[size_t(hit.entry)];
    else if (block.entries.size() == 1)
        entry = &block.entries.front(); // a special item, or a bubble's padding
    if (!entry || !entry->seq || entry->deleted || entry->kind == v1::MESSAGE_KIND_SYSTEM)
        return std::nullopt;
    return entry->seq;
}

void FeedView::_longPress() {
    _longPressTimer.reset();
    // Looked up again instead of kept from the press, because the feed may have changed while the
    // button was held.
    const auto seq = _menuSeqAt(_pressPos);
    if (!seq || _dragged)
        return;
    // Tells mouseReleaseEvent to swallow the release that follows.
    _longPressFired = true;
    _selection.reset();
    viewport()->update();
    // A link held down gets its own menu, as a secondary click would.
    if (const auto link = _linkAt(_pressPos)) {
        Q_EMIT linkMenuRequested(*link, kit::longPressMenuAnchor(_pressDevice, _pressGlobal));
        return;
    }
    Q_EMIT messageMenuRequested(*seq, kit::longPressMenuAnchor(_pressDevice, _pressGlobal));
}

void FeedView::_openMenuFromKeyboard() {
    // The message holding the selection, else the focused one (at first the newest on screen).
    if (_selection && selectionSeq()) {
        openMessageMenu(_messageKeyAt({_selection->row, _selection->entry}));
        return;
    }
    if (const auto place = _focusPlace())
        openMessageMenu(_messageKeyAt(*place));
}

std::optional<special::ReactionTap> FeedView::reactionTapAt(QPoint pos) {
    const Hit hit = _hitAt(pos);
    if (hit.row < 0)
        return std::nullopt;
    for (const special::ReactionChips* chips : _layoutOf(hit.row).reactionChips())
        if (auto tap = chips->tapAt(hit.local))
            return tap;
    return std::nullopt;
}

bool FeedView::_tapReaction(QPoint pos) {
    const auto tap = reactionTapAt(pos);
    if (!tap)
        return false;
    // A chip without an emoji stands for the picker.
    if (tap->emoji.isEmpty()) {
        Q_EMIT reactionPickerRequested(tap->seq);
        return true;
    }
    // The effect plays unless a check has been set and says no. The tap itself is reported either
    // way.
    if (!_reactionEffects || _reactionEffects())
        _pop->start(special::reactionChipKey(tap->seq, tap->emoji));
    Q_EMIT reactionTapped(tap->seq, tap->emoji);
    return true;
}

void FeedView::_paintPop(QPainter& p, const BlockLayout& layout, const kit::Theme& theme) {
    if (!_pop->running())
        return;
    // Drawn again over itself, scaled: the layouts paint their chips at rest.
    for (const special::ReactionChips* chips : layout.reactionChips())
        for (const special::Chip& chip : chips->chips)
            if (const qreal scale = _pop->scaleOf(special::reactionChipKey(chips->seq, chip.emoji)); scale != 1)
                special::paintChip(p, *chips, chip, theme, scale);
}

void FeedView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) || e->key() == Qt::Key_Menu) {
        _openMenuFromKeyboard();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        if (const QString text = selectedText(); !text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
        return;
    }
    if (_keyboardKey(e))
        return;
    // A page keeps 40 pixels of the previous one in view: a viewport of 600 moves by 560. Very low
    // viewports still move by 40.
    const int page = std::max(40, viewport()->height() - 40);
    switch (e->key()) {
    case Qt::Key_Up: _moveFocus(-1); break;
    case Qt::Key_Down: _moveFocus(1); break;
    case Qt::Key_PageUp: scrollByPixels(-page); break;
    case Qt::Key_PageDown: scrollByPixels(page); break;
    case Qt::Key_Home:
        jumpToRow(0, -kFeedPadding);
        if (_heights.size())
            focusMessage(_messageKeyAt({0, 0}));
        // jumpToRow does not announce the top, so it is done here.
        Q_EMIT reachedTop();
        break;
    case Qt::Key_End:
        jumpToEnd();
        if (const int n = int(_heights.size()))
            focusMessage(_messageKeyAt({n - 1, int(_model.block(n - 1).entries.size()) - 1}));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Repeats of a held key are ignored, so holding Enter activates the message once.
        if (const auto place = _focusPlace(); place && !e->isAutoRepeat())
            activateMessage(_messageKeyAt(*place));
        break;
    case Qt::Key_Escape: Q_EMIT focusLeaveRequested(); break;
    // Keys not handled here go to the base class.
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
}

// The message the selection lies in; nullopt when nothing is really selected or the block no
// longer has that entry.
std::optional<qint64> FeedView::selectionSeq() const {
    if (!_selection || _selection->anchor == _selection->cursor)
        return std::nullopt;
    const MessageBlock block = _model.block(_selection->row);
    if (size_t(_selection->entry) >= block.entries.size())
        return std::nullopt;
    return block.entries[size_t(_selection->entry)].seq;
}

QString FeedView::selectedText() const {
    if (!_selection || _selection->anchor == _selection->cursor)
        return {};
    const QString key = _model.data(_model.index(_selection->row), MessageFeedModel::KeyRole).toString();
    // Being const, this only looks in the cache and lays nothing out. Without a cached layout the
    // text is empty.
    const BlockLayout* layout = _layouts.object(key);
    if (!layout || size_t(_selection->entry) >= layout->rows.size())
        return {};
    const auto& body = layout->rows[size_t(_selection->entry)].body;
    if (!body)
        return {};
    const auto [a, b] = std::minmax(_selection->anchor, _selection->cursor);
    return body->plainText(a, b);
}

// ---- the bots' inline keyboards ----

void FeedView::setPendingKeys(std::function<bool(const QString&)> isPending) {
    _keyMarks.isPending = std::move(isPending);
    viewport()->update();
}

// Keeps one endless turn running while any key waits. The check of the state lets a further
// pending key join the turn instead of restarting it.
void FeedView::pendingKeysChanged(bool anyPending) {
    if (anyPending && _keySpin->state() != QAbstractAnimation::Running)
        _keySpin->start();
    else if (!anyPending)
        _keySpin->stop();
    viewport()->update();
}

// The pointer leads into the cached layout, so use it before anything can lay the block out again.
const InlineKeyboardLayout::Key* FeedView::_keyAt(QPoint pos) {
    const Hit hit = _hitAt(pos);
    if (hit.row < 0)
        return nullptr;
    const auto& keyboard = _layoutOf(hit.row).keyboard;
    return keyboard ? keyboard->keyAt(hit.local) : nullptr;
}

void FeedView::_hoverKey(const QString& pressKey) {
    // Mouse moves arrive in great number; only a change of key costs a repaint.
    if (_keyMarks.hoveredKey == pressKey)
        return;
    _keyMarks.hoveredKey = pressKey;
    viewport()->update();
}

void FeedView::_updatePendingKeys() {
    // Only the waiting keys on screen turn: the rest of the list stays as painted.
    if (!_keyMarks.isPending)
        return;
    const int n = int(_heights.size());
    int y = -_offset;
    for (int r = _anchor; r < n && y < viewport()->height(); ++r) {
        const BlockLayout& layout = _layoutOf(r);
        if (layout.keyboard)
            for (const auto& key : layout.keyboard->keys)
                if (_keyMarks.isPending(key.pressKey))
                    viewport()->update(key.rect.translated(0, y).toAlignedRect());
        y += layout.height;
    }
}

bool FeedView::viewportEvent(QEvent* e) {
    // Once the pointer is outside, no move event comes to clear the hovered key.
    if (e->type() == QEvent::Leave)
        _hoverKey(QString());
    if (e->type() == QEvent::ToolTip) {
        _showToolTip(static_cast<QHelpEvent*>(e));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void FeedView::_showToolTip(QHelpEvent* e) {
    const Hit hit = _hitAt(e->pos());
    QString text;
    if (hit.row >= 0)
        text = feedToolTipAt(_layoutOf(hit.row), hit.local);
    if (hit.row >= 0)
        if (const BlockLayout& layout = _layoutOf(hit.row); layout.authorOpens && layout.avatarCircle.contains(hit.local))
            text = L::contactsOpenProfile();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(e->globalPos(), kit::plainToolTip(text), viewport());
}

void FeedView::_rowsInserted(int first, int last) {
    const int count = last - first + 1;
    // Taken before the insert. An empty feed has no block to hold in place, so its anchor is not
    // pushed down; otherwise, with anchor 5, 20 rows inserted at 0 make it 25 and the same block
    // stays on top.
    const bool wasEmpty = _heights.empty();
    _heights.insert(_heights.begin() + first, size_t(count), -1);
    if (_selection && _selection->row >= first)
        _selection->row += count;
    // Blocks arriving at or above the anchor push it down by as many rows.
    if (!wasEmpty && first <= _anchor)
        _anchor += count;
    _syncBar();
    viewport()->update();
}

void FeedView::_rowsRemoved(int first, int last) {
    const int count = last - first + 1;
    for (int r = first; r <= last; ++r)
        if (_heights[size_t(r)] >= 0) {
            // Measured rows leave the average before their slots are erased, or sum and count
            // would no longer match the heights.
            _measuredSum -= _heights[size_t(r)];
            --_measuredCount;
        }
    _heights.erase(_heights.begin() + first, _heights.begin() + last + 1);
    if (_selection && _selection->row >= first)
        _selection.reset();
    // With anchor 10, removing rows 2 to 4 makes it 7 and the picture stays. Removing 8 to 12
    // takes the anchor row itself, so the row now at 8 starts at the top edge. Removals below it
    // leave the pair alone.
    if (last < _anchor) {
        _anchor -= count;
    } else if (first <= _anchor) {
        _anchor = first;
        _offset = 0;
    }
    _normalise();
    _clampEnd();
    _syncBar();
    viewport()->update();
}

void FeedView::_rowsChanged(int first, int last) {
    for (int r = first; r <= last && r < int(_heights.size()); ++r) {
        // Layouts are cached by key, not by row, so the key is needed to drop the old one. Without
        // this _layoutOf would go on returning the former content.
        _layouts.remove(_model.data(_model.index(r), MessageFeedModel::KeyRole).toString());
        if (_heights[size_t(r)] >= 0) {
            _measuredSum -= _heights[size_t(r)];
            --_measuredCount;
            _heights[size_t(r)] = -1;
        }
        // The selection holds positions in the old text, which need not fit the new one.
        if (_selection && _selection->row == r)
            _selection.reset();
    }
    // At the end a longer or shorter message keeps the end in view.
    if (_atEnd) {
        jumpToEnd();
        return;
    }
    _clampEnd();
    _syncBar();
    viewport()->update();
}

// Nothing is carried over from the former rows. The feed stands at its first row afterwards, so
// whoever wants another place has to jump there.
void FeedView::_reset() {
    _layouts.clear();
    _heights.assign(size_t(_model.rowCount()), -1);
    _measuredSum = 0;
    _measuredCount = 0;
    _selection.reset();
    _anchor = 0;
    _offset = -kFeedPadding;
    _syncBar();
    viewport()->update();
}

} // namespace zuno
