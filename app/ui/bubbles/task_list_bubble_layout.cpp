/*
 * Turns a sent task list into a feed item, then paints it and answers taps on it. The layout
 * function reads the list's state once and copies texts, colours and rectangles into a
 * TaskListBubble, so painting and hit tests never go back to the snapshot. It has three outcomes:
 * a compact card without list data, a small spinner card during the first fetch, or the full list.
 * The full list is laid out with its box at the origin and shifted into place as the last step.
 * Each change of state needs a new layout to show.
 */
#include "ui/bubbles/task_list_bubble_layout.h"

#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "ui/bubbles/compact_card_layout.h"
#include "ui/bubbles/task_list_texts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qreal kPad = 12;
constexpr qreal kHeader = 36;
constexpr qreal kMark = 24;
constexpr qreal kBox = 20;
constexpr qreal kMarkGap = 10;
constexpr qreal kRowPad = 6;
constexpr qreal kIcon = 20;
constexpr qreal kMenu = 32;
constexpr qreal kLoading = 20;

// The text cut into lines `width` wide; with `maxLines` the last one ends in "…".
QStringList wrapLines(QString text, const QFont& font, qreal width, int maxLines = 0) {
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one, so
    // the line offsets below still index into this text.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's length is read, since it decides how much text
        // the line takes.
        line.setLineWidth(width);
        // On the last allowed line with text left over, everything from its start is joined into
        // one line and elided. "Call\nAnna" with maxLines 1 becomes "Call Anna", which gets the
        // ellipsis only if it is wider than the line.
        if (maxLines > 0 && out.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // A line's length includes the separator that ended it, which must not be drawn.
        out << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    // Callers get at least one line, so even an empty text takes up a line's height.
    if (out.isEmpty())
        out << QString();
    return out;
}

// Lines stacked from `y` at `x`; where the next one would start.
qreal addLines(std::vector<TaskListBubble::Line>& into, const QStringList& texts, const QFont& font,
               const QColor& color, qreal x, qreal y) {
    const QFontMetricsF fm(font);
    for (const QString& text : texts) {
        // Text is drawn from its baseline, so the ascent is added to the line's top.
        into.push_back({text, font, color, QPointF(x, y + fm.ascent())});
        y += fm.height();
    }
    return y;
}

QColor toneColor(task_list::LabelLine::Tone tone, const kit::Theme& theme) {
    switch (tone) {
    case task_list::LabelLine::Tone::error: return theme.color(kit::ColorRole::error);
    case task_list::LabelLine::Tone::urgent: {
        // A theme may leave the tertiary colour unset; urgent labels then use the secondary one.
        const QColor tertiary = theme.color(kit::ColorRole::tertiary);
        return tertiary.isValid() ? tertiary : theme.color(kit::ColorRole::secondary);
    }
    case task_list::LabelLine::Tone::primary: break;
    }
    return theme.color(kit::ColorRole::primary);
}

void paintLine(QPainter& p, const TaskListBubble::Line& line) {
    p.setFont(line.font);
    p.setPen(line.color);
    p.drawText(line.baseline, line.text);
}

// A progress circle: three quarters of a ring.
void paintSpinner(QPainter& p, const QRectF& box, const QColor& color) {
    QPen pen(color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree and a negative span runs clockwise, so the arc goes
    // from twelve o'clock round to nine. The inset keeps the thick pen inside the box.
    p.drawArc(box.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
}

void paintMark(QPainter& p, const TaskListBubble::Row& row, const kit::Theme& theme) {
    if (row.mark == TaskListBubble::Mark::busy) {
        paintSpinner(p, QRectF(row.markRect.center() - QPointF(kBox / 2, kBox / 2), QSizeF(kBox, kBox)),
                     theme.color(kit::ColorRole::primary));
        return;
    }
    // The ticked square is 18 wide. The empty one is drawn 16 wide with a 2 wide pen, half of it
    // outside the path, so both cover the same area and the mark doesn't change size when ticked.
    const QRectF box(row.markRect.center() - QPointF(kBox / 2 - 1, kBox / 2 - 1), QSizeF(kBox - 2, kBox - 2));
    if (row.mark == TaskListBubble::Mark::ticked) {
        p.setPen(Qt::NoPen);
        p.setBrush(row.markColor);
        p.drawRoundedRect(box, 3, 3);
        special::drawIcon(p, QStringLiteral("check"), theme.color(kit::ColorRole::onPrimary), box.adjusted(1, 1, -1, -1));
        return;
    }
    p.setPen(QPen(row.markColor, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
}

void shiftLine(TaskListBubble::Line& line, QPointF by) { line.baseline += by; }

} // namespace

void TaskListBubble::paint(QPainter& p, const kit::Theme& theme) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (author)
        special::paintAuthor(p, *author, theme);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    p.fillPath(path, color);
    const QColor accent = theme.color(kit::ColorRole::primary);
    // A loading bubble has only its box, colour and author filled in, so nothing below may be
    // drawn for it.
    if (loading) {
        paintSpinner(p, QRectF(box.center() - QPointF(kLoading / 2, kLoading / 2), QSizeF(kLoading, kLoading)), accent);
        p.restore();
        return;
    }
    special::drawIcon(p, QStringLiteral("checklist"), accent, iconRect);
    paintLine(p, title);
    if (finished) {
        const QFontMetricsF fm(finished->font);
        // The pill is derived from the text's baseline and reaches 6 past the text on both sides.
        // The layout reserves the same 12 when it works out the title's room.
        const QRectF pill(finished->baseline.x() - 6, finished->baseline.y() - fm.ascent() - 2,
                          fm.horizontalAdvance(finished->text) + 12, fm.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.color(kit::ColorRole::secondaryContainer));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        paintLine(p, *finished);
    }
    if (listBusy)
        paintSpinner(p, menuRect.adjusted(6, 6, -6, -6), accent);
    else
        special::drawIcon(p, QStringLiteral("more_vert"), theme.color(kit::ColorRole::onSurfaceVariant),
                          menuRect.adjusted(5, 5, -5, -5));
    QColor divider = theme.color(kit::ColorRole::outlineVariant);
    divider.setAlphaF(0.6);
    for (const Row& row : rows) {
        // The pen is set again for each row because the mark and the lines of the row before have
        // changed it.
        p.setPen(QPen(divider, 1));
        p.drawLine(QPointF(row.rect.left() + kPad + kMark + kMarkGap, row.rect.top() + 0.5),
                   QPointF(row.rect.right() - kPad, row.rect.top() + 0.5));
        paintMark(p, row, theme);
        for (const Line& line : row.lines)
            paintLine(p, line);
    }
    paintLine(p, footer);
    special::paintChips(p, chips, theme);
    special::paintTime(p, timeRect, time, theme);
    p.restore();
}

// The row under the point decides alone: if it can't be toggled, the tap gives nothing. The list
// menu carries 0 where a row's tap carries its task id.
std::optional<FeedTap> TaskListBubble::tapAt(QPointF point) const {
    if (loading)
        return std::nullopt;
    if (menuRect.contains(point))
        return FeedTap{FeedTap::Kind::special, task_tap::listMenu, seq, 0};
    for (const Row& row : rows)
        if (row.rect.contains(point))
            return row.togglable ? std::optional(FeedTap{FeedTap::Kind::special, task_tap::toggle, seq, row.taskId})
                                 : std::nullopt;
    return std::nullopt;
}

// Rows are checked against hasMenu here, not togglable, so while one task's tick is in flight the
// menus of the rows stay available as long as the list itself isn't busy.
std::optional<FeedTap> TaskListBubble::secondaryTapAt(QPointF point) const {
    if (loading)
        return std::nullopt;
    if (menuRect.contains(point))
        return FeedTap{FeedTap::Kind::special, task_tap::listMenu, seq, 0};
    for (const Row& row : rows)
        if (row.rect.contains(point) && row.hasMenu)
            return FeedTap{FeedTap::Kind::special, task_tap::taskMenu, seq, row.taskId};
    return std::nullopt;
}

QString TaskListBubble::toolTipAt(QPointF point) const {
    return !loading && menuRect.contains(point) ? L::listActions() : QString();
}

SpecialItem layoutTaskListBubble(const ChatEntry& e, const BubbleContext& ctx, int width) {
    // An entry without a sequence number, or a context without a task-list source, gets an empty
    // state and so ends up as the compact card.
    const TaskListState state = ctx.taskList && e.seq ? ctx.taskList(*e.seq) : TaskListState{};
    if (!state.snapshot && !state.loading)
        return layoutCompactCard(e, ctx, width, {QStringLiteral("checklist"), L::taskList(), true});

    const kit::Theme& theme = *ctx.theme;
    auto bubble = std::make_shared<TaskListBubble>();
    bubble->seq = e.seq.value_or(0);
    // Only a missing snapshot counts as loading: a list that is fetched again while a snapshot is
    // at hand is still shown in full.
    bubble->loading = !state.snapshot;
    bubble->color = bubbleColor(e.mine, ctx.look, theme.isDark());
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    bubble->author = special::authorLineOf(e, ctx, content);
    const qreal column = bubble->author ? special::kAvatarColumn : 0;
    const qreal top = bubble->author ? bubble->author->rect.height() + 2 : 0;
    // Gives the box's top left corner: own entries end at the right edge, others start at the left
    // after the avatar column. It also moves the author's name to the top of the item and sets the
    // avatar by the box's bottom, so the box must have its final height before this is called.
    const auto place = [&](qreal boxW) {
        const qreal x = e.mine ? kFeedPadding + content - boxW : kFeedPadding + column;
        if (bubble->author) {
            bubble->author->rect.moveTopLeft(QPointF(x + kPad, 0));
            bubble->author->avatar = special::avatarAt(top + bubble->box.height());
        }
        return QPointF(x, top);
    };

    if (bubble->loading) {
        bubble->box = QRectF(QPointF(), QSizeF(kLoading + 2 * kPad + 8, kLoading + 2 * kPad));
        bubble->box.moveTopLeft(place(bubble->box.width()));
        const QRectF box = bubble->box.united(bubble->author ? bubble->author->rect : bubble->box);
        return {bubble, box, int(box.bottom()) + kBlockGap};
    }

    const v1::TaskListSnapshot& list = *state.snapshot;
    bubble->closed = list.closed();
    bubble->listBusy = state.listBusy;
    // With content 400 the bubble is 300 wide, and from 560 on it stays at 420. The avatar column
    // only limits it in very narrow lists: content 120 gives 80 rather than 90.
    const qreal boxW = std::floor(std::min({0.75 * content, 420.0, content - column}));
    const qreal inner = std::max<qreal>(boxW - 2 * kPad, 80);
    const QColor onSurface = theme.color(kit::ColorRole::onSurface);
    const QColor muted = theme.color(kit::ColorRole::onSurfaceVariant);
    const QColor accent = theme.color(kit::ColorRole::primary);

    // Header: icon, title, "Finished", the menu button at the end.
    bubble->menuRect = QRectF(boxW - kPad - kMenu + 6, kPad + (kHeader - kMenu) / 2, kMenu, kMenu);
    bubble->iconRect = QRectF(kPad, kPad + (kHeader - kIcon) / 2, kIcon, kIcon);
    QFont titleFont = theme.font(kit::TextStyle::bodyLarge);
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetricsF titleFm(titleFont);
    // The title gets what lies between the icon and the menu button. At a width of 420 that is 382
    // - 4 - 40 = 338, less the "finished" pill and a gap of 8 in a closed list.
    qreal titleRoom = bubble->menuRect.left() - 4 - (bubble->iconRect.right() + 8);
    if (bubble->closed) {
        const QFont f = theme.font(kit::TextStyle::labelSmall);
        const qreal w = QFontMetricsF(f).horizontalAdvance(L::finished()) + 12;
        titleRoom -= w + 8;
        bubble->finished = TaskListBubble::Line{L::finished(), f, theme.color(kit::ColorRole::onSecondaryContainer), {}};
    }
    const QString titleText = QString::fromStdString(list.title());
    // The header has one line, so breaks and runs of spaces in the title are reduced to single
    // spaces before it is elided.
    const QString shownTitle = titleFm.elidedText(titleText.simplified(), Qt::ElideRight, std::max<qreal>(titleRoom, 20));
    bubble->title = {shownTitle, titleFont, onSurface,
                     QPointF(bubble->iconRect.right() + 8, kPad + (kHeader - titleFm.height()) / 2 + titleFm.ascent())};
    if (bubble->finished) {
        const QFontMetricsF fm(bubble->finished->font);
        // The pill follows the title as shown, so the title must be elided first. Of the 14, the
        // pill's own padding takes 6 and 8 remain as the gap.
        const qreal x = bubble->title.baseline.x() + titleFm.horizontalAdvance(shownTitle) + 14;
        bubble->finished->baseline = QPointF(x, kPad + (kHeader - fm.height()) / 2 + fm.ascent());
    }
    qreal y = kPad + kHeader + 2;

    // Rows.
    const bool anyBusy = state.busyTask.has_value();
    const qreal textX = kPad + kMark + kMarkGap;
    const qreal textW = std::max<qreal>(inner - kMark - kMarkGap, 40);
    const QFont textFont = theme.font(kit::TextStyle::bodyMedium);
    const QFont labelFont = theme.font(kit::TextStyle::labelSmall);
    QFont noteFont = theme.font(kit::TextStyle::bodySmall);
    noteFont.setItalic(true);
    const QFont assigneeFont = theme.font(kit::TextStyle::bodySmall);
    for (const v1::TaskItem& task : list.tasks()) {
        TaskListBubble::Row row;
        row.taskId = task.task_id();
        // One change in flight locks the ticks of all rows, while the row menus depend on changes
        // to the list as a whole. A closed list allows neither.
        row.togglable = !bubble->closed && !anyBusy;
        row.hasMenu = !bubble->closed && !state.listBusy;
        const bool busy = state.busyTask == task.task_id();
        // The spinner takes precedence over the tick, so a done task that is being changed shows
        // as busy.
        row.mark = busy ? TaskListBubble::Mark::busy
                        : task.done() ? TaskListBubble::Mark::ticked : TaskListBubble::Mark::box;
        row.markColor = task.done() ? accent : bubble->closed ? theme.color(kit::ColorRole::outline) : muted;
        const qreal rowTop = y;
        qreal ly = rowTop + kRowPad;
        QFont font = textFont;
        font.setStrikeOut(task.done());
        ly = addLines(row.lines, wrapLines(QString::fromStdString(task.text()), font, textW), font,
                      task.done() ? muted : onSurface, textX, ly);
        if (const auto labels = task_list::labelLineOf(task, state.now))
            ly = addLines(row.lines, wrapLines(labels->text, labelFont, textW, 1), labelFont,
                          toneColor(labels->tone, theme), textX, ly + 1);
        if (!task.note().empty())
            ly = addLines(row.lines, wrapLines(QString::fromStdString(task.note()), noteFont, textW, 2), noteFont, muted,
                          textX, ly + 1);
        // An assignee the context can't resolve is left out instead of being shown as a bare id.
        if (task.assignee_id() > 0 && ctx.memberOf)
            if (const ChatMemberInfo* member = ctx.memberOf(task.assignee_id()))
                ly = addLines(row.lines, wrapLines(QStringLiteral("👤 ") + task_list::shownName(*member), assigneeFont,
                                                   textW, 1),
                              assigneeFont, muted, textX, ly + 1);
        const QFontMetricsF tfm(textFont);
        const qreal firstLine = tfm.height();
        row.markRect = QRectF(kPad, rowTop + kRowPad + (firstLine - kMark) / 2, kMark, kMark);
        const qreal bottom = std::max(ly, row.markRect.bottom()) + kRowPad;
        row.rect = QRectF(0, rowTop, boxW, bottom - rowTop);
        y = bottom;
        bubble->rows.push_back(std::move(row));
    }

    // Footer: the count, the reactions, the time.
    const QFont footerFont = theme.font(kit::TextStyle::bodySmall);
    const QFontMetricsF ffm(footerFont);
    bubble->chips = special::reactionChipsOf(e, theme, ctx.myAccountId, inner);
    y = bubble->chips.placeBelow(kPad, y, 6);
    y += 6;
    bubble->time = L::messageTime(e.createdAt.toLocalTime());
    const QFontMetricsF timeFm(special::smallLabelFont(theme));
    // The time is measured first because the count is elided to the width left beside it.
    const qreal timeW = std::ceil(timeFm.horizontalAdvance(bubble->time)) + 1;
    const QString count = L::doneOfSnapTasksLengthDone(task_list::doneCount(list), list.tasks_size());
    bubble->footer = {ffm.elidedText(count, Qt::ElideRight, inner - timeW - 8), footerFont, muted,
                      QPointF(kPad, y + ffm.ascent())};
    bubble->timeRect = QRectF(kPad + inner - timeW, y, timeW, ffm.height());
    y += ffm.height() + kPad - 2;

    // So far everything is relative to the box's own corner. Each stored position must be shifted
    // by the same offset, and one added to the bubble later has to join this list, or it would be
    // painted and tapped in the wrong place.
    bubble->box = QRectF(QPointF(), QSizeF(boxW, std::ceil(y)));
    const QPointF shift = place(boxW);
    bubble->box.translate(shift);
    bubble->iconRect.translate(shift);
    shiftLine(bubble->title, shift);
    if (bubble->finished)
        shiftLine(*bubble->finished, shift);
    bubble->menuRect.translate(shift);
    for (auto& row : bubble->rows) {
        row.rect.translate(shift);
        row.markRect.translate(shift);
        for (auto& line : row.lines)
            shiftLine(line, shift);
    }
    shiftLine(bubble->footer, shift);
    bubble->chips.moveBy(shift);
    bubble->timeRect.translate(shift);
    const QRectF box = bubble->box.united(bubble->author ? bubble->author->rect : bubble->box);
    return {bubble, box, int(box.bottom()) + kBlockGap};
}

} // namespace zuno
