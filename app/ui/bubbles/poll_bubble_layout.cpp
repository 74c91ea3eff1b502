/*
 * Lays out, paints and hit-tests the feed item of a poll. Layout picks one of three modes: the
 * poll when results are there, a spinner while the first fetch runs, else the entry's own text. It
 * measures each piece as if the card stood at the origin, then shifts them all into item
 * coordinates, which painting, taps and tooltips read back unchanged. A poll's results are first
 * copied into a `PollView`, so the protobuf message is needed only during layout. `_view.options`,
 * `_rows` and `parts.rows` run in parallel, and their shared index is also what a vote tap
 * carries.
 */
#include "ui/bubbles/poll_bubble_layout.h"

#include "domain/poll_rules.h"
#include "core/clock.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_media.h"
#include "ui/bubbles/special_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qreal kPad = 12;
constexpr qreal kGap = 6;
constexpr qreal kIcon = 20;
constexpr qreal kSmallIcon = 18;
constexpr qreal kRowPadH = 10;
constexpr qreal kRowPadV = 8;
// Both the height of a result bar and the least width of its filled part.
constexpr qreal kBar = 5;
constexpr qreal kMaxCard = 420;
constexpr qreal kAddHeight = 36;

QString timeLeftText(const polls::TimeLeft& left) {
    switch (left.unit) {
    case polls::TimeLeft::Unit::days: return L::dInDaysD(left.value);
    case polls::TimeLeft::Unit::hours: return L::dInHoursH(left.value);
    case polls::TimeLeft::Unit::minutes: return L::dInMinutesClamp159Min(left.value);
    }
    // Reached only by a unit outside the enum; the footer then gets an empty time.
    return {};
}

// Peer text wrapped into lines: never markup, and no links, so a tap on an
// option always votes.
struct PlainText {
    // Null until `lay` has run; `paint` then draws nothing.
    std::unique_ptr<QTextLayout> layout;
    // Not set by `lay`: the caller places the text once its size is known, and `make` shifts it
    // with the rest.
    QPointF pos;
    QSizeF size;

    // Breaks the text into lines of at most `maxWidth` and returns the box they really take, which
    // is narrower than `maxWidth` when the text is short. Positions inside the layout start at (0,
    // 0).
    QSizeF lay(const QString& text, const QFont& font, qreal maxWidth) {
        layout = std::make_unique<QTextLayout>(text, font);
        QTextOption option;
        // Falls back to breaking inside a word, so one long unbroken word can't run out of the
        // card.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        qreal y = 0, w = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(maxWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
            w = std::max(w, line.naturalTextWidth());
        }
        layout->endLayout();
        // Rounded up so that a fraction of a pixel is not lost: 57.2 by 19.5 becomes 58 by 20.
        size = QSizeF(std::ceil(w), std::ceil(y));
        return size;
    }
    void paint(QPainter& p, const QColor& color) const {
        if (!layout)
            return;
        p.setPen(color);
        layout->draw(&p, pos);
    }
};

QColor correctColor() { return kit::colors::green600; }

// Shared by the wrapping, the head icon's alignment and the painting, so the three agree on the
// line height.
QFont questionFont(const kit::Theme& theme) {
    QFont f = theme.font(kit::TextStyle::titleSmall);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

// Turns the results into what the card shows, for one account at one moment. `now` only matters
// for the time left of an open poll.
PollView pollViewOf(const v1::PollResults& r, qint64 myAccountId, const QDateTime& now) {
    PollView v;
    v.question = QString::fromStdString(r.question());
    v.quiz = r.quiz();
    v.anonymous = r.anonymous();
    v.multiple = r.multiple();
    const QList<qint32> mine = polls::userChoices(r, myAccountId);
    // Gates the correct marks and the verdict alike: while it is false, no option is marked
    // correct even if `correct_idx` has entries.
    const bool answersKnown = polls::showsQuizMarks(r);
    const auto& correct = r.correct_idx();
    for (int i = 0; i < r.options_size(); ++i) {
        const polls::Tally tally = polls::tallyOf(r, i);
        PollView::Option o;
        o.text = QString::fromStdString(r.options(i));
        o.count = tally.count;
        o.share = tally.share;
        o.mine = mine.contains(i);
        o.correct = answersKnown && std::find(correct.begin(), correct.end(), i) != correct.end();
        v.options.push_back(std::move(o));
    }
    // Without a vote of this account the verdict stays unset, and the layout then reserves no line
    // for it.
    if (answersKnown && !mine.isEmpty())
        v.verdict = polls::answeredCorrectly(r, mine);
    // The parts are the vote count, then the time left of an open poll or the finished note of a
    // closed one. An open poll without a time limit has just the count.
    QStringList footer{L::votesCount(r.total_voters()) + (r.multiple() ? L::votesMultipleSuffix() : QString())};
    if (!r.closed())
        if (const auto left = polls::timeLeft(r, now))
            footer << L::expiresleftLeft(timeLeftText(*left));
    if (r.closed())
        footer << L::finished();
    v.footer = footer.join(QStringLiteral(" · "));
    // Closing a poll turns off both voting and adding options; `tapAt` goes by these two flags.
    v.canVote = !r.closed();
    v.addOption = r.suggest_options() && !r.closed();
    return v;
}

// The laid-out pieces, in item coordinates.
struct PollBubbleLayout::Parts {
    QColor color;
    std::optional<special::AuthorLine> author;
    special::ItemText text; // without results
    QRectF spinner;         // while loading
    QRectF headIcon;
    PlainText question;
    // Filled in step with `headIcons` and `headTips`: the same index gives a mark's place, picture
    // and tooltip.
    std::vector<QRectF> headMarks; // the quiz and anonymous marks, in that order
    std::vector<QString> headIcons;
    std::vector<QString> headTips;
    struct Row {
        PlainText text;
        QRectF mark;
        QRectF bar;
        // Stays a null rectangle for other options, which is how `toolTipAt` tells them apart.
        QRectF check; // the correct-answer mark, when the option is one
        QRectF count;
    };
    std::vector<Row> rows;
    QRectF verdict;
    PlainText footer;
    special::ReactionChips chips;
    QString time;
    QRectF timeRect;
};

// Defaulted here because `Parts` is complete only from this point on, as destroying it requires.
PollBubbleLayout::~PollBubbleLayout() = default;

SpecialItem PollBubbleLayout::make(const ChatEntry& e, const BubbleContext& ctx, int width) {
    const kit::Theme& theme = *ctx.theme;
    auto out = std::make_shared<PollBubbleLayout>();
    out->_parts = std::make_unique<Parts>();
    Parts& parts = *out->_parts;
    // 0 stands for an entry without a seq; no results are looked up for it.
    out->_seq = e.seq.value_or(0);
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    parts.author = special::authorLineOf(e, ctx, content);
    const qreal column = parts.author ? special::kAvatarColumn : 0;
    // Three quarters of the content width, capped at 420 and at what the avatar column leaves, but
    // at least 64. For an item 424 wide without an author: content 400, card 300, `inner` 276.
    const qreal cardMax = std::max<qreal>(std::min({0.75 * content, kMaxCard, content - column}), 2 * kPad + 40);
    const qreal inner = cardMax - 2 * kPad;
    parts.color = bubbleColor(e.mine, ctx.look, theme.isDark());

    // The pointer is used only within this call; `pollViewOf` copies out what the card keeps.
    const v1::PollResults* results = ctx.pollResults && out->_seq ? ctx.pollResults(out->_seq) : nullptr;
    const bool loading = !results && ctx.pollLoading && ctx.pollLoading(out->_seq);
    out->_mode = results ? Mode::poll : loading ? Mode::loading : Mode::text;

    // `y` is the running bottom and `w` the widest content so far, both measured from the card's
    // own corner.
    qreal y = kPad, w = 0;
    if (out->_mode == Mode::loading) {
        parts.spinner = QRectF(kPad, y, kIcon, kIcon);
        y += kIcon;
        w = kIcon;
    } else if (out->_mode == Mode::text) {
        const QSizeF size = parts.text.layout(e, theme, linkColorOn(parts.color), inner);
        parts.text.pos = QPointF(kPad, y);
        y += size.height();
        w = size.width();
    } else {
        // The time left is fixed at this moment; repainting shows the same footer until the item
        // is laid out again.
        out->_view = pollViewOf(*results, ctx.myAccountId, core::Clock::I().now());
        const PollView& v = out->_view;
        w = inner; // the bars read best across the whole card
        // Header: the icon, the question, then the marks of a quiz and an anonymous poll.
        if (v.quiz) {
            parts.headIcons.push_back(QStringLiteral("quiz"));
            parts.headTips.push_back(L::quiz());
        }
        if (v.anonymous) {
            parts.headIcons.push_back(QStringLiteral("visibility_off"));
            parts.headTips.push_back(L::anonymousPoll());
        }
        // Room kept free beside the question, 22 for each mark. With both marks and `inner` 276
        // the question wraps at 276 - 20 - 8 - 44 = 204.
        const qreal marks = qreal(parts.headTips.size()) * (kSmallIcon + 4);
        const QSizeF q = parts.question.lay(v.question, questionFont(theme), std::max<qreal>(inner - kIcon - 8 - marks, 40));
        const qreal headH = std::max(kIcon, q.height());
        parts.headIcon = QRectF(kPad, y + (std::min(headH, QFontMetricsF(questionFont(theme)).height()) - kIcon) / 2,
                                kIcon, kIcon);
        parts.question.pos = QPointF(kPad + kIcon + 8, y);
        // The marks follow the question's real width, so they stay next to a short one instead of
        // at the card's edge.
        qreal mx = parts.question.pos.x() + q.width() + 4;
        for (size_t i = 0; i < parts.headTips.size(); ++i, mx += kSmallIcon + 4)
            parts.headMarks.push_back(QRectF(mx, parts.headIcon.center().y() - kSmallIcon / 2, kSmallIcon, kSmallIcon));
        y += headH + 10;

        // Option rows: mark | text over its bar | correct mark | count.
        const QFont optionFont = theme.font(kit::TextStyle::bodyMedium);
        const QFont countFont = theme.font(kit::TextStyle::labelMedium);
        const QFontMetricsF cfm(countFont);
        for (size_t i = 0; i < v.options.size(); ++i) {
            const PollView::Option& o = v.options[i];
            Parts::Row row;
            const QString count = QString::number(o.count);
            const qreal countW = std::ceil(cfm.horizontalAdvance(count)) + 1;
            // What the count and, on a correct option, its check take from the right end: a count
            // 15 wide needs 15, or 39 with the check.
            const qreal right = countW + (o.correct ? kSmallIcon + 6 : 0);
            const qreal textX = kPad + kRowPadH + kIcon + 8;
            // The text and its bar share this width. With `inner` 276 and a count 15 wide, `textX`
            // is 50 and 205 remain, or 181 beside a check.
            const qreal textW = std::max<qreal>(kPad + inner - kRowPadH - right - 8 - textX, 30);
            const QSizeF t = row.text.lay(o.text, optionFont, textW);
            const qreal bodyH = std::max(kIcon, t.height() + 4 + kBar);
            const QRectF rect(kPad, y, inner, bodyH + 2 * kRowPadV);
            row.text.pos = QPointF(textX, y + kRowPadV);
            row.bar = QRectF(textX, row.text.pos.y() + t.height() + 4, textW, kBar);
            row.mark = QRectF(kPad + kRowPadH, rect.center().y() - kIcon / 2, kIcon, kIcon);
            row.count = QRectF(rect.right() - kRowPadH - countW, rect.top(), countW, rect.height());
            if (o.correct)
                row.check = QRectF(row.count.left() - 6 - kSmallIcon, rect.center().y() - kSmallIcon / 2, kSmallIcon,
                                   kSmallIcon);
            // The whole bordered row is the tap target, not just its mark or text.
            out->_rows.push_back(rect);
            parts.rows.push_back(std::move(row));
            y = rect.bottom() + kGap;
        }
        // Takes back the gap added after the last row.
        y -= kGap;
        if (v.verdict) {
            QFont f = theme.font(kit::TextStyle::labelLarge);
            f.setBold(true);
            const qreal h = QFontMetricsF(f).height();
            parts.verdict = QRectF(kPad, y + 8, inner, h);
            y += 8 + h;
        }
        const QSizeF f = parts.footer.lay(v.footer, special::smallLabelFont(theme), inner);
        parts.footer.pos = QPointF(kPad, y + 8);
        y += 8 + f.height();
        if (v.addOption) {
            // Starts 4 left of the padding; `_paintPoll` adds the 4 back, so the icon lines up
            // with the rows.
            out->_addRect = QRectF(kPad - 4, y + 4, std::min<qreal>(inner + 8, 240), kAddHeight);
            // The area ends 40 below the footer but `y` moves on by 34, so what follows sits
            // closer to the vertically centred label.
            y += 4 + kAddHeight - 6;
        }
    }

    // Chips and time come under the content in every mode, so they are placed after the branches
    // and can still widen the card.
    parts.chips = special::reactionChipsOf(e, theme, ctx.myAccountId, inner);
    y = parts.chips.placeBelow(kPad, y, kGap);
    w = std::max(w, parts.chips.rect.width());
    parts.time = L::messageTime(e.createdAt.toLocalTime());
    const QFontMetricsF tfm(special::smallLabelFont(theme));
    const qreal timeW = std::ceil(tfm.horizontalAdvance(parts.time)) + 1;
    // At least as wide as the time, at most `inner`: a spinner 20 wide over a time 31 wide gives
    // 31.
    w = std::min(std::max(w, timeW), inner);
    y += 4;
    // Ends at the content's right edge, so it needs the final `w`.
    parts.timeRect = QRectF(kPad + w - timeW, y, timeW, tfm.height());
    y += tfm.height() + kPad - 4;

    // Into place: under the author in a group, at the right for own polls.
    const qreal boxW = std::ceil(w + 2 * kPad), boxH = std::ceil(y);
    const qreal top = parts.author ? parts.author->rect.height() + 2 : 0;
    // An own poll ends at the right padding: with content 400 and a box 300 wide, `x` is 12 + 400
    // - 300 = 112.
    const qreal x = e.mine ? kFeedPadding + content - boxW : kFeedPadding + column;
    const QPointF shift(x, top);
    out->_box = QRectF(shift, QSizeF(boxW, boxH));
    // Every piece must be shifted here, or it would be painted and hit-tested away from its card.
    // Pieces the mode left unset move too, which is harmless: a null rectangle has no size and
    // stays null.
    parts.spinner.translate(shift);
    parts.text.pos += shift;
    parts.headIcon.translate(shift);
    parts.question.pos += shift;
    for (QRectF& r : parts.headMarks)
        r.translate(shift);
    for (QRectF& r : out->_rows)
        r.translate(shift);
    for (Parts::Row& row : parts.rows) {
        row.text.pos += shift;
        row.mark.translate(shift);
        row.bar.translate(shift);
        row.check.translate(shift);
        row.count.translate(shift);
    }
    parts.verdict.translate(shift);
    parts.footer.pos += shift;
    if (!out->_addRect.isNull())
        out->_addRect.translate(shift);
    parts.chips.moveBy(shift);
    parts.timeRect.translate(shift);
    // Needs the box in its final place. The item's height is taken from the returned rectangle,
    // plus the gap below.
    const QRectF box = special::placeAuthor(parts.author, out->_box, kPad);
    return {out, box, int(box.bottom()) + kBlockGap};
}

void PollBubbleLayout::paint(QPainter& p, const kit::Theme& theme) const {
    const Parts& parts = *_parts;
    // Keeps the pens, brushes, fonts and antialiasing set below from reaching the next item.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (parts.author)
        special::paintAuthor(p, *parts.author, theme);
    QPainterPath path;
    path.addRoundedRect(_box, 16, 16);
    p.fillPath(path, parts.color);
    switch (_mode) {
    case Mode::loading: {
        p.setPen(QPen(theme.color(kit::ColorRole::primary), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree: the arc starts at twelve o'clock and runs
        // 270 degrees counter-clockwise. The inset keeps the pen's width inside the rectangle.
        p.drawArc(parts.spinner.adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
        break;
    }
    case Mode::text: parts.text.paint(p, theme); break;
    case Mode::poll: _paintPoll(p, theme); break;
    }
    special::paintChips(p, parts.chips, theme);
    special::paintTime(p, parts.timeRect, parts.time, theme);
    p.restore();
}

// Called in poll mode only, where `make` has filled `_view` and the rows together.
void PollBubbleLayout::_paintPoll(QPainter& p, const kit::Theme& theme) const {
    const Parts& parts = *_parts;
    const QColor primary = theme.color(kit::ColorRole::primary);
    const QColor onSurface = theme.color(kit::ColorRole::onSurface);
    const QColor muted = theme.color(kit::ColorRole::onSurfaceVariant);
    special::drawIcon(p, QStringLiteral("poll"), primary, parts.headIcon);
    p.setFont(questionFont(theme));
    parts.question.paint(p, onSurface);
    for (size_t i = 0; i < parts.headMarks.size(); ++i)
        special::drawIcon(p, parts.headIcons[i], muted, parts.headMarks[i]);

    QColor track = onSurface;
    track.setAlphaF(0.12f);
    for (size_t i = 0; i < parts.rows.size(); ++i) {
        const PollView::Option& o = _view.options[i];
        const Parts::Row& row = parts.rows[i];
        const QRectF rect = _rows[i];
        // The border tells a right answer, else the own choice.
        const QColor border = o.correct ? correctColor() : o.mine ? primary : theme.color(kit::ColorRole::outlineVariant);
        const qreal borderW = o.correct || o.mine ? 2 : 1;
        p.setPen(QPen(border, borderW));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the stroke stays inside the row whether it is 1 or 2
        // wide.
        p.drawRoundedRect(rect.adjusted(borderW / 2, borderW / 2, -borderW / 2, -borderW / 2), 10, 10);
        // Boxes where several options may be chosen, radio buttons where one may.
        const QString mark = _view.multiple ? (o.mine ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"))
                                            : (o.mine ? QStringLiteral("radio_button_checked")
                                                      : QStringLiteral("radio_button_unchecked"));
        special::drawIcon(p, mark, o.mine ? primary : muted, row.mark);
        p.setFont(theme.font(kit::TextStyle::bodyMedium));
        row.text.paint(p, onSurface);
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(row.bar, kBar / 2, kBar / 2);
        // Keeps the filled part from growing past its track.
        const qreal share = std::clamp(o.share, 0.0, 1.0);
        // No votes leave the bare track, while a tiny share still shows as a dot: 1% of a bar 205
        // wide would be about 2, and is drawn 5 wide.
        if (share > 0) {
            p.setBrush(primary);
            p.drawRoundedRect(QRectF(row.bar.topLeft(), QSizeF(std::max(kBar, row.bar.width() * share), kBar)), kBar / 2,
                              kBar / 2);
        }
        if (o.correct)
            special::drawIcon(p, QStringLiteral("check_circle"), correctColor(), row.check);
        special::drawLine(p, row.count, QString::number(o.count), theme.font(kit::TextStyle::labelMedium), muted,
                          Qt::AlignRight);
    }
    if (_view.verdict) {
        QFont f = theme.font(kit::TextStyle::labelLarge);
        f.setBold(true);
        special::drawLine(p, parts.verdict, *_view.verdict ? L::correct() : L::wrong(), f,
                          *_view.verdict ? correctColor() : theme.color(kit::ColorRole::error));
    }
    p.setFont(special::smallLabelFont(theme));
    parts.footer.paint(p, muted);
    if (_view.addOption) {
        special::drawIcon(p, QStringLiteral("add"), primary,
                          QRectF(_addRect.left() + 4, _addRect.center().y() - kSmallIcon / 2, kSmallIcon, kSmallIcon));
        special::drawLine(p, _addRect.adjusted(4 + kSmallIcon + 6, 0, 0, 0), L::addAnOption(),
                          theme.font(kit::TextStyle::labelLarge), primary);
    }
}

// In text mode the entry's text answers; a loading card takes no taps. In a poll the rows come
// first, then the add button.
std::optional<FeedTap> PollBubbleLayout::tapAt(QPointF point) const {
    if (_mode == Mode::text)
        return _parts->text.tapAt(point);
    if (_mode != Mode::poll)
        return std::nullopt;
    // On a closed poll the rows are skipped. On an open one a tap in the gap between two rows
    // votes for neither.
    if (_view.canVote)
        for (size_t i = 0; i < _rows.size(); ++i)
            if (_rows[i].contains(point))
                return FeedTap{.kind = FeedTap::Kind::special,
                               .value = kPollVoteAction.toString(),
                               .seq = _seq,
                               .index = qint64(i)};
    // The index is -1 because the tap belongs to no option.
    if (_view.addOption && _addRect.contains(point))
        return FeedTap{.kind = FeedTap::Kind::special, .value = kPollAddOptionAction.toString(), .seq = _seq, .index = -1};
    return std::nullopt;
}

// Needs no check of the mode: without a poll the marks and rows are empty, and the result is an
// empty string.
QString PollBubbleLayout::toolTipAt(QPointF point) const {
    const Parts& parts = *_parts;
    for (size_t i = 0; i < parts.headMarks.size(); ++i)
        if (parts.headMarks[i].contains(point))
            return parts.headTips[i];
    for (const Parts::Row& row : parts.rows)
        if (!row.check.isNull() && row.check.contains(point))
            return L::correctAnswer();
    return {};
}

} // namespace zuno
