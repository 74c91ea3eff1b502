/*
 * Checks the building blocks of settings pages: rows with dividers, the centred list, the single
 * item and the icon tiles. The tests build real widgets and read back their geometry, children and
 * colours. Those that depend on layout or clicks show a window first. Expected colours are read
 * from the current theme, so the tile test holds for whichever theme is applied.
 */
#include "ui/settings_kit.h"

#include "kit/icons.h"
#include "kit/toggles.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;

TEST(SettingsRows, DividersOnlyBetweenRows) {
    EXPECT_TRUE(settingsRows({}).isEmpty());

    // The rows live on the stack, so they must not end up with an owner that deletes them.
    QWidget a, b, c;
    const auto one = settingsRows({&a});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], &a);

    // Three rows give 2 * 3 - 1 = 5 widgets: rows at the even indexes, dividers at 1 and 3.
    const auto three = settingsRows({&a, &b, &c});
    ASSERT_EQ(three.size(), 5);
    EXPECT_EQ(three[0], &a);
    EXPECT_EQ(three[2], &b);
    EXPECT_EQ(three[4], &c);
    for (int i : {1, 3}) {
        auto* divider = qobject_cast<SettingsRowDivider*>(three[i]);
        ASSERT_NE(divider, nullptr);
        EXPECT_EQ(divider->indent(), 16);
        // The dividers come back as heap objects, and this test has no parent widget to free them.
        delete divider;
    }
}

TEST(SettingsListView, ContentIsNeverWiderThan720) {
    // (1000 - 720) / 2 = 140 on each side. At 700 the same sum would give -10, so it is held at
    // zero.
    EXPECT_EQ(SettingsListView::sideSpace(1000), 140);
    EXPECT_EQ(SettingsListView::sideSpace(720), 0);
    EXPECT_EQ(SettingsListView::sideSpace(700), 0);

    SettingsListView list({new QLabel(QStringLiteral("row"))}, QMargins(4, 8, 6, 24));
    list.resize(1000, 500);
    list.show();
    QApplication::processEvents();
    // The expected margins start from the viewport, not the list, as a frame or scroll bar can
    // make it narrower. With a viewport of 1000 the sides become 4 + 140 and 6 + 140, while top
    // and bottom stay as given.
    const int w = list.viewport()->width();
    const int s = std::max(0, (w - 720) / 2);
    EXPECT_EQ(list.effectivePadding(), QMargins(4 + s, 8, 6 + s, 24));
    list.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(list.effectivePadding(), QMargins(4, 8, 6, 24));
}

TEST(SettingsItem, CompactFrom640) {
    // Compact starts at 640 and applies to wider rows, not narrower ones: a one-line item is 48
    // high there and 56 below.
    EXPECT_TRUE(SettingsItem::isCompactWidth(640));
    EXPECT_FALSE(SettingsItem::isCompactWidth(639.9));
    SettingsItem item(QStringLiteral("palette"), QStringLiteral("Appearance"));
    EXPECT_EQ(item.heightForWidth(640), 48);
    EXPECT_EQ(item.heightForWidth(639), 56);
}

TEST(SettingsItem, ChevronUnlessATrailingViewIsGiven) {
    SettingsItem plain(QStringLiteral("palette"), QStringLiteral("Appearance"));
    EXPECT_NE(plain.findChild<kit::IconView*>(QStringLiteral("settingsItemChevron")), nullptr);

    auto* sw = new kit::Switch;
    SettingsItem withSwitch(QStringLiteral("bolt"), QStringLiteral("Animations"), {.trailing = sw});
    EXPECT_EQ(withSwitch.findChild<kit::IconView*>(QStringLiteral("settingsItemChevron")), nullptr);
    EXPECT_EQ(withSwitch.trailing(), sw);
}

TEST(SettingsItem, TapRunsTheActionOnlyWhenThereIsOne) {
    int taps = 0;
    QWidget window;
    // Both items belong to the window. taps is declared before it and so outlives the action that
    // refers to it.
    auto* item = new SettingsItem(QStringLiteral("palette"), QStringLiteral("Appearance"),
                                  {.subtitle = QStringLiteral("Dark"), .onTap = [&] { ++taps; }}, &window);
    auto* still = new SettingsItem(QStringLiteral("info"), QStringLiteral("Version"), &window);
    // The items do not overlap, so a click at the centre of one, where mouseClick() aims by
    // default, cannot reach the other.
    item->setGeometry(0, 0, 400, 72);
    still->setGeometry(0, 80, 400, 56);
    window.resize(400, 140);
    window.show();
    QTest::mouseClick(item, Qt::LeftButton);
    QTest::mouseClick(still, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // An item without an action also stays out of the keyboard's tab order.
    EXPECT_EQ(still->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(item->heightForWidth(400), 72); // two lines
}

TEST(IconTile, DefaultColoursFollowTheTheme) {
    IconTile tile(QStringLiteral("star"), 44);
    QColor bg = kit::theme().color(kit::ColorRole::primaryContainer);
    // The default tile background is the container colour at 60% opacity, while the SettingsIcon
    // below expects a surface colour with its alpha untouched.
    bg.setAlphaF(0.6f);
    EXPECT_EQ(tile.backgroundColor(), bg);
    EXPECT_EQ(tile.iconColor(), kit::theme().color(kit::ColorRole::primary));
    EXPECT_EQ(tile.size(), QSize(44, 44));

    SettingsIcon icon(QStringLiteral("star"));
    EXPECT_EQ(icon.size(), QSize(40, 40));
    EXPECT_EQ(icon.iconColor(), kit::theme().color(kit::ColorRole::onSurfaceVariant));
    EXPECT_EQ(icon.backgroundColor(), kit::theme().color(kit::ColorRole::surfaceContainerHighest));

    // The icon colour comes before the background colour; swapping the two would still compile.
    IconTile custom(QStringLiteral("star"), 36, QColor(Qt::red), QColor(Qt::blue));
    EXPECT_EQ(custom.iconColor(), QColor(Qt::red));
    EXPECT_EQ(custom.backgroundColor(), QColor(Qt::blue));
}
