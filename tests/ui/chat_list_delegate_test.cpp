#include "ui/chat_list_delegate.h"

#include "kit/theme.h"
#include "models/chat_list_model.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <functional>

using namespace zuno;

namespace {

constexpr int kWidth = 360;

ChatRowView row(qint64 chatId) {
    ChatRowView view;
    view.chatId = chatId;
    view.kind = ChatRowView::Kind::group;
    view.title = QStringLiteral("Group %1").arg(chatId);
    view.preview = QStringLiteral("Bob: see you at eight");
    view.unread = 3;
    view.lastTime = QDateTime::fromSecsSinceEpoch(1'767'268'800, Qt::UTC);
    view.avatarIcon = QStringLiteral("group");
    return view;
}

// Rows of views as a chat list model gives them, painted by one delegate as a list view would.
class ChatListDelegateTest : public ::testing::Test {
protected:
    QStandardItemModel model;
    ChatListDelegate delegate;

    void setRows(int count) {
        model.clear();
        for (int i = 0; i < count; ++i)
            append(row(100 + i));
    }
    void append(const ChatRowView& view) {
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(view), ChatListModel::ViewRole);
        model.appendRow(item);
    }
    void setView(int at, const ChatRowView& view) {
        model.setData(model.index(at, 0), QVariant::fromValue(view), ChatListModel::ViewRole);
    }
    // Rows `from`..`to` painted one under the other, each with `state`.
    QImage paint(int from, int to, QStyle::State state = QStyle::State_Enabled) {
        const int h = delegate.rowHeight();
        QImage canvas(kWidth, h * (to - from + 1), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        for (int r = from; r <= to; ++r) {
            QStyleOptionViewItem option;
            option.rect = QRect(0, (r - from) * h, kWidth, h);
            option.state = state;
            delegate.paint(&p, option, model.index(r, 0));
        }
        return canvas;
    }
};

TEST_F(ChatListDelegateTest, AnUnchangedRowIsCopiedAndAChangedOneDrawnAgain) {
    setRows(3);
    const QImage first = paint(0, 2);
    EXPECT_EQ(delegate.drawnRows(), 3u);
    EXPECT_EQ(paint(0, 2), first) << "copied as it was drawn";
    EXPECT_EQ(delegate.drawnRows(), 3u);

    // The same rows one place lower, as a new chat on top moves them: still copied.
    model.insertRow(0);
    model.setData(model.index(0, 0), QVariant::fromValue(row(99)), ChatListModel::ViewRole);
    paint(0, 3);
    EXPECT_EQ(delegate.drawnRows(), 4u);

    // The fresh drawing of each change against the drawing of the rows as they were.
    struct Change {
        const char* name;
        std::function<void(ChatRowView&)> edit;
    };
    const std::vector<Change> changes{
        {"one more unread", [](ChatRowView& v) { v.unread = 4; }},
        {"read", [](ChatRowView& v) { v.unread = 0; }},
        {"a new preview", [](ChatRowView& v) { v.preview = QStringLiteral("Eve: on my way"); }},
        {"muted", [](ChatRowView& v) { v.muted = true; }},
        {"renamed", [](ChatRowView& v) { v.title = QStringLiteral("Renamed"); }},
        {"someone typing", [](ChatRowView& v) { v.typing = true; }},
        {"another day", [](ChatRowView& v) { v.lastTime = v.lastTime->addDays(-400); }},
    };
    for (const Change& change : changes) {
        setRows(1);
        const QImage before = paint(0, 0);
        const quint64 drawn = delegate.drawnRows();
        ChatRowView changed = row(100);
        change.edit(changed);
        setView(0, changed);
        EXPECT_NE(paint(0, 0), before) << change.name;
        EXPECT_EQ(delegate.drawnRows(), drawn + 1) << change.name;
    }
}

TEST_F(ChatListDelegateTest, HoverFocusTheLastRowAndTheThemeDrawTheRowAgain) {
    setRows(2);
    const QImage plain = paint(0, 0);
    EXPECT_NE(paint(0, 0, QStyle::State_Enabled | QStyle::State_MouseOver), plain) << "hovered";
    EXPECT_EQ(paint(0, 0), plain) << "no longer hovered";
    EXPECT_NE(paint(0, 0, QStyle::State_Enabled | QStyle::State_Selected), plain) << "selected";

    // The divider goes with the row that stops being the last one.
    const QImage lastAlone = paint(1, 1);
    append(row(102));
    EXPECT_NE(paint(1, 1), lastAlone) << "a row came under it";

    const quint64 drawn = delegate.drawnRows();
    const kit::Theme light = kit::theme();
    kit::applyTheme(kit::buildTheme(kit::Brightness::dark, QColor(0x6750A4)));
    const QImage dark = paint(0, 0);
    EXPECT_EQ(delegate.drawnRows(), drawn + 1);
    EXPECT_NE(dark, plain);
    kit::applyTheme(light);
    EXPECT_EQ(paint(0, 0), plain);
}

TEST_F(ChatListDelegateTest, KeepsAtMostABoundedNumberOfRowsTheLastPaintedAmongThem) {
    const int rows = ChatListDelegate::kKeptRows * 3;
    setRows(rows);
    // Scrolled through a screenful at a time.
    for (int top = 0; top + 10 <= rows; top += 10) {
        paint(top, top + 9);
        EXPECT_LE(delegate.keptRows(), ChatListDelegate::kKeptRows);
    }
    const quint64 drawn = delegate.drawnRows();
    EXPECT_EQ(drawn, quint64(rows));
    paint(rows - 10, rows - 1);
    EXPECT_EQ(delegate.drawnRows(), drawn) << "the screen in view is still kept";
    paint(0, 9);
    EXPECT_EQ(delegate.drawnRows(), drawn + 10) << "rows long scrolled past are drawn again";
}

} // namespace
