/*
 * Shows a formatted message text and handles selecting, copying, links and spoilers on it.
 * Measuring, hit testing and painting all go through _laidOut, which builds the layout on demand
 * and breaks lines for the width asked. Whatever changes the look calls _invalidate, which drops
 * the layout so that the next use rebuilds it. A left press stores the link and an anchor, moving
 * turns the anchor into a selection, and the release ends the drag, activates the link or reveals
 * the spoilers.
 */
#include "ui/rich_text_view.h"

#include "ui/emoji_pictures.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zuno {

namespace {

// Wide enough for any line: the natural width of the text.
constexpr qreal kUnbounded = 1e6;
constexpr int kMinWidth = 60;
constexpr int kDragSlop = 4;

} // namespace

RichTextView::RichTextView(QString text, std::vector<v1::Entity> entities, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _entities(std::move(entities)) {
    setObjectName(QStringLiteral("richText"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
}

void RichTextView::setTextStyle(kit::TextStyle style, kit::ColorRole color) {
    _style = style;
    _color = color;
    _invalidate();
}

void RichTextView::setBackground(std::optional<QColor> background) {
    _background = background;
    _invalidate();
}

void RichTextView::setEmojiPictures(EmojiPictures* pictures) {
    // Without this, pictures replaced by others would go on triggering repaints here.
    if (_pictures)
        disconnect(_pictures, nullptr, this, nullptr);
    _pictures = pictures;
    if (pictures)
        connect(pictures, &EmojiPictures::arrived, this, [this] { update(); });
    _invalidate();
}

void RichTextView::setSelectable(bool selectable) {
    _selectable = selectable;
    if (!selectable)
        _selection.reset();
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    update();
}

// There is one layout for all widths, so a call with another width breaks the lines again in
// place. A returned reference holds the asked width only until the next call and dangles after
// _invalidate.
MessageBodyLayout& RichTextView::_laidOut(qreal width) const {
    if (!_layout) {
        const kit::Theme& theme = kit::theme();
        BodyStyle style = bodyStyleFor(theme, theme.font(_style), _background);
        style.text = theme.color(_color);
        if (_pictures) {
            style.customEmoji = _pictures->painter();
            // Custom emoji are a fifth taller than the line: a font height of 20 gives 24.
            style.emojiSize = std::round(QFontMetricsF(style.font).height() * 1.2);
        }
        _layout = std::make_unique<MessageBodyLayout>(_text, _entities, style, _revealed);
        // No caller passes a negative width, so -1 forces a line-breaking pass on a fresh layout.
        _layoutWidth = -1;
        _natural.reset();
    }
    if (_layoutWidth != width) {
        _layout->layout(width);
        _layoutWidth = width;
    }
    return *_layout;
}

void RichTextView::_invalidate() {
    _layout.reset();
    updateGeometry();
    update();
}

int RichTextView::heightForWidth(int width) const {
    return int(std::ceil(_laidOut(std::max(width, 1)).size().height()));
}

// _invalidate leaves the old _natural in place, which is why a missing layout is tested as well.
// The extra pixel keeps the hint above the natural width even when that is whole: 100 gives 101,
// and 100.3 gives 102.
QSize RichTextView::sizeHint() const {
    // Asked often by layouts: the unbounded layout runs once per look.
    if (!_layout || !_natural)
        _natural = _laidOut(kUnbounded).size();
    const int w = int(std::ceil(_natural->width())) + 1;
    return {w, int(std::ceil(_natural->height()))};
}

// A text narrower than 60 keeps its own width; a longer one may shrink to 60, with the height it
// needs when wrapped there.
QSize RichTextView::minimumSizeHint() const {
    const int w = std::min(sizeHint().width(), kMinWidth);
    return {w, heightForWidth(w)};
}

QString RichTextView::selectedText() const {
    if (!_selection || !_layout)
        return {};
    return _layout->plainText(_selection->first, _selection->second);
}

std::optional<TextLink> RichTextView::linkAt(QPoint pos) const {
    return _laidOut(std::max(width(), 1)).linkAt(pos);
}

int RichTextView::_position(QPoint pos) const { return _laidOut(std::max(width(), 1)).cursorAt(pos); }

void RichTextView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kit::theme().color(_color));
    _laidOut(std::max(width(), 1)).draw(p, QPointF(0, 0), _selection);
}

void RichTextView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // A new theme or font: new colours and line breaks.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange)
        _invalidate();
}

void RichTextView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // linkAt also makes sure that the layout exists, so the spoiler test on the next line can rely
    // on it.
    _pressedLink = linkAt(e->position().toPoint());
    const bool spoiler = _layout && _layout->hasHiddenSpoiler();
    if (!_selectable && !_pressedLink && !spoiler) {
        e->ignore(); // the parent's press: a drag of the bubble, its menu
        return;
    }
    _dragged = false;
    _anchor = _position(e->position().toPoint());
    if (_selection) {
        _selection.reset();
        update();
    }
}

void RichTextView::mouseMoveEvent(QMouseEvent* e) {
    // Mouse tracking is on, so this runs without a button held and keeps the cursor shape current.
    setCursor(linkAt(e->position().toPoint()) ? Qt::PointingHandCursor
                                              : (_selectable ? Qt::IBeamCursor : Qt::ArrowCursor));
    if (!_anchor || !(e->buttons() & Qt::LeftButton) || !_selectable) {
        e->ignore(); // the parent's drag
        return;
    }
    const int at = _position(e->position().toPoint());
    // Staying on the anchor's position is still a click. Once a drag has begun, coming back to the
    // anchor leaves an empty selection instead.
    if (!_dragged && at == *_anchor)
        return;
    _dragged = true;
    // Stored in ascending order whichever way the drag goes: from 9 back to 4 gives (4, 9).
    _selection = std::pair(std::min(*_anchor, at), std::max(*_anchor, at));
    update();
}

void RichTextView::mouseReleaseEvent(QMouseEvent* e) {
    if (!_anchor) {
        e->ignore();
        return;
    }
    _anchor.reset();
    if (_dragged)
        return;
    const std::optional<TextLink> link = linkAt(e->position().toPoint());
    // A link opens only when press and release hit an equal link, so sliding off it cancels the
    // click.
    if (link && _pressedLink && *link == *_pressedLink) {
        Q_EMIT linkActivated(*link);
        return;
    }
    if (_layout && _layout->hasHiddenSpoiler() && !_revealed) {
        // The layout takes this flag when it is built, hence the rebuild. One click reveals every
        // spoiler in the text, and nothing here hides them again.
        _revealed = true;
        _invalidate();
    }
}

void RichTextView::contextMenuEvent(QContextMenuEvent* e) {
    // A menu opened from the keyboard has no meaningful point under it, so it goes to the owner
    // even when the text holds links.
    if (e->reason() == QContextMenuEvent::Mouse)
        if (const auto link = linkAt(e->pos())) {
            Q_EMIT linkMenuRequested(*link, e->globalPos());
            return;
        }
    e->ignore(); // the owner's menu
}

void RichTextView::keyPressEvent(QKeyEvent* e) {
    // Without a selection the shortcut falls through to QWidget, which leaves the key for a parent
    // to handle.
    if (e->matches(QKeySequence::Copy) && _selection) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (e->matches(QKeySequence::SelectAll) && _selectable) {
        _selection = std::pair(0, int(_text.size()));
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace zuno
