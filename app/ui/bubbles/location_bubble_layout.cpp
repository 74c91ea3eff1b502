/*
 * Lays out and paints a sent location in one of three forms: a progress ring, the entry's own
 * text, or a map with status, address and detail rows. layoutLocationBubble picks the form from
 * the state, measures it with the card's corner at the origin, then shifts the parts by one common
 * offset into item coordinates. The LocationBubble it returns answers painting and taps from those
 * stored values, so a change of state or time shows only after a new layout.
 */
#include "ui/bubbles/location_bubble_layout.h"

#include "kit/theme.h"
#include "l10n/texts_content.h"
#include "session/location/geo_address_resolver.h"
#include "ui/map/location_texts.h"
#include "ui/map/map_paint.h"
#include "ui/bubbles/special_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qreal kCardMax = 320;
constexpr qreal kMapHeight = 170;
constexpr qreal kPad = 12;
constexpr qreal kIcon = 18;
constexpr double kZoom = 15;

// The lines of `text` at `width`, at most `maxLines`, the last one elided.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // This extra line is created only to learn that text remains; it is not kept. maxLines
        // must be at least 1, since the elision below replaces the last kept line.
        if (out.size() == maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The last line is rebuilt from its start to the end of the text before it is cut, so the "…"
    // stands for everything left over. With a limit of 2 and text for three lines, line two is
    // elided; text that fits stays as it wrapped.
    if (more)
        out.back() = QFontMetricsF(font).elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width);
    return out;
}

// Shared by layout and painting, so the status lines and "Stop" are drawn in the font they were
// measured in.
QFont statusFontOf(const kit::Theme& theme) {
    QFont f = theme.font(kit::TextStyle::labelLarge);
    f.setWeight(QFont::DemiBold);
    return f;
}

// The flags select the form: loading comes first, then a missing map means text, else the map.
// paint and tapAt test them in that same order, so a tap is answered by the form on screen.
class LocationBubble final : public SpecialLayout {
public:
    // Travels in each map or stop tap to tell which message it belongs to; 0 when the entry has
    // none.
    qint64 seq = 0;
    QRectF box;
    QColor color;
    std::optional<special::AuthorLine> author;
    // A location to show
    bool hasMap = false;
    GeoLatLng point;
    // Not owned: the source must outlive the card. Null makes painting use the shared one.
    MapTileSource* tiles = nullptr;
    QRectF mapRect;
    bool active = false;
    QString statusIcon;
    QStringList statusLines; // wraps to a second line beside "Stop" when it must
    QRectF statusRect;
    QString stopLabel;
    QRectF stopRect;
    bool stopEnabled = false;
    QStringList addressLines;
    QPointF addressPos;
    QString detail;
    QRectF detailRect;
    // Loading, or the entry's text alone
    bool loading = false;
    special::ItemText text;

    void paint(QPainter& p, const kit::Theme& theme) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (author)
            special::paintAuthor(p, *author, theme);
        QPainterPath shape;
        shape.addRoundedRect(box, 16, 16);
        p.fillPath(shape, color);
        if (loading) {
            const QRectF ring(box.center().x() - 10, box.center().y() - 10, 20, 20);
            QPen pen(theme.color(kit::ColorRole::primary), 2.5);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            // Angles are in sixteenths of a degree: the arc starts at the top and runs 270 degrees
            // clockwise, leaving a quarter open.
            p.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        } else if (!hasMap) {
            text.paint(p, theme);
        } else {
            p.save();
            // Cuts the square map to the card's rounded corners; the inner restore lifts the clip
            // again before the text rows are drawn.
            p.setClipPath(shape);
            paintMapTiles(p, mapRect, point, kZoom, tiles ? *tiles : MapTileSource::I());
            paintMapMarker(p, mapRect.center(), QStringLiteral("location_on"), 40, theme);
            paintMapAttribution(p, mapRect);
            p.restore();
            _paintText(p, theme);
        }
        p.restore();
    }

    std::optional<FeedTap> tapAt(QPointF at) const override {
        if (loading)
            return std::nullopt;
        if (!hasMap)
            return text.tapAt(at);
        if (mapRect.contains(at))
            return FeedTap{FeedTap::Kind::special, QString::fromLatin1(kLocationOpenAction), seq, -1};
        // While a stop is under way the label is still there as "…", but stopEnabled is false and
        // the tap does nothing.
        if (!stopLabel.isEmpty() && stopEnabled && stopRect.contains(at))
            return FeedTap{FeedTap::Kind::special, QString::fromLatin1(kLocationStopAction), seq, -1};
        return std::nullopt;
    }

private:
    void _paintText(QPainter& p, const kit::Theme& theme) const {
        const QColor tone = theme.color(active ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant);
        special::drawIcon(p, statusIcon, tone, QRectF(statusRect.left(), statusRect.center().y() - kIcon / 2, kIcon, kIcon));
        const QFont statusFont = statusFontOf(theme);
        const qreal lineH = QFontMetricsF(statusFont).height();
        // Negative because it is added to the row's width below. Together with the icon's share it
        // gives the same width as textW in layoutLocationBubble; change one without the other and
        // wrapped lines no longer fit where they are drawn.
        const qreal textRight = stopLabel.isEmpty() ? 0 : -(stopRect.width() - 4);
        qreal y = statusRect.center().y() - lineH * statusLines.size() / 2;
        for (const QString& line : statusLines) {
            special::drawLine(p, QRectF(statusRect.left() + kIcon + 6, y, statusRect.width() - kIcon - 6 + textRight, lineH),
                              line, statusFont, tone);
            y += lineH;
        }
        if (!stopLabel.isEmpty()) {
            QColor c = theme.color(kit::ColorRole::primary);
            if (!stopEnabled)
                c.setAlphaF(0.45);
            special::drawLine(p, stopRect, stopLabel, statusFontOf(theme), c, Qt::AlignCenter);
        }
        const QFont body = theme.font(kit::TextStyle::bodyMedium);
        const QFontMetricsF fm(body);
        y = addressPos.y();
        for (const QString& line : addressLines) {
            special::drawLine(p, QRectF(addressPos.x(), y, box.width() - 2 * kPad, fm.height()), line, body,
                              theme.color(kit::ColorRole::onSurface));
            y += fm.height();
        }
        special::drawLine(p, detailRect, detail, special::smallLabelFont(theme),
                          theme.color(kit::ColorRole::onSurfaceVariant));
    }
};

} // namespace

SpecialItem layoutLocationBubble(const ChatEntry& e, const BubbleContext& ctx, int width, const LocationBubbleState& state) {
    const kit::Theme& theme = *ctx.theme;
    auto card = std::make_shared<LocationBubble>();
    card->seq = e.seq.value_or(0);
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    card->author = special::authorLineOf(e, ctx, content);
    const qreal column = card->author ? special::kAvatarColumn : 0;
    // At most 320, less when the content beside the avatar column is narrower, but the floor of
    // 120 wins over both.
    const qreal cardW = std::floor(std::max<qreal>(std::min({kCardMax, content - column}), 120));
    card->color = bubbleColor(e.mine, ctx.look, theme.isDark());
    card->tiles = state.tiles;

    qreal boxW = cardW;
    qreal boxH = 0;
    // A snapshot outranks loading, so a known location keeps its map while another fetch runs. The
    // pointer reaches into state and is used only during this call.
    const v1::LocationSnapshot* snap = state.snapshot ? &*state.snapshot : nullptr;
    if (!snap && state.loading) {
        card->loading = true;
        boxW = 64;
        boxH = 48;
    } else if (!snap) {
        // Needs the card's colour set above, as the link colour is chosen to suit that background.
        const QSizeF size = card->text.layout(e, theme, linkColorOn(card->color), cardW - 2 * kPad);
        card->text.pos = QPointF(kPad, kPad);
        // The bubble shrinks to its text, down to 64 wide: 40 for the text and 12 of padding on
        // either side.
        boxW = std::ceil(std::max<qreal>(size.width(), 40) + 2 * kPad);
        boxH = std::ceil(size.height() + 2 * kPad);
    } else {
        // Read once, so the active check, the status and the detail line all speak of the same
        // moment.
        const QDateTime now = state.now.isValid() ? state.now : QDateTime::currentDateTime();
        card->hasMap = true;
        card->point = {snap->point().latitude(), snap->point().longitude()};
        card->mapRect = QRectF(0, 0, cardW, kMapHeight);
        card->active = locview::isActive(*snap, now);
        card->statusIcon = card->active ? QStringLiteral("share_location") : QStringLiteral("place");
        qreal y = kMapHeight + 10;
        const QFont statusFont = statusFontOf(theme);
        const QFontMetricsF sfm(statusFont);
        qreal stopW = 0;
        if (card->active && locview::isMine(*snap, ctx.myAccountId)) {
            card->stopLabel = state.stopping ? QStringLiteral("…") : L::stop();
            card->stopEnabled = !state.stopping;
            // "…" while stopping takes the width of "Stop", so the status does not jump.
            stopW = std::ceil(sfm.horizontalAdvance(L::stop())) + 16;
        }
        // Room for the status beside the icon and "Stop". On a card 320 wide it is 272 without
        // "Stop"; with a stopW of 50 it is 226, which leaves a gap of 4 before the button.
        const qreal textW = cardW - 2 * kPad - kIcon - 6 - (stopW > 0 ? stopW - 8 + 4 : 0);
        card->statusLines = wrapLines(locview::statusText(*snap, now), statusFont, textW, 2);
        // At least 28, the height of the stop area, so that area never sticks out of the row.
        const qreal rowH = std::max<qreal>(sfm.height() * card->statusLines.size(), 28);
        card->statusRect = QRectF(kPad, y, cardW - 2 * kPad, rowH);
        // stopW holds 8 of tap margin on each side of the label. Moving the area 8 into the right
        // padding lets the label itself end at the padding, in line with the rows below.
        if (stopW > 0)
            card->stopRect = QRectF(cardW - kPad - stopW + 8, y + rowH / 2 - 14, stopW, 28);
        y += rowH + 2;
        QString address;
        // With neither an address nor a failure the row is left out and the detail line moves up;
        // a failed lookup shows the coordinates instead.
        if (state.address)
            address = GeoAddressResolver::shortLabel(*state.address);
        else if (state.addressFailed)
            address = locview::coordinates5(snap->point());
        if (!address.isEmpty()) {
            card->addressLines = wrapLines(address, theme.font(kit::TextStyle::bodyMedium), cardW - 2 * kPad, 2);
            card->addressPos = QPointF(kPad, y);
            y += card->addressLines.size() * QFontMetricsF(theme.font(kit::TextStyle::bodyMedium)).height() + 2;
        }
        card->detail = locview::detailLine(*snap, now);
        const qreal detailH = QFontMetricsF(special::smallLabelFont(theme)).height();
        card->detailRect = QRectF(kPad, y, cardW - 2 * kPad, detailH);
        y += detailH + kPad;
        boxH = std::ceil(y);
    }

    const qreal top = card->author ? card->author->rect.height() + 2 : 0;
    // My own bubble ends at the right edge of the content, whatever its form's width: with 400 of
    // content and a box of 320 it starts 80 in. Others start at the left, after the avatar column
    // if there is an author.
    const qreal x = e.mine ? kFeedPadding + content - boxW : kFeedPadding + column;
    const QPointF shift(x, top);
    // Everything measured from the origin moves by the same shift; a new rectangle or position
    // must be added here, or it is drawn and tapped in the wrong place. Parts the chosen form left
    // empty move too, without effect.
    card->box = QRectF(shift, QSizeF(boxW, boxH));
    card->mapRect.translate(shift);
    card->statusRect.translate(shift);
    card->stopRect.translate(shift);
    card->addressPos += shift;
    card->detailRect.translate(shift);
    card->text.pos += shift;
    // Runs once the box has its final place; the bottom of the rectangle it returns, plus the
    // block gap, becomes the item's height.
    const QRectF box = special::placeAuthor(card->author, card->box, kPad);
    return {card, box, int(box.bottom()) + kBlockGap};
}

} // namespace zuno
