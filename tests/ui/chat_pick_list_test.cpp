// The pick list: a virtualised list whose widget count does not grow with its
// rows, and the click and keys that ask for a row's tick to flip.
#include "ui/chat_pick_list.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Ids start at 1 while rows start at 0, so the chat with id n sits in row n - 1.
std::vector<ChatPickItem> items(int count) {
    std::vector<ChatPickItem> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({i, QStringLiteral("Chat %1").arg(i), std::nullopt});
    return out;
}

} // namespace

TEST(ChatPickList, TenThousandRowsCostNoMoreWidgetsThanTen) {
    ChatPickModel model;
    ChatPickList list(&model, true);
    list.resize(400, 600);
    model.setItems(items(10));
    list.show();
    QCoreApplication::processEvents();
    // Counted after the list is shown and its events have run, so widgets made on first display
    // are already in the baseline.
    const qsizetype few = list.findChildren<QWidget*>().size();
    model.setItems(items(10000));
    model.setTicked({1, 9999});
    QCoreApplication::processEvents();
    EXPECT_EQ(list.findChildren<QWidget*>().size(), few);
    EXPECT_EQ(list.contentHeight(), 10000 * ChatPickDelegate::kRowHeight);
    // Row 9998 holds chat 9999, which is ticked; the row before it holds chat 9998, which is not.
    EXPECT_EQ(model.index(9998).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(9997).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST(ChatPickList, AClickSpaceAndEnterAskForTheRowsTickAndEscapeGoesOn) {
    ChatPickModel model;
    model.setItems(items(3));
    ChatPickList list(&model, false);
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy asked(&list, &ChatPickList::toggleRequested);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.chatRect(2).center());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.takeFirst().at(0).toLongLong(), 2);
    EXPECT_TRUE(list.chatRect(7).isEmpty()) << "an unlisted chat has no row";

    list.setFocus();
    list.setCurrentIndex(model.index(0));
    QTest::keyClick(&list, Qt::Key_Down);
    // Two steps down from row 0 lead to row 2, which is chat 3.
    QTest::keyClick(&list, Qt::Key_Down);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&list, key);
        // takeFirst() empties the spy after each key, so exactly one request per key is checked.
        // The list only asks; nothing here flips the tick.
        ASSERT_EQ(asked.size(), 1) << key;
        EXPECT_EQ(asked.takeFirst().at(0).toLongLong(), 3) << key;
    }
    // Sent by hand because the accepted flag is read afterwards, which keyClick() would not give
    // back.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &escape);
    EXPECT_FALSE(escape.isAccepted()) << "the sheet or page around closes on Escape";
    EXPECT_TRUE(asked.isEmpty());
}
