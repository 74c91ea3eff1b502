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

// Drawn in place or copied from a row's picture, a row looks the same: within a
// step of rounding where antialiased edges were blended once or twice.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qAbs(qRed(ra[x]) - qRed(rb[x])) > 2 || qAbs(qGreen(ra[x]) - qGreen(rb[x])) > 2 ||
                qAbs(qBlue(ra[x]) - qBlue(rb[x])) > 2)
                return false;
        }
    }
    return true;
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
    // Painted again unchanged: drawn once more, into the picture it is copied from afterwards.
    EXPECT_TRUE(samePixels(paint(0, 2), first));
    EXPECT_EQ(delegate.drawnRows(), 6u);
    EXPECT_TRUE(samePixels(paint(0, 2), first)) << "copied as it was drawn";
    EXPECT_EQ(delegate.drawnRows(), 6u);

    // The same rows one place lower, as a new chat on top moves them: still copied.
    model.insertRow(0);
    model.setData(model.index(0, 0), QVariant::fromValue(row(99)), ChatListModel::ViewRole);
    paint(0, 3);
    EXPECT_EQ(delegate.drawnRows(), 7u);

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
        paint(0, 0);
        const QImage before = paint(0, 0); // kept as a picture from here on
        const quint64 drawn = delegate.drawnRows();
        ChatRowView changed = row(100);
        change.edit(changed);
        setView(0, changed);
        EXPECT_FALSE(samePixels(paint(0, 0), before)) << change.name;
        EXPECT_EQ(delegate.drawnRows(), drawn + 1) << change.name;
    }
}

TEST_F(ChatListDelegateTest, APreviewTooLongForItsLineEndsBeforeTheBadge) {
    setRows(1);
    const QImage shortPreview = paint(0, 0);
    for (const int length : {120, 5'000}) {
        ChatRowView view = row(100);
        view.preview = QStringLiteral("Eve: ") + QString(length, QChar(u'ш'));
        setView(0, view);
        const QImage longPreview = paint(0, 0);
        // The badge and the gap before it, right of the second line.
        const QRect badge(kWidth - 16 - 20 - 8, delegate.rowHeight() / 2, 20 + 8, delegate.rowHeight() / 2 - 2);
        EXPECT_TRUE(samePixels(longPreview.copy(badge), shortPreview.copy(badge))) << length;
        EXPECT_FALSE(samePixels(longPreview, shortPreview)) << length;
    }
}

TEST_F(ChatListDelegateTest, HoverFocusTheLastRowAndTheThemeDrawTheRowAgain) {
    setRows(2);
    paint(0, 0);
    const QImage plain = paint(0, 0);
    EXPECT_FALSE(samePixels(paint(0, 0, QStyle::State_Enabled | QStyle::State_MouseOver), plain)) << "hovered";
    EXPECT_TRUE(samePixels(paint(0, 0), plain)) << "no longer hovered";
    EXPECT_FALSE(samePixels(paint(0, 0, QStyle::State_Enabled | QStyle::State_Selected), plain)) << "selected";

    // The divider goes with the row that stops being the last one.
    paint(1, 1);
    const QImage lastAlone = paint(1, 1);
    append(row(102));
    EXPECT_FALSE(samePixels(paint(1, 1), lastAlone)) << "a row came under it";

    paint(0, 0);
    const quint64 drawn = delegate.drawnRows();
    const kit::Theme light = kit::theme();
    kit::applyTheme(kit::buildTheme(kit::Brightness::dark, QColor(0x6750A4)));
    const QImage dark = paint(0, 0);
    EXPECT_EQ(delegate.drawnRows(), drawn + 1);
    EXPECT_FALSE(samePixels(dark, plain));
    kit::applyTheme(light);
    EXPECT_TRUE(samePixels(paint(0, 0), plain));
}

TEST_F(ChatListDelegateTest, KeepsAtMostABoundedNumberOfRowsTheLastPaintedAmongThem) {
    const int rows = ChatListDelegate::kKeptRows * 3;
    setRows(rows);
    // Scrolled through a screenful at a time.
    for (int top = 0; top + 10 <= rows; top += 10) {
        paint(top, top + 9);
        EXPECT_LE(delegate.keptRows(), ChatListDelegate::kKeptRows);
    }
    EXPECT_EQ(delegate.drawnRows(), quint64(rows));
    paint(rows - 10, rows - 1); // the screen in view gets its pictures
    const quint64 drawn = delegate.drawnRows();
    paint(rows - 10, rows - 1);
    EXPECT_EQ(delegate.drawnRows(), drawn) << "the screen in view is still kept";
    paint(0, 9);
    EXPECT_EQ(delegate.drawnRows(), drawn + 10) << "rows long scrolled past are drawn again";
}

} // namespace
