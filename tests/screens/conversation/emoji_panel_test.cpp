// The emoji panel of the composer against the loopback service: where it docks,
// what it lists, and how picked emoji enter the text and go out with a message.
#include "emoji_panel_fixture.h"

#include "screens/conversation/emoji_dock_panel.h"
#include "domain/builtin_emoji.h"
#include "kit/buttons.h"
#include "l10n/l10n.h"
#include "store/emoji_recents.h"
#include "ui/emoji_cells.h"

#include "support/scoped_locale.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace composertest {
namespace {

using testsupport::Reply;
using zuno::BasicEmojiCell;
using zuno::CustomEmojiCell;
using zuno::EmojiDockPanel;
using zuno::EmojiSectionLabel;
using zuno::EmojiThumb;

// U+FFFC takes one UTF-16 code unit, so each custom emoji fills exactly one position in the text.
// The offsets and the length of 1 checked below count on that.
const QChar kPlaceholder(0xFFFC);

class EmojiPanelTest : public EmojiPanelFixture {
protected:
    // Null while the panel is closed. The helpers below use the result unchecked, so call them
    // only with the panel open.
    EmojiDockPanel* panel() const { return area->emojiPanel(); }
    // The section titles of the open panel, top to bottom.
    QStringList sectionTitles() const {
        // Pairs sort by y first, so the result does not depend on the order in which the labels
        // were created; two labels at the same height fall back to the order of their text.
        QList<std::pair<int, QString>> found;
        // mapTo() brings labels with different parents into the panel's own coordinates, where
        // their heights can be compared. isVisibleTo() leaves out hidden labels without asking
        // whether the window itself is on screen.
        for (auto* label : panel()->findChildren<EmojiSectionLabel*>())
            if (label->isVisibleTo(panel()))
                found.push_back({label->mapTo(panel(), QPoint()).y(), label->text()});
        std::sort(found.begin(), found.end());
        QStringList titles;
        for (const auto& [y, text] : found)
            titles << text;
        return titles;
    }
    // Compares the whole string, so the variation selector in a literal such as ❤️ counts. Gives
    // the first match in the widget tree, and null when no cell holds the emoji.
    BasicEmojiCell* cellOf(const QString& emoji) const {
        for (auto* cell : panel()->findChildren<BasicEmojiCell*>())
            if (cell->emoji() == emoji)
                return cell;
        return nullptr;
    }
    // A missing label and an empty one both give an empty string, so a check for QString() means
    // that no status is shown, not that the label exists.
    QString customStatus() const {
        auto* line = panel()->findChild<QLabel*>(QStringLiteral("emojiCustomStatus"));
        return line ? line->text() : QString();
    }
    // textCursor() returns a copy, so the move takes effect only once the cursor is set back.
    // Positions count UTF-16 code units, and setPosition() also drops any selection.
    void placeCaret(int at) {
        QTextCursor c = input()->textCursor();
        c.setPosition(at);
        input()->setTextCursor(c);
    }
};

TEST_F(EmojiPanelTest, TheButtonDocksThePanelRightAboveTheRowAndTakesTheCaret) {
    openWithMedia();
    auto* button = child<kit::IconButton>("composerEmoji");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), zuno::L::emojiTitle());
    EXPECT_EQ(area->leadingSlot()->indexOf(button), 0) << "the first of the leading buttons";
    // The input has to hold the focus beforehand; otherwise the later check that it lost the focus
    // would prove nothing.
    ASSERT_TRUE(input()->hasFocus());
    // Tab meets the row's controls in the order they stand.
    QStringList tabOrder;
    // The focus chain is a ring through the window's widgets, so the walk ends when it comes back
    // to the area. Widgets outside the area, hidden ones and those Tab skips are filtered out.
    for (QWidget* w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain())
        if (area->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(area))
            tabOrder << w->objectName();
    // indexOf() gives -1 for a name that is not there, and -1 would pass the "less than" check
    // that follows, so presence is asserted first.
    ASSERT_GE(tabOrder.indexOf("composerEmoji"), 0) << tabOrder.join(' ').toStdString();
    EXPECT_LT(tabOrder.indexOf("composerEmoji"), tabOrder.indexOf("composerAttach")) << tabOrder.join(' ').toStdString();
    EXPECT_LT(tabOrder.indexOf("composerAttach"), tabOrder.indexOf(input()->objectName()))
        << tabOrder.join(' ').toStdString();

    QTest::mouseClick(button, Qt::LeftButton);
    processQueuedEvents();
    ASSERT_TRUE(area->emojiPanelOpen());
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->isVisibleTo(window.get()));
    // The cast is unchecked: the area's top-level layout has to remain a QVBoxLayout for the index
    // comparison below.
    auto* column = static_cast<QVBoxLayout*>(area->layout());
    EXPECT_EQ(column->indexOf(panel()) + 1, column->indexOf(child("composerRow")));
    // QRect::bottom() is the last pixel row inside the rectangle: a panel at y 0 with height 240
    // has its bottom at 239, and a row right below it starts at 240.
    EXPECT_LT(panel()->geometry().bottom(), child("composerRow")->geometry().top() + 1);
    EXPECT_FALSE(input()->hasFocus()) << "the input gives up the caret while the panel is open";

    QTest::mouseClick(button, Qt::LeftButton);
    processQueuedEvents();
    EXPECT_FALSE(area->emojiPanelOpen());
    // A closed panel is gone, not merely hidden, so a cell or label found earlier must not be used
    // after a close.
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(input()->hasFocus()) << "closing by the button gives the caret back";

    // The panel's own close button closes it as well; closing twice does nothing more.
    area->toggleEmojiPanel();
    QTest::mouseClick(panel()->findChild<QWidget*>(QStringLiteral("emojiPanelClose")), Qt::LeftButton);
    processQueuedEvents();
    EXPECT_FALSE(area->emojiPanelOpen());
    area->closeEmojiPanel();
    EXPECT_FALSE(area->emojiPanelOpen());
}

TEST_F(EmojiPanelTest, TheHeightFollowsTheWindowWithinItsBounds) {
    struct Case {
        int screen, panel;
    };
    // The cases fit two fifths of the height, held between 240 and 380: 720 gives 288, 600 gives
    // exactly 240, 500 would give 200 and is raised to 240, 1200 would give 480 and is cut to 380.
    for (const Case c : {Case{500, 240}, Case{600, 240}, Case{720, 288}, Case{1200, 380}, Case{100, 240}})
        EXPECT_EQ(EmojiDockPanel::heightFor(c.screen), c.panel) << c.screen;

    openWithMedia(0, 800, 600);
    area->toggleEmojiPanel();
    processQueuedEvents();
    EXPECT_EQ(panel()->height(), 240);
    // The panel is already open here, so it has to work out its height again on a resize, not only
    // when it is created.
    window->resize(1280, 1200);
    processQueuedEvents();
    EXPECT_EQ(panel()->height(), 380);
}

TEST_F(EmojiPanelTest, ListsRecentsThenTheBuiltInGroupsThenTheSetsInOrder) {
    testsupport::ScopedLocale english{QStringLiteral("en")};
    // Leftover items would add a section in front and extra cells among the recents, so the
    // expected titles and the two-item list below would both be wrong.
    if (!zuno::EmojiRecents::I().items().isEmpty())
        GTEST_SKIP() << "the recent list is the process's; run this test alone";
    const QStringList mine = ownSet(QStringLiteral("Bob's faces"), 3);
    openWithMedia();
    area->toggleEmojiPanel();
    // Read before the event loop runs again, so the opening itself has to set the loading text.
    EXPECT_EQ(customStatus(), zuno::L::loadingTheInstalledSets());
    ASSERT_TRUE(waitUntil([&] { return panel()->setsLoaded(); }));
    // Titles are sorted by their y, so the sections that came with the sets must be laid out
    // before they are read.
    processQueuedEvents();

    QStringList expected;
    for (const auto& group : zuno::builtinEmojiGroups())
        expected << group.title;
    // My sets first, then the installed ones (the service's default set).
    expected << QStringLiteral("Bob's faces") << QStringLiteral("Zuno");
    EXPECT_EQ(sectionTitles(), expected) << "with no recents the first section is the first built-in group";
    EXPECT_EQ(customStatus(), QString());
    // Counts the cells while there are no recents. The expected titles follow the built-in list by
    // themselves, but this number has to be changed along with it.
    EXPECT_EQ(panel()->findChildren<BasicEmojiCell*>().size(), 207);
    EXPECT_NE(panel()->findChild<QWidget*>(QStringLiteral("emojiInstallSets")), nullptr)
        << "the panel offers the emoji sets page";

    // Picking a text emoji records it; the next opening shows it first.
    QTest::mouseClick(cellOf(QStringLiteral("🔥")), Qt::LeftButton);
    QTest::mouseClick(cellOf(QStringLiteral("❤️")), Qt::LeftButton);
    EXPECT_TRUE(area->emojiPanelOpen()) << "the panel stays open after a pick";
    // Closing drops the panel and toggling builds a new one, which loads its sets afresh; that is
    // why setsLoaded() is awaited a second time further down.
    area->closeEmojiPanel();
    area->toggleEmojiPanel();
    processQueuedEvents();
    ASSERT_GE(sectionTitles().size(), 2);
    EXPECT_EQ(sectionTitles().first(), zuno::L::frequentlyUsed());
    // Searching only inside the recents container keeps the cells of the built-in groups out. The
    // newest pick comes first: 🔥 then ❤️ were clicked, so ❤️ leads.
    auto* recents = panel()->findChild<QWidget*>(QStringLiteral("emojiRecents"));
    QStringList shown;
    for (auto* cell : recents->findChildren<BasicEmojiCell*>())
        shown << cell->emoji();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("❤️"), QStringLiteral("🔥")}));
    EXPECT_EQ(zuno::EmojiRecents::I().items().mid(0, 2), shown);

    // My set's pictures download; the default set's emoji stand in as ordinary ones.
    ASSERT_TRUE(waitUntil([&] { return panel()->setsLoaded(); }));
    QStringList thumbIds;
    bool allShown = true;
    QString firstStandIn;
    for (auto* cell : panel()->findChildren<CustomEmojiCell*>()) {
        thumbIds << cell->thumb()->fileId();
        if (!cell->thumb()->standIn().isEmpty() && firstStandIn.isEmpty())
            firstStandIn = cell->thumb()->standIn();
    }
    // Own sets stand before the installed ones, so the first three cells are the three pictures of
    // "Bob's faces", in upload order.
    EXPECT_EQ(thumbIds.mid(0, 3), mine);
    // The flag starts from true on each poll; without that reset one unfinished picture would keep
    // it false for good. An empty panel would pass too, but the three ids checked above rule that
    // out.
    EXPECT_TRUE(waitUntil([&] {
        allShown = true;
        for (auto* cell : panel()->findChildren<CustomEmojiCell*>())
            allShown = allShown && cell->thumb()->state() == EmojiThumb::State::shown;
        return allShown;
    })) << "every picture shows";
    EXPECT_FALSE(firstStandIn.isEmpty());
}

TEST_F(EmojiPanelTest, ASetListThatFailsShowsNoSets) {
    testsupport::ScopedLocale english{QStringLiteral("en")};
    openWithMedia();
    // The fault has to be in place before the panel opens, because opening is what asks for the
    // list.
    service.setFault(v1::Envelope::kListEmojiSets, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("down"))});
    area->toggleEmojiPanel();
    // setsLoaded() means the loading has ended, not that it worked: it turns true after an error
    // as well.
    ASSERT_TRUE(waitUntil([&] { return panel()->setsLoaded(); }));
    processQueuedEvents();
    EXPECT_EQ(customStatus(), zuno::L::noCustomSetsInstalled());
    EXPECT_TRUE(panel()->findChildren<CustomEmojiCell*>().isEmpty());
}

TEST_F(EmojiPanelTest, TextEmojiGoAtTheCaretOrAtTheEndAndFormattingFollows) {
    openWithMedia();
    // Entity offsets count UTF-16 code units: "world" starts at 6 and is 5 long. The emoji goes in
    // at 5 as a surrogate pair, so the offset moves to 6 + 2 = 8 and the caret to 5 + 2 = 7, while
    // the length stays 5.
    v1::Entity bold;
    bold.set_type("bold");
    bold.set_offset(6);
    bold.set_length(5);
    input()->setValue(QStringLiteral("hello world"), {bold});
    placeCaret(5);
    // Opening the panel takes the focus from the input, yet the insertion must still land at
    // position 5: the text cursor outlives the loss of focus.
    area->toggleEmojiPanel();
    area->insertTextEmoji(QStringLiteral("👋"));
    EXPECT_EQ(input()->text(), QStringLiteral("hello👋 world"));
    EXPECT_EQ(input()->caret(), 7) << "the caret right after the emoji (two code units)";
    ASSERT_EQ(input()->entities().size(), 1u);
    EXPECT_EQ(input()->entities()[0].offset(), 8u) << "the bold word keeps its letters";
    ASSERT_TRUE(drafts().state(privateChat).draft);
    EXPECT_EQ(drafts().state(privateChat).draft->text(), "hello👋 world") << "the draft holds the insertion";

    // An input that never had the caret gets it appended.
    area->closeEmojiPanel();
    window.reset();
    processQueuedEvents();
    // A new window restores the stored draft, so the one left by the first half is cleared before
    // opening again.
    drafts().change(privateChat, std::nullopt);
    open();
    input()->clearFocus();
    input()->setValue(QStringLiteral("ok"), {});
    // No panel is open at this point; inserting goes through the area and does not need one.
    area->insertTextEmoji(QStringLiteral("✅"));
    EXPECT_EQ(input()->text(), QStringLiteral("ok✅"));
}

TEST_F(EmojiPanelTest, CustomEmojiGoOutAsEntitiesPairedWithTheirPlaceholders) {
    openWithMedia();
    type(QStringLiteral("a b"));
    area->toggleEmojiPanel();
    // The text holds only placeholders; the file ids are kept beside it in the same order. Sending
    // pairs the first placeholder with the first id, the second with the second.
    area->insertCustomEmoji(QStringLiteral("f-one"));
    area->insertCustomEmoji(QStringLiteral("f-two"));
    EXPECT_EQ(input()->text(), QStringLiteral("a b") + kPlaceholder + kPlaceholder);
    EXPECT_EQ(area->emojiFileIds(), (QStringList{QStringLiteral("f-one"), QStringLiteral("f-two")}));
    const auto stored = drafts().state(privateChat).draft;
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->emoji_file_ids_size(), 2) << "the draft holds the new ids";

    runTask(area->send());
    ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == 1; }));
    const v1::Message m = serverMessages()[0];
    ASSERT_EQ(m.entities_size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.entities(i).type(), "custom_emoji");
        // "a b" fills positions 0 to 2, so the placeholders stand at 3 and 4.
        EXPECT_EQ(m.entities(i).offset(), quint32(3 + i));
        EXPECT_EQ(m.entities(i).length(), 1u);
    }
    EXPECT_EQ(m.entities(0).value(), "f-one");
    EXPECT_EQ(m.entities(1).value(), "f-two");
    // The message can reach the service before the composer is cleared, so the ids are checked
    // only once the text is empty.
    ASSERT_TRUE(waitUntil([&] { return input()->text().isEmpty(); }));
    EXPECT_TRUE(area->emojiFileIds().isEmpty()) << "the cleared draft takes the ids along";
}

TEST_F(EmojiPanelTest, EachPlaceholderKeepsItsOwnIdWhereverItIsPutOrDeleted) {
    openWithMedia();
    type(QStringLiteral("xy"));
    placeCaret(2);
    area->insertCustomEmoji(QStringLiteral("late"));
    // Position 1 lies between x and y, ahead of the placeholder already there. The new id
    // therefore has to go in front of "late" in the list; appending it would swap the two
    // pictures.
    placeCaret(1);
    area->insertCustomEmoji(QStringLiteral("early")); // before the first one in the text
    EXPECT_EQ(input()->text(), QStringLiteral("x") + kPlaceholder + QStringLiteral("y") + kPlaceholder);
    EXPECT_EQ(area->emojiFileIds(), (QStringList{QStringLiteral("early"), QStringLiteral("late")}))
        << "ids in the order of their placeholders";

    // The user deletes the first placeholder: the second keeps its picture.
    placeCaret(2);
    // The caret at 2 stands right after the first placeholder, so Backspace removes that one and
    // "late" moves from position 3 to 2. Shortening the id list at its end would leave "early" on
    // the wrong placeholder.
    key(Qt::Key_Backspace);
    EXPECT_EQ(input()->text(), QStringLiteral("xy") + kPlaceholder);
    EXPECT_EQ(area->emojiFileIds(), QStringList{QStringLiteral("late")});

    runTask(area->send());
    ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == 1; }));
    const v1::Message m = serverMessages()[0];
    ASSERT_EQ(m.entities_size(), 1);
    EXPECT_EQ(m.entities(0).offset(), 2u);
    EXPECT_EQ(m.entities(0).value(), "late");
}

TEST_F(EmojiPanelTest, ARestoredDraftBringsItsIds) {
    openWithMedia();
    area->insertCustomEmoji(QStringLiteral("kept"));
    // The draft must be stored by now: the window goes away next, and the new one has only the
    // draft to restore from.
    ASSERT_TRUE(drafts().state(privateChat).draft);
    window.reset();
    processQueuedEvents();
    open();
    EXPECT_EQ(input()->text(), QString(kPlaceholder));
    EXPECT_EQ(area->emojiFileIds(), QStringList{QStringLiteral("kept")});
    // Typing runs the text-change handling over a restored text, which must not lose an id that
    // came from the draft and not from a pick.
    type(QStringLiteral("!"));
    EXPECT_EQ(area->emojiFileIds(), QStringList{QStringLiteral("kept")}) << "typing next to it keeps the id";
}

} // namespace
} // namespace composertest
