#pragma once

#include "ui/bubbles/special_bubble_layout.h"
#include "ui/bubbles/special_parts.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zuno {

// The actions a task-list bubble's taps ask for (FeedTap::value; `index` is the task id).
namespace task_tap {
inline const QString toggle = QStringLiteral("task.toggle");     // the row: tick or untick
inline const QString taskMenu = QStringLiteral("task.menu");     // the row's menu
inline const QString listMenu = QStringLiteral("task.listMenu"); // the header's menu button
} // namespace task_tap

// A sent task list in the feed: the header with the title and the list's menu
// button, one row per task (mark, text, labels, note, assignee), the count of
// done tasks and the time. While the first fetch runs it is a small card with
// a progress circle; without a snapshot the stand-in card with the entry's text.
class TaskListBubble final : public SpecialLayout {
public:
    enum class Mark { box, ticked, busy };
    struct Line {
        QString text;
        QFont font;
        QColor color;
        QPointF baseline;
    };
    struct Row {
        qint64 taskId = 0;
        QRectF rect;     // the whole row: where taps land
        QRectF markRect; // 24 × 24
        Mark mark = Mark::box;
        QColor markColor;
        bool togglable = false;
        bool hasMenu = false;
        std::vector<Line> lines; // the text, the labels, the note, the assignee
    };

    qint64 seq = 0;
    bool loading = false;
    bool closed = false;
    bool listBusy = false;
    QRectF box;
    QColor color;
    std::optional<special::AuthorLine> author;
    QRectF iconRect;
    Line title;
    std::optional<Line> finished;
    QRectF menuRect;
    std::vector<Row> rows;
    Line footer;
    special::ReactionChips chips;
    QString time;
    QRectF timeRect;

    void paint(QPainter& p, const kit::Theme& theme) const override;
    std::optional<FeedTap> tapAt(QPointF point) const override;
    std::optional<FeedTap> secondaryTapAt(QPointF point) const override;
    QString toolTipAt(QPointF point) const override;
};

// The item of a sent task list, from the context's task-list state.
SpecialItem layoutTaskListBubble(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
