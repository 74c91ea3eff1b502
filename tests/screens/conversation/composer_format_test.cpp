// The composer's formatting and mentions: the chords and the format menu apply
// entities, the link dialog adds a link, emoticons turn into emoji where they
// stand alone, and an @-token offers the chat's members.
#include "composer_fixture.h"

#include "screens/conversation/mention_list.h"
#include "kit/overlay.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace composertest {
namespace {

// Formats text in a real composer by chord, menu and dialog, picks mentions from the list, and
// compares the resulting entities as short strings. An entity becomes its type, offset and length,
// such as "bold 6+4", with a value added after an equals sign, so the composer's entities and
// those of a stored message are checked the same way. Format tests work in the fixture's private
// chat, while mention tests need a group whose members are loaded before the composer opens.
// Offsets count from the start of the text, so they shift whenever something is inserted earlier.
std::string describe(const std::vector<v1::Entity>& entities) {
    std::string out;
    for (const auto& e : entities) {
        out += (out.empty() ? "" : " ") + e.type() + " " + std::to_string(e.offset()) + "+" + std::to_string(e.length());
        if (e.has_value())
            out += "=" + e.value();
    }
    return out;
}

// Reaches the context menu by building it directly, without popping it up. The menu's entries
// depend on the selection, so each helper builds a new one and destroys it when done.
class ComposerFormatTest : public ComposerFixture {
protected:
    QStringList menuNames() {
        std::unique_ptr<QMenu> menu(input()->buildContextMenu({}));
        QStringList names;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        return names;
    }
    void trigger(const char* name) {
        std::unique_ptr<QMenu> menu(input()->buildContextMenu({}));
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        // Lets work queued by the action run, so that the caller can look for its effect, such as
        // an opened dialog, right away.
        processQueuedEvents();
    }
    // A closed dialog can remain a child of the window for a while. Skipping closed ones makes
    // null mean that none is open, which the link test uses to wait for the closing.
    kit::ModalOverlay* linkDialog() {
        for (auto* o : window->findChildren<kit::ModalOverlay*>(QStringLiteral("composerLinkDialog")))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
};

TEST_F(ComposerFormatTest, TheChordsToggleAFormatOverTheSelectionAndNeedOne) {
    open();
    type(QStringLiteral("make this bold"));
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(input()->entities().empty()) << "no selection, no format";

    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* type;
    };
    const Row rows[] = {
        {Qt::Key_B, Qt::ControlModifier, "bold"},
        {Qt::Key_I, Qt::ControlModifier, "italic"},
        {Qt::Key_U, Qt::ControlModifier, "underline"},
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, "strikethrough"},
        {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, "code"},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "spoiler"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // Units 5 to 9 of "make this bold" are the word "this", hence "5+4" in the expected
        // string.
        selectRange(5, 9);
        key(row.key, row.mods);
        EXPECT_EQ(describe(input()->entities()), std::string(row.type) + " 5+4");
        EXPECT_EQ(input()->text(), "make this bold") << "a chord never types";
        // The selection is still in place, so the second press meets a range that has the format
        // throughout and takes it off. This also leaves the next row without entities.
        key(row.key, row.mods);
        EXPECT_TRUE(input()->entities().empty()) << "the same range again removes it";
    }
    selectRange(0, 4);
    key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(drafts().state(privateChat).draft->entities_size(), 1) << "formatting is saved in the draft";
}

TEST_F(ComposerFormatTest, FormatsFollowTheTextWhenTypingAroundThem) {
    open();
    type(QStringLiteral("hello world"));
    selectRange(6, 11);
    key(Qt::Key_B, Qt::ControlModifier);
    QTextCursor c = input()->textCursor();
    c.setPosition(0);
    input()->setTextCursor(c);
    // Four characters go in before the word, so its offset moves from 6 to 10 and its length stays
    // 5.
    type(QStringLiteral("Oh, "));
    EXPECT_EQ(describe(input()->entities()), "bold 10+5") << "still over \"world\"";
    // The word now covers units 10 to 15, so position 12 lies inside it, and the two letters
    // extend it from 5 to 7.
    c.setPosition(12);
    input()->setTextCursor(c);
    type(QStringLiteral("XX"));
    EXPECT_EQ(describe(input()->entities()), "bold 10+7") << "typing inside the word keeps it bold";
}

TEST_F(ComposerFormatTest, AChordWithNothingSelectedFormatsWhatIsTypedNext) {
    open();
    // "^B" and "^I" are the chords, "<" moves the caret one to the left.
    struct Row {
        const char* script;
        const char* text;
        const char* sent;
    };
    // A chord switches the format for the text typed next, and a second press switches it off. In
    // "ab^B<c" moving the caret drops the waiting format, so "c" stays plain. In the last row
    // eight bold letters are typed, the caret goes back four and bold is switched off, so the
    // plain "x" splits the range into 0+4 and 5+4.
    const Row rows[] = {
        {"plain ^Bbold", "plain bold", "bold 6+4"},
        {"a^Bb^Bc", "abc", "bold 1+1"},
        {"^B^Iboth^I bold", "both bold", "bold 0+9 italic 0+4"},
        {"^B^Bnone", "none", ""},
        {"ab^B<c", "acb", ""},
        {"^Bboldtext<<<<^Bx", "boldxtext", "bold 0+4 bold 5+4"},
    };
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        const QString script = QString::fromUtf8(row.script);
        for (qsizetype i = 0; i < script.size(); ++i) {
            // The letter after "^" is consumed with it: B presses Ctrl+B, another letter Ctrl+I. A
            // "^" at the very end has no letter and is typed as text.
            if (script[i] == u'^' && i + 1 < script.size()) {
                key(script[++i] == u'B' ? Qt::Key_B : Qt::Key_I, Qt::ControlModifier);
            } else if (script[i] == u'<') {
                key(Qt::Key_Left);
            } else {
                type(QString(script[i]));
            }
        }
        // Sending also empties the input, so the next row starts from nothing.
        runTask(area->send());
        ++count;
        ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == count; }));
        const v1::Message sent = serverMessages().back();
        EXPECT_EQ(sent.text(), row.text);
        EXPECT_EQ(describe({sent.entities().begin(), sent.entities().end()}), row.sent);
    }
}

TEST_F(ComposerFormatTest, TheMenuLeadsWithTheFormatsOnlyWhileTextIsSelected) {
    open();
    type(QStringLiteral("some text"));
    // The menu without a selection is the baseline: with one, the seven format entries must be
    // added to it and none of its own lost.
    const QStringList plain = menuNames();
    EXPECT_FALSE(plain.contains(QStringLiteral("composerFormat-bold")));
    selectRange(0, 4);
    const QStringList names = menuNames();
    ASSERT_GE(names.size(), 7);
    EXPECT_EQ(names.mid(0, 7), (QStringList{"composerFormat-bold", "composerFormat-italic", "composerFormat-underline",
                                            "composerFormat-strikethrough", "composerFormat-code",
                                            "composerFormat-spoiler", "composerFormat-text_link"}));
    EXPECT_EQ(names.size(), plain.size() + 7) << "the usual editing items follow";
    trigger("composerFormat-italic");
    EXPECT_EQ(describe(input()->entities()), "italic 0+4");
}

TEST_F(ComposerFormatTest, TheLinkDialogLinksTheSelectionAndCancelChangesNothing) {
    open();
    type(QStringLiteral("see the docs"));
    struct Row {
        const char* name;
        const char* typed;
        const char* press; // a button, or null to submit the field
        const char* expected;
    };
    // The rows build on each other. The first two must leave the text without a link, the third
    // adds one, and the fourth needs it there to be replaced. The word "docs" covers units 8 to
    // 12, hence "8+4".
    const Row rows[] = {
        {"cancel", "https://a.example", "composerLinkCancel", ""},
        {"done with nothing", "   ", "composerLinkDone", ""},
        {"done trims", "  https://docs.example  ", "composerLinkDone", "text_link 8+4=https://docs.example"},
        {"a new link replaces the old", "https://new.example", nullptr, "text_link 8+4=https://new.example"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        selectRange(8, 12);
        trigger("composerFormat-text_link");
        kit::ModalOverlay* dialog = linkDialog();
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        if (row.press)
            QTest::mouseClick(dialog->findChild<QWidget*>(QString::fromLatin1(row.press)), Qt::LeftButton);
        else
            QTest::keyClick(field, Qt::Key_Return);
        // The dialog has to be gone before the next row starts, or that row could find this one
        // instead of its own.
        ASSERT_TRUE(waitUntil([&] { return !linkDialog(); }));
        processQueuedEvents();
        EXPECT_EQ(describe(input()->entities()), row.expected);
        window->activateWindow();
    }
}

TEST_F(ComposerFormatTest, EmoticonsBecomeEmojiOnlyWhereTheyStandAlone) {
    open();
    type(QStringLiteral("ok:)"));
    EXPECT_EQ(input()->text(), "ok:)") << "right after a letter it stays";
    input()->clear();
    type(QStringLiteral("ok :) then"));
    EXPECT_EQ(input()->text(), QStringLiteral("ok 🙂 then"));
    // Positions count UTF-16 units. The emoji takes two of them, just as ":)" did, so the caret is
    // at 3 + 2 + 5 = 10, the end of the text.
    EXPECT_EQ(input()->textCursor().position(), input()->text().size()) << "the caret stays after what was typed";
}

// Sets up a group of four before sign-in. The order in which its members are given is the order
// the list is expected to offer them in.
class ComposerMentionTest : public ComposerFixture {
protected:
    ComposerMentionTest() {
        alice = addPerson("alice", "Alice Brown");
        albert = addPerson("albert", "Albert");
        group = chat(v1::CHAT_TYPE_GROUP, {bob, anna, alice, albert}, QStringLiteral("Team"));
    }
    // Signs in by itself, although open would do so too, because the chat and its members have to
    // be in the session before the composer is shown. The list draws its names from those members.
    void openGroup() {
        signIn();
        ASSERT_TRUE(waitUntil([&] { return session->chatOf(group) != nullptr; }));
        runTask(session->loadMembers(group, true));
        open(group);
    }
    zuno::MentionList* list() { return child<zuno::MentionList>("composerMentions"); }
    QStringList offered() {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            names << list()->memberAt(i)->username;
        return names;
    }
    qint64 alice = 0, albert = 0, group = 0;
};

TEST_F(ComposerMentionTest, AnAtSignOffersTheMembersAndLettersNarrowThem) {
    openGroup();
    type(QStringLiteral("hi @"));
    ASSERT_TRUE(visible("composerMentions"));
    EXPECT_EQ(offered(), (QStringList{"bob", "anna", "alice", "albert"})) << "everyone, in member order";
    // An empty query is not the same as none: after a bare "@" a mention has begun with nothing to
    // narrow it, while nullopt further down means that no mention is being offered, even with
    // "@alz" in the text.
    EXPECT_EQ(area->mentionQuery(), QString());
    type(QStringLiteral("al"));
    EXPECT_EQ(offered(), (QStringList{"alice", "albert"}));
    type(QStringLiteral("z"));
    EXPECT_FALSE(visible("composerMentions")) << "nobody matches";
    EXPECT_EQ(area->mentionQuery(), std::nullopt);
    EXPECT_LE(list()->height(), zuno::MentionList::kMaxHeight);
}

TEST_F(ComposerMentionTest, PickingAMemberPutsTheNameInAndMovesWhatFollows) {
    openGroup();
    type(QStringLiteral("ask  about this"));
    selectRange(11, 15);
    key(Qt::Key_B, Qt::ControlModifier); // "this" in bold
    QTextCursor c = input()->textCursor();
    // Position 4 lies between the two blanks after "ask", so the token starts after a blank and
    // another blank follows it.
    c.setPosition(4);
    input()->setTextCursor(c);
    type(QStringLiteral("@al"));
    // The word "this" began at 11, and the three characters of "@al" push it to 14.
    EXPECT_EQ(describe(input()->entities()), "bold 14+4");
    ASSERT_TRUE(visible("composerMentions"));
    const int row = int(offered().indexOf(QStringLiteral("alice")));
    ASSERT_GE(row, 0);
    // The rectangle is in the coordinates of the viewport, so the click goes there and not to the
    // list widget itself.
    const QRect rect = list()->visualRect(list()->model()->index(row, 0));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    processQueuedEvents();
    // The three characters "@al" give way to the seven of "@alice ", including its blank. The
    // caret goes to 4 + 7 = 11, and the bold range moves from 14 to 18.
    EXPECT_EQ(input()->text(), "ask @alice  about this");
    EXPECT_EQ(input()->textCursor().position(), 11) << "right after the blank";
    EXPECT_EQ(describe(input()->entities()), "bold 18+4") << "moved by the 4 characters added";
    EXPECT_FALSE(visible("composerMentions"));

    runTask(area->send());
    // The group has to be named here, since serverMessages reads the private chat by default.
    ASSERT_TRUE(waitUntil([&] { return serverMessages(group).size() == 1; }));
    const auto m = serverMessages(group)[0];
    EXPECT_EQ(m.text(), "ask @alice  about this");
    // The composer listed only the bold range, so the mention entity joins on sending. It covers
    // the six characters of "@alice" without the blank.
    EXPECT_EQ(describe({m.entities().begin(), m.entities().end()}), "mention 4+6=@alice bold 18+4");
}

} // namespace
} // namespace composertest
