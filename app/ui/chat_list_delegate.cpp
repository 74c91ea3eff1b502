/*
 * Paints the rows of the chat list and avoids drawing the same row twice. Each paint gathers what
 * the row shows into a Look and compares it with the one kept for that chat. A changed row is
 * drawn straight onto the view and only its Look is kept; painted again unchanged, it is drawn
 * into a pixmap, and from then on that pixmap is copied. Both ways go through _paintRow, which
 * takes its shaped lines of text from a second store. The theme is not part of a Look, so a theme
 * change empties both stores.
 */
#include "ui/chat_list_delegate.h"

#include "core/clock.h"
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
#include <QPixmapCache>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Where a line of text in `font` starts for it to sit in the middle of `box`.
qreal centredTop(const QRectF& box, const QFontMetricsF& font) { return box.top() + (box.height() - font.height()) / 2; }

// Drawn into a box of logical size, with the pixmap's full pixel rect as the source, so the icon
// keeps its size on screen whatever the device ratio.
void drawIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box, int size) {
    const QPixmap pm = kit::iconPixmap(name, color, size, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QPointF at(box.center().x() - size / 2.0, box.center().y() - size / 2.0);
    p.drawPixmap(QRectF(at, QSizeF(size, size)), pm, pm.rect());
}

} // namespace

ChatListDelegate::ChatListDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // The kept rows are in the old theme's colours and fonts.
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, [this] {
        _kept.clear();
        _texts.clear();
    });
}

// The same for every row, with or without a second line; _paintRow centres what there is. With
// fonts 24 and 20 high the text takes 24 + 2 + 20 = 46; an avatar 48 across is taller, so the row
// is 48 + 20 = 68, or 60 when wide.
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
    // Drawn once per name, icon, size and font: a changed row draws its avatar again.
    const QFont font = kit::theme().font(kit::TextStyle::titleMedium);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The three texts go in through a single arg call, which does not look for place markers
    // inside what it inserts; a title containing "%1" therefore stays as it is.
    const QString key = QStringLiteral("zuno.letterAvatar:%1:%2:%3:%4\n%5")
                            .arg(circle.width())
                            .arg(dpr)
                            .arg(font.key(), view.avatarIcon.value_or(QString()), view.title);
    QPixmap letter;
    if (!QPixmapCache::find(key, &letter)) {
        letter = QPixmap((circle.size() * dpr).toSize());
        letter.setDevicePixelRatio(dpr);
        letter.fill(Qt::transparent);
        QPainter lp(&letter);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        Vyl::paintLetterAvatar(lp, QRectF(QPointF(0, 0), circle.size()), view.title, view.avatarIcon, font);
        // Ended before the insert, because copying a pixmap that still has an active painter makes
        // a deep copy. The local pixmap is what gets drawn below, so the row does not depend on
        // the cache having kept it.
        lp.end();
        QPixmapCache::insert(key, letter);
    }
    p.drawPixmap(circle.topLeft(), letter);
}

QPixmap ChatListDelegate::_avatarPicture(const ChatRowView& view, qreal side, qreal dpr) const {
    if (!_pictures || !view.avatarFileId || view.avatarFileId->isEmpty())
        return {};
    // Asked for in device pixels, rounded up so the picture is not short of the circle: a side of
    // 45 at ratio 1.5 is 67.5, so 68. A null result means the letter avatar is drawn instead.
    return _pictures->picture(*view.avatarFileId, qMax(1, qCeil(side * dpr)));
}

void ChatListDelegate::paintRowAvatar(QPainter& p, const QRectF& circle, const ChatRowView& view) const {
    const QPixmap picture = _avatarPicture(view, circle.width(), p.device() ? p.device()->devicePixelRatioF() : 1.0);
    if (picture.isNull()) {
        paintAvatar(p, circle, view);
        return;
    }
    QBrush brush(picture);
    const qreal scale = circle.width() / picture.width();
    // Scale first, then move: the other way round, the circle's position would be scaled too and
    // the picture would land off the circle. A picture 68 wide for a circle of 45 is scaled by
    // about 0.66.
    QTransform transform = QTransform::fromScale(scale, scale);
    brush.setTransform(transform * QTransform::fromTranslate(circle.left(), circle.top()));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(circle);
    p.restore();
}

void ChatListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Look look;
    look.view = index.data(ChatListModel::ViewRole).value<ChatRowView>();
    const qint64 chatId = look.view.chatId;
    const auto kept = _kept.find(chatId);
    if (look.view.lastTime) {
        // Worded again when the minute changes (today's time becomes a weekday), else as last time.
        const qint64 minute = core::Clock::I().now().toMSecsSinceEpoch() / 60'000;
        // The wording is reused only if both the message's time and the current minute are those
        // of the kept row; otherwise it is made anew.
        if (kept != _kept.end() && kept->second.look.view.lastTime == look.view.lastTime && kept->second.look.minute == minute)
            look.time = kept->second.look.time;
        else
            look.time = L::chatsListDate(*look.view.lastTime);
        look.minute = minute;
    }
    look.size = option.rect.size();
    look.dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Stands for the avatar's picture in the comparison below: when a picture replaces the letter
    // avatar, its key differs from the kept one.
    look.avatarPicture = _avatarPicture(look.view, avatarRadius() * 2, look.dpr).cacheKey();
    look.hover = option.state & QStyle::State_MouseOver;
    look.selected = option.state & QStyle::State_Selected;
    // The focus ring only for keyboard users.
    const QWidget* widget = option.widget;
    look.focusRing = (option.state & QStyle::State_HasFocus) && widget && kit::FocusMarks::I().keyboardDriven() &&
                     widget->hasFocus();
    // The divider under the text, not under the avatar; none under the last row.
    look.divider = index.row() + 1 < index.model()->rowCount(index.parent());

    // Leads to three outcomes: the same with a picture is copied, the same without one gets its
    // picture now, and anything else is drawn in place. The kept iterator must not be used after
    // _keep, which may erase or insert rows.
    const bool same = kept != _kept.end() && kept->second.look == look;
    if (same && !kept->second.picture.isNull()) {
        // Counts as a fresh use, so rows that are merely copied while on screen are not the first
        // to be dropped by _keep.
        kept->second.used = ++_paints;
        painter->drawPixmap(option.rect.topLeft(), kept->second.picture);
        return;
    }
    if (look.size.isEmpty())
        return;
    ++_drawn;
    if (!same) {
        // New or changed since its last paint: drawn in place. A row that keeps
        // changing (a catch-up's every page) costs no picture; one painted again
        // unchanged gets its picture then.
        painter->save();
        _paintRow(*painter, QRectF(option.rect), look);
        painter->restore();
        // The Look is moved away here, so this has to come after _paintRow has read it. The empty
        // pixmap marks the row as seen once; it also drops a picture kept for the earlier Look.
        _keep(chatId, std::move(look), {});
        return;
    }
    // Sized in device pixels and marked with the ratio, so it is sharp but still placed in logical
    // units: a row of 300 × 68 at ratio 1.5 takes 450 × 102 pixels.
    QPixmap picture(look.size * look.dpr);
    picture.setDevicePixelRatio(look.dpr);
    picture.fill(Qt::transparent);
    {
        // Painted from the origin, not from the row's place in the view, so the picture stays
        // valid wherever the row scrolls to. The block ends the painter before the pixmap is drawn
        // and moved.
        QPainter p(&picture);
        _paintRow(p, QRectF(QPointF(0, 0), QSizeF(look.size)), look);
    }
    painter->drawPixmap(option.rect.topLeft(), picture);
    _keep(chatId, std::move(look), std::move(picture));
}

// Returns a reference into the store, good only until the next call, which may clear the store or
// insert into it. Callers must finish with one text before asking for another. Without a width the
// text is not elided.
const QStaticText& ChatListDelegate::_laidOut(const QString& text, const QFont& font, std::optional<qreal> width) const {
    // By the font's hash, checked against the font itself: cheaper than its key text.
    QString key = QString::number(qHash(font), 36);
    key += QChar(u'\x1f');
    key += width ? QString::number(*width) : QString();
    key += QChar(u'\x1f');
    key += text;
    // Two fonts may share a hash; in that case the font check fails, the text is laid out again
    // and the new entry replaces the old one.
    if (const auto it = _texts.constFind(key); it != _texts.constEnd() && it->first == font)
        return it->second;
    // Emptied as a whole instead of entry by entry; whatever is still on screen is simply shaped
    // again when next drawn.
    if (_texts.size() >= kKeptTexts)
        _texts.clear();
    // One line shows at most a few hundred characters: a long message is not shaped whole.
    QStaticText laid(text.size() > kLongestLine ? text.first(kLongestLine) : text);
    laid.setTextFormat(Qt::PlainText); // peer text, never markup
    laid.prepare(QTransform(), font);
    // Shaped once when it fits, which most do; elided and shaped again when not.
    if (width && laid.size().width() > *width) {
        laid.setText(QFontMetricsF(font).elidedText(laid.text(), Qt::ElideRight, *width));
        laid.prepare(QTransform(), font);
    }
    return _texts.insert(key, {font, laid})->second;
}

void ChatListDelegate::_keep(qint64 chatId, Look look, QPixmap picture) const {
    if (_kept.size() >= size_t(kKeptRows) && !_kept.contains(chatId)) {
        // The rows painted longest ago go: those still on screen were painted last.
        std::vector<quint64> used;
        used.reserve(_kept.size());
        for (const auto& [id, row] : _kept)
            used.push_back(row.used);
        // Only the middle value is needed, not a full sort. For uses 5, 9, 2 and 7 the middle is
        // 7, so the rows used at 2 and 5 go. Dropping about half at once means this work is not
        // repeated for each new chat after that.
        auto middle = used.begin() + ptrdiff_t(used.size() / 2);
        std::nth_element(used.begin(), middle, used.end());
        const quint64 before = *middle;
        std::erase_if(_kept, [before](const auto& entry) { return entry.second.used < before; });
    }
    _kept.insert_or_assign(chatId, Kept{std::move(look), std::move(picture), ++_paints});
}

// Works from the Look, r and the theme alone. Anything else that changed the drawing would go
// unnoticed by the comparison in paint, and an outdated picture would be shown. All positions
// derive from r, as it may be the row's place in the view or a rect at the origin.
void ChatListDelegate::_paintRow(QPainter& p, const QRectF& r, const Look& look) const {
    const ChatRowView& view = look.view;
    const kit::Theme& t = kit::theme();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Hover and the current row.
    if (look.hover || look.selected) {
        // A see-through tint, so the view's own background shows through even when the row comes
        // from a kept picture. Selection outranks hover.
        QColor hover = t.color(kit::ColorRole::onSurface);
        hover.setAlphaF(look.selected ? 0.08 : 0.05);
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
    // The lines are centred as one block: 24 + 2 + 20 = 46 in a row 68 high starts 11 from the
    // top. Without a second line the title alone sits level with the avatar's middle.
    const qreal block = titleFm.height() + (secondLine ? 2 + bodyFm.height() : 0);
    const qreal top = r.center().y() - block / 2;
    const QRectF line1(textLeft, top, textRight - textLeft, titleFm.height());

    // First line, from the right: the time, then the mute bell, then the title.
    qreal right = line1.right();
    if (!look.time.isEmpty()) {
        const QStaticText& time = _laidOut(look.time, timeFont);
        const qreal w = time.size().width();
        // Must be the font the text was laid out with: drawStaticText shapes the text again if the
        // painter's font is another one.
        p.setFont(timeFont);
        p.setPen(t.textColor(kit::ColorRole::onSurfaceVariant));
        p.drawStaticText(QPointF(right - w, centredTop(line1, timeFm)), time);
        right -= w + 6;
    }
    if (view.muted) {
        drawIcon(p, QStringLiteral("notifications_off"), t.color(kit::ColorRole::onSurfaceVariant),
                 QRectF(right - 16, line1.top(), 16, line1.height()), 16);
        right -= 16 + 6;
    }
    p.setFont(titleFont);
    p.setPen(t.textColor(kit::ColorRole::onSurface));
    // The title gets what the time and the bell have left. From a right edge of 344, a time 30
    // wide leaves 308 and the bell 286, so a title starting at 78 has 208. In a very narrow row
    // the width stops at 0 instead of going negative.
    const QRectF titleBox(line1.left(), line1.top(), std::max<qreal>(0, right - line1.left()), line1.height());
    p.drawStaticText(QPointF(titleBox.left(), centredTop(titleBox, titleFm)),
                     _laidOut(view.title, titleFont, titleBox.width()));

    if (secondLine) {
        const QRectF line2(textLeft, line1.bottom() + 2, textRight - textLeft, bodyFm.height());
        qreal end = line2.right();
        // The badge and the status icon share one place, and unread messages win: the icon of the
        // last message's status shows only when nothing is unread.
        if (view.unread > 0) {
            QFont badgeFont = t.font(kit::TextStyle::labelSmall);
            badgeFont.setWeight(QFont::DemiBold);
            const QFontMetricsF badgeFm(badgeFont);
            const QStaticText& text = _laidOut(view.badgeText(), badgeFont);
            const qreal h = 20;
            // Never narrower than high, so a short count sits in a circle: text 7 wide would need
            // 19 and gets 20, while text 16 wide stretches the pill to 28.
            const qreal w = std::max(h, text.size().width() + 12);
            const QRectF pill(end - w, line2.center().y() - h / 2, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(view.muted ? t.color(kit::ColorRole::surfaceContainerHighest) : t.color(kit::ColorRole::primary));
            p.drawRoundedRect(pill, h / 2, h / 2);
            p.setFont(badgeFont);
            p.setPen(view.muted ? t.color(kit::ColorRole::onSurfaceVariant) : t.color(kit::ColorRole::onPrimary));
            p.drawStaticText(QPointF(pill.center().x() - text.size().width() / 2, centredTop(pill, badgeFm)), text);
            end -= w + 8;
        } else if (view.lastStatus) {
            drawIcon(p, sendStatusIconName(*view.lastStatus), statusColor(*view.lastStatus, t),
                     QRectF(end - kStatusIcon, line2.top(), kStatusIcon, line2.height()), kStatusIcon);
            end -= kStatusIcon + 8;
        }
        QFont previewFont = bodyFont;
        QColor previewColor = view.unread > 0 ? t.textColor(kit::ColorRole::onSurface)
                                              : t.textColor(kit::ColorRole::onSurfaceVariant);
        // Applied after the unread colour, so typing overrides it. The weight must be set before
        // the text is laid out and measured, as it changes the width at which the line is elided.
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
        p.drawStaticText(QPointF(previewBox.left(), centredTop(previewBox, QFontMetricsF(previewFont))),
                         _laidOut(preview, previewFont, previewBox.width()));
    }

    // The row's last line of pixels, filled: a stroked line costs more than the rest of the row.
    if (look.divider)
        p.fillRect(QRectF(r.left() + dividerIndent(), r.bottom() - 1, r.width() - dividerIndent(), 1), t.divider);

    // Drawn last so nothing in the row covers it, and set in by 2 so that the ring keeps clear of
    // the neighbouring rows.
    if (look.focusRing)
        kit::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 8, t.color(kit::ColorRole::primary));
}

} // namespace zuno
