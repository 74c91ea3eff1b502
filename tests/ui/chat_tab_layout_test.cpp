// The chat tab strip over a real tabs store: what it shows, what it selects and
// builds, how it measures and scrolls, by mouse and keyboard. ZUNO_RENDER_DIR=…
// also renders it on each edge, in both brightnesses and both languages.
#include "ui/chat_tab_layout.h"

#include "kit/theme.h"
#include "store/chat_tabs.h"
#include "ui/list_kit.h"

#include "support/print_to.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zuno {
namespace {

using testsupport::runTask;

ChatTabItem tab(const QString& id, const QString& name, const QString& icon = QStringLiteral("folder")) {
    return ChatTabItem{id, name, icon, {}};
}

// Tabs as the server sent them, longer names too (another client's editor may allow them).
void seedCache(core::Preferences& prefs, const QString& key, const QList<ChatTabItem>& items) {
    // The snapshot is binary, so it goes into the JSON as base64. The empty pending list means
    // that the store finds no unsent changes.
    v1::ChatTabsResult snapshot;
    snapshot.set_version(1);
    for (const auto& item : items)
        *snapshot.add_tabs() = item.toWire();
    const QJsonObject cache{
        {"snapshot", QString::fromLatin1(QByteArray::fromStdString(snapshot.SerializeAsString()).toBase64())},
        {"pending", QJsonArray()}};
    prefs.setString(key, QString::fromUtf8(QJsonDocument(cache).toJson()));
}

// Owns a store, a window with the layout and a record of what the layout built. Tabs go in through
// seed() or add(), make() shows the strip, and settle() lets a change in the store reach the
// widgets before they are looked at.
class ChatTabLayoutTest : public ::testing::Test {
protected:
    ChatTabLayoutTest() : store(std::make_unique<ChatTabs>(QStringLiteral("ui"), [] { return nullptr; })) {
        // Runs after the members are set up, so the saved theme is the one from before this
        // change.
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    }
    // The new tabs are read by building a new store on the written cache. Call it before make():
    // the layout keeps a plain pointer to the store, which this replaces.
    void seed(const QList<ChatTabItem>& items) {
        seedCache(prefs.prefs(), store->cacheKey(), items);
        store = std::make_unique<ChatTabs>(QStringLiteral("ui"), [] { return nullptr; });
    }
    // The cast is not checked, so the content has to be the label made by the builder in make().
    QString contentText() const { return qobject_cast<QLabel*>(layout->content())->text(); }
    ~ChatTabLayoutTest() override { kit::applyTheme(before); }

    // The layout in a window; every build is recorded.
    ChatTabLayout& make(QSize size = {800, 600}) {
        // A second call destroys the earlier window together with its layout, so pointers to chips
        // from before are dead. The builds and the configure count carry on and are not reset.
        window = std::make_unique<QWidget>();
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        layout = new ChatTabLayout(
            store.get(), [this] { ++configured; },
            [this](const std::optional<ChatTabItem>& item) -> QWidget* {
                // An empty item stands for the "All" view, so a test reads the order of selections
                // from this list.
                builds.push_back(item);
                auto* label = new QLabel(item ? item->name : QStringLiteral("everything"));
                label->setObjectName(QStringLiteral("content"));
                label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored); // any window size will do
                return label;
            });
        v->addWidget(layout);
        window->resize(size);
        window->show();
        QApplication::processEvents();
        return *layout;
    }
    // The empty second argument marks a new tab; a test that changes a tab passes the stored one
    // there.
    void add(const ChatTabItem& item) { runTask(store->saveTab(item, std::nullopt)); }
    // Looks the chip up by id at each call, since a rebuild of the strip may replace the buttons.
    // Null if there is no such tab.
    QAbstractButton* chip(const QString& id) {
        return layout->findChild<QAbstractButton*>(QStringLiteral("chat-tab-") + id);
    }
    // The chips in strip order, as the user sees them now.
    QStringList chips() {
        QStringList out;
        std::vector<std::pair<int, QString>> placed;
        // findChildren() follows the order of children and not of the screen, so hidden buttons
        // are dropped and the rest sorted by position: y in a column, x in a row.
        for (auto* b : layout->list()->widget()->findChildren<QAbstractButton*>())
            if (b->isVisible())
                placed.emplace_back(layout->vertical() ? b->y() : b->x(), b->objectName());
        std::sort(placed.begin(), placed.end());
        for (const auto& [at, name] : placed)
            out << name;
        return out;
    }
    // The first pass runs the queued rebuild. Deferred deletes are then sent explicitly, because
    // processEvents() alone may leave them waiting, and the last pass handles what the removal
    // caused.
    void settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // Members are destroyed from the bottom up: the window with its layout goes before the store
    // it points to, and the store before these preferences.
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    testsupport::ScopedLocale english{QStringLiteral("en")};
    kit::Theme before = kit::theme();
    std::unique_ptr<ChatTabs> store;
    std::unique_ptr<QWidget> window;
    ChatTabLayout* layout = nullptr;
    std::vector<std::optional<ChatTabItem>> builds;
    int configured = 0;
};

TEST(ChatTabIcon, EveryKeyHasItsOwnIconAndAnyOtherIsTheFolder) {
    const auto& icons = chatTabIcons();
    const QStringList keys = {"folder", "work", "people", "home", "star", "school",
                              "travel", "music", "games", "sport", "book", "chat"};
    // The sizes must match, so an icon added to the table without a key here fails at once.
    ASSERT_EQ(icons.size(), size_t(keys.size()));
    QSet<QString> seen;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(icons[size_t(i)].first, keys[i]);
        EXPECT_EQ(chatTabIcon(keys[i]), icons[size_t(i)].second);
        seen.insert(icons[size_t(i)].second);
    }
    EXPECT_EQ(seen.size(), keys.size());
    // Keys are matched exactly, so "Folder" with a capital is as unknown as "rocket" or an empty
    // key, and all get the folder's icon.
    for (const QString& other : {QStringLiteral("rocket"), QString(), QStringLiteral("Folder")})
        EXPECT_EQ(chatTabIcon(other), chatTabIcon(QStringLiteral("folder"))) << other.toStdString();
}

TEST(ChatTabLabel, LongNamesAreCutByUserPerceivedCharacters) {
    const QString flag = QStringLiteral("🇺🇦");        // two code points, one character
    const QString family = QStringLiteral("👨‍👩‍👧"); // five code points
    struct Row {
        QString name;
        QString shown;
    };
    // Up to eight characters are shown whole; a longer name keeps seven and gets an ellipsis, so
    // "Ninechars" becomes "Ninecha…". Eight families are 40 code points and still uncut, while the
    // flag with eight letters makes nine characters and is cut.
    const std::vector<Row> rows = {
        {QStringLiteral("Eightchr"), QStringLiteral("Eightchr")},
        {QStringLiteral("Ninechars"), QStringLiteral("Ninecha…")},
        {QStringLiteral("Путешествия"), QStringLiteral("Путешес…")},
        {family.repeated(8), family.repeated(8)},
        {family.repeated(9), family.repeated(7) + QStringLiteral("…")},
        {flag + QStringLiteral("abcdefgh"), flag + QStringLiteral("abcdef…")},
        {QString(), QString()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChatTabLayout::stripLabel(row.name), row.shown) << row.name.toStdString();
}

TEST_F(ChatTabLayoutTest, WithoutTabsOnlyAllAndThePlusButtonShow) {
    make();
    EXPECT_EQ(chips(), QStringList{"chat-tab-all"});
    ASSERT_NE(chip("all"), nullptr);
    EXPECT_TRUE(chip("all")->isChecked());
    EXPECT_EQ(chip("all")->accessibleName(), "All");
    // Showing the layout builds the content once, for "All", without a click.
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0], std::nullopt);
    EXPECT_EQ(layout->selectedId(), std::nullopt);

    auto* plus = layout->findChild<QAbstractButton*>(QStringLiteral("chat-tab-settings"));
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->toolTip(), "Configure tabs");
    EXPECT_GE(plus->width(), 46);
    EXPECT_GE(plus->height(), 46);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(configured, 1);
    plus->setFocus(Qt::TabFocusReason);
    // The button has to work from the keyboard too, so the count goes from 1 to 2.
    QTest::keyClick(plus, Qt::Key_Return);
    EXPECT_EQ(configured, 2);
    runTask(store->sync());
    EXPECT_FALSE(store->pending()) << "the strip never changes the store";
}

TEST_F(ChatTabLayoutTest, SelectingBuildsTheContentAndADeletedSelectionFallsBackToAll) {
    add(tab("w", "Work", "work"));
    add(tab("f", "Family", "people"));
    make();
    EXPECT_EQ(chips(), (QStringList{"chat-tab-all", "chat-tab-w", "chat-tab-f"}));

    QTest::mouseClick(chip("f"), Qt::LeftButton);
    EXPECT_EQ(layout->selectedId(), QStringLiteral("f"));
    EXPECT_TRUE(chip("f")->isChecked());
    EXPECT_FALSE(chip("all")->isChecked());
    // One build for "All" when the layout was made and one for the click.
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds.back()->id, "f");
    EXPECT_EQ(contentText(), "Family");

    // A change to another tab rebuilds the strip, not the content.
    runTask(store->saveTab(tab("w", "Job", "work"), store->find("w")));
    settle();
    // Rebuilding the content for any change would throw away the state of the view the user is
    // looking at.
    EXPECT_EQ(builds.size(), 2u);
    // A change to the selected one rebuilds the content with it.
    runTask(store->saveTab(tab("f", "Kin", "people"), store->find("f")));
    settle();
    ASSERT_EQ(builds.size(), 3u);
    EXPECT_EQ(builds.back()->name, "Kin");
    EXPECT_TRUE(chip("f")->isChecked()) << "the selection survives the rebuild";

    // Removing the selected tab must leave a valid selection, so the layout goes back to "All" and
    // builds that content as the fourth one.
    runTask(store->remove(QStringLiteral("f"))); // here or on another device: the same notification
    settle();
    EXPECT_EQ(layout->selectedId(), std::nullopt);
    EXPECT_TRUE(chip("all")->isChecked());
    ASSERT_EQ(builds.size(), 4u);
    EXPECT_EQ(builds.back(), std::nullopt);
    EXPECT_EQ(chips(), (QStringList{"chat-tab-all", "chat-tab-w"}));
    // The old content must be gone and not just covered. settle() has delivered the deferred
    // deletes, so a single label is left.
    EXPECT_EQ(layout->findChildren<QLabel*>(QStringLiteral("content")).size(), 1);
}

TEST_F(ChatTabLayoutTest, NamesAreShownShortAsPlainTextAndAnnouncedWhole) {
    const QString markup = QStringLiteral("<b>x</b><img src=x>");
    seed({tab("m", markup), tab("n", "Ninechars"), tab("e", "Eightchr")});
    make();
    // The tooltip is read as markup by Qt: what it shows must be the name's own characters.
    auto shownTip = [&](const char* id) {
        // Passes the tooltip through Qt's rich text reader. An escaped name comes back as its own
        // characters, while a raw one would lose its tags here.
        QTextDocument tip;
        tip.setHtml(chip(id)->toolTip());
        return tip.toPlainText();
    };
    EXPECT_EQ(chip("m")->accessibleName(), markup);
    EXPECT_EQ(shownTip("m"), markup);
    EXPECT_EQ(chip("n")->accessibleName(), "Ninechars");
    EXPECT_EQ(shownTip("n"), "Ninechars");
    EXPECT_EQ(chip("e")->toolTip(), QString()) << "a name shown whole needs no tooltip";
}

TEST_F(ChatTabLayoutTest, MovingToTheLeftEdgeMeasuresAgainWithLargerIconsAndSmallerText) {
    add(tab("w", "Work"));
    make();
    // Later checks compare with this count and not with a fixed number, so the measuring done
    // while the window was first shown does not matter.
    const int measuredTop = layout->measureCount();
    const int topPx = layout->labelFont().pixelSize();
    EXPECT_FALSE(layout->vertical());
    EXPECT_EQ(layout->iconSize(), 19);
    EXPECT_EQ(layout->list()->objectName(), "chat-tab-strip-false");
    EXPECT_EQ(layout->strip()->y(), 0);
    EXPECT_GE(layout->strip()->height(), 46 + 10);

    // A rebuild that changes nothing measured keeps the cache.
    runTask(store->setPlacement(ChatTabPlacement::top));
    settle();
    // Measuring labels is the work being saved: the same names in the same font must be answered
    // from the cache.
    EXPECT_EQ(layout->measureCount(), measuredTop);

    runTask(store->setPlacement(ChatTabPlacement::left));
    settle();
    EXPECT_TRUE(layout->vertical());
    // The left edge uses another font size, so the old measurement no longer fits and exactly one
    // new one is made.
    EXPECT_EQ(layout->measureCount(), measuredTop + 1);
    EXPECT_EQ(layout->iconSize(), 24);
    EXPECT_EQ(layout->labelFont().pixelSize(), qRound(topPx * 0.75));
    // The suffix of the name is the vertical flag, so a row and a column are told apart by name.
    EXPECT_EQ(layout->list()->objectName(), "chat-tab-strip-true");
    EXPECT_EQ(chips(), (QStringList{"chat-tab-all", "chat-tab-w"}));
    EXPECT_EQ(layout->strip()->x(), 0);
    EXPECT_EQ(layout->strip()->height(), layout->height());
    auto* content = layout->content();
    EXPECT_GE(content->x(), layout->strip()->width());

    // A rename is a new list: measured again.
    runTask(store->saveTab(tab("w", "Job"), store->find("w")));
    settle();
    // One more for the move to the left and one for the rename.
    EXPECT_EQ(layout->measureCount(), measuredTop + 2);

    // Right and bottom put the strip after the content.
    runTask(store->setPlacement(ChatTabPlacement::right));
    settle();
    // QRect::right() is x + width - 1, so a strip touching the edge ends at width - 1.
    EXPECT_EQ(layout->strip()->geometry().right(), layout->width() - 1);
    runTask(store->setPlacement(ChatTabPlacement::bottom));
    settle();
    EXPECT_EQ(layout->strip()->geometry().bottom(), layout->height() - 1);
    EXPECT_FALSE(layout->vertical());
}

TEST_F(ChatTabLayoutTest, AVerticalStripIsBoundByTheAvailableWidth) {
    seed({tab("w", QStringLiteral("Ш").repeated(20))});
    // Set after seed(), which replaces the store: the placement has to go to the store that the
    // layout will use.
    runTask(store->setPlacement(ChatTabPlacement::left));
    for (int width : {1200, 200, 120}) {
        SCOPED_TRACE(width);
        make({width, 500});
        ASSERT_EQ(layout->width(), width);
        const int measured = int(std::ceil(layout->measuredLabels().width()));
        // The limit for a chip is 46 percent of the width less 12, but at least 48. At 1200 it is
        // 540 and at 200 it is 80; at 120 the formula gives 43, so 48 is used.
        const int bound = std::max(int(std::floor(0.46 * width - 12)), 48);
        // The widest label plus 8 is first raised to 48 and then cut to the limit. The limit is
        // itself at least 48, so the cut cannot go under it.
        const int expected = std::min(std::max(measured + 8, 48), bound);
        EXPECT_GE(expected, 48) << "never narrower than 48";
        // The strip is 12 wider than its chips, the same 12 that the limit leaves out. At 1200 the
        // widest strip is therefore 540 + 12 = 552, just 46 percent; at 120 the minimum wins and
        // gives 60.
        EXPECT_EQ(layout->strip()->width(), expected + 12);
        EXPECT_LE(chip("w")->width(), expected);
        EXPECT_EQ(layout->findChild<QAbstractButton*>(QStringLiteral("chat-tab-settings"))->width(), expected);
    }
}

TEST_F(ChatTabLayoutTest, AVerticalMouseWheelScrollsARowSideways) {
    for (int i = 0; i < 12; ++i)
        add(tab(QString::number(i), QStringLiteral("Folder%1").arg(i)));
    make({500, 300});
    QScrollBar* bar = layout->list()->horizontalScrollBar();
    // Without overflow the wheel would have nothing to scroll and the checks below would say
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [&](QPoint angle) {
        QWidget* viewport = layout->list()->viewport(); // a new list after a change of orientation
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // Only the angle is set and the pixel delta is empty, as with a plain mouse wheel; 120 is
        // one notch. The return value tells whether the event was taken.
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                          QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    };
    // Turning the wheel down moves the row to the right, so the value of the horizontal bar grows.
    EXPECT_TRUE(wheel({0, -120}));
    const int scrolled = bar->value();
    EXPECT_GT(scrolled, 0);
    wheel({0, 120});
    EXPECT_LT(bar->value(), scrolled);

    // With a sideways part it is the scroll area's own business.
    bar->setValue(0);
    wheel({-30, -120});
    EXPECT_EQ(bar->value(), 0) << "not turned into a sideways scroll";

    // A column scrolls by itself: nothing is claimed there.
    runTask(store->setPlacement(ChatTabPlacement::left));
    settle();
    // Taken from the current list: the change to a column made a new one, so the earlier
    // horizontal bar must not be used any more.
    QScrollBar* down = layout->list()->verticalScrollBar();
    ASSERT_GT(down->maximum(), 0);
    const int before = down->value();
    wheel({0, -120});
    EXPECT_GT(down->value(), before);
}

TEST_F(ChatTabLayoutTest, TheKeyboardWalksTheChipsSelectsAndRevealsThem) {
    for (int i = 0; i < 10; ++i)
        add(tab(QString::number(i), QStringLiteral("Folder%1").arg(i)));
    // Too narrow for ten folders, so the last chip starts out of view and End has to scroll.
    make({420, 300});
    // A widget reports focus only while its window is active.
    QApplication::setActiveWindow(window.get());
    QScrollBar* bar = layout->list()->horizontalScrollBar();
    chip("all")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(chip("all")->hasFocus());

    QTest::keyClick(chip("all"), Qt::Key_Right);
    EXPECT_TRUE(chip("0")->hasFocus());
    QTest::keyClick(chip("0"), Qt::Key_Left);
    EXPECT_TRUE(chip("all")->hasFocus());
    QTest::keyClick(chip("all"), Qt::Key_Left);
    EXPECT_TRUE(chip("all")->hasFocus()) << "the first stays first";

    // The focused chip is revealed whole.
    QTest::keyClick(chip("all"), Qt::Key_End);
    ASSERT_TRUE(chip("9")->hasFocus());
    const QRect shown = layout->list()->viewport()->rect();
    // The chip moves with the scrolled content, so its corner is mapped to the viewport before the
    // two rectangles are compared.
    const QRect last(chip("9")->mapTo(layout->list()->viewport(), QPoint()), chip("9")->size());
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(shown.contains(last)) << "the last chip is not wholly in view";

    QTest::keyClick(chip("9"), Qt::Key_Return);
    EXPECT_EQ(layout->selectedId(), QStringLiteral("9"));
    QTest::keyClick(chip("9"), Qt::Key_Home);
    ASSERT_TRUE(chip("all")->hasFocus());
    // Going back to the first chip scrolls the row all the way to its start.
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(chip("all"), Qt::Key_Space);
    EXPECT_EQ(layout->selectedId(), std::nullopt);

    // Tab goes on from the chips in their order.
    QTest::keyClick(chip("all"), Qt::Key_Tab);
    EXPECT_TRUE(chip("0")->hasFocus());
    chip("9")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip("9"), Qt::Key_Tab);
    // The settings button follows the last chip in the tab order, so the keyboard reaches it
    // without leaving the strip.
    EXPECT_TRUE(layout->findChild<QAbstractButton*>(QStringLiteral("chat-tab-settings"))->hasFocus());

    // A focused chip keeps the focus when the store changes underneath.
    chip("3")->setFocus(Qt::TabFocusReason);
    runTask(store->saveTab(tab("x", "New"), std::nullopt));
    settle();
    // The chip is looked up again by id, so this holds even if the strip was rebuilt with new
    // buttons: the focus goes with the tab, not with the widget.
    EXPECT_TRUE(chip("3")->hasFocus());
}

// ---- renders ----

struct ChatTabRender : ::testing::TestWithParam<std::tuple<kit::Brightness, const char*, ChatTabPlacement>> {};

// Nothing is asserted in this body; its product is a picture of the strip for each combination.
TEST_P(ChatTabRender, OnEachEdgeInBothThemesAndLanguages) {
    const auto [brightness, language, placement] = GetParam();
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    testsupport::ScopedLocale locale{QString::fromLatin1(language)};
    const kit::Theme before = kit::theme();
    kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
    const bool ru = QString::fromLatin1(language) == u"ru";
    // Chosen to show the awkward cases side by side: a name too long for a chip, an emoji, a name
    // that looks like markup, and an icon key that falls back to the folder.
    const QList<ChatTabItem> items = {
        tab("w", ru ? QStringLiteral("Работа") : QStringLiteral("Work"), "work"),
        tab("f", ru ? QStringLiteral("Семья") : QStringLiteral("Family"), "home"),
        tab("t", ru ? QStringLiteral("Путешествия") : QStringLiteral("Travelling"), "travel"),
        tab("g", QStringLiteral("🎮 Games"), "games"),
        tab("x", QStringLiteral("<b>x</b>"), "rocket"),
        tab("m", ru ? QStringLiteral("Музыка") : QStringLiteral("Music"), "music"),
        tab("s", ru ? QStringLiteral("Учёба") : QStringLiteral("Study"), "school"),
    };
    // The key is written out because the cache must be filled before the store exists. It has to
    // match the one that a store named "render" reads.
    seedCache(prefs.prefs(), QStringLiteral("chatTabs.v1.render"), items);
    ChatTabs store(QStringLiteral("render"), [] { return nullptr; });
    runTask(store.setPlacement(placement));

    ChatTabLayout layout(&store, [] {}, [](const std::optional<ChatTabItem>& item) -> QWidget* {
        return new EmptyState(item ? chatTabIcon(item->icon) : QString::fromLatin1(kChatTabAllIcon),
                              item ? item->name : L::tabsAll(), QStringLiteral("…"));
    });
    layout.show();
    QApplication::processEvents();
    // Selects the tab through its chip, so the content beside the strip is built for it as well.
    layout.findChild<QAbstractButton*>(QStringLiteral("chat-tab-f"))->click();
    // The keyboard's focus on the next chip, to see its ring beside the selection.
    auto* family = layout.findChild<QAbstractButton*>(QStringLiteral("chat-tab-f"));
    family->setFocus(Qt::TabFocusReason);
    // The arrow has to follow the strip's direction, Down in a column and Right in a row; either
    // way the focus lands on the travel chip.
    QTest::keyClick(family, placement == ChatTabPlacement::left ? Qt::Key_Down : Qt::Key_Right);
    // Placement, brightness and language are all in the name, so the pictures do not overwrite one
    // another.
    const QString name = QStringLiteral("chat_tabs_%1_%2_%3")
                             .arg(chatTabPlacementName(placement),
                                  brightness == kit::Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"),
                                  QString::fromLatin1(language));
    testsupport::renderPngSizes(&layout, name);
    kit::applyTheme(before);
}

// Two themes, two languages and two edges make eight pictures, with one edge for the row and one
// for the column.
INSTANTIATE_TEST_SUITE_P(Edges, ChatTabRender,
                         ::testing::Combine(::testing::Values(kit::Brightness::light, kit::Brightness::dark),
                                            ::testing::Values("en", "ru"),
                                            ::testing::Values(ChatTabPlacement::top, ChatTabPlacement::left)));

} // namespace
} // namespace zuno
