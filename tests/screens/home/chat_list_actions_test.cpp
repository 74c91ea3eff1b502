// The chat list's commands against the loopback service: the row menu's
// entries and their feedback, the create and more menus, the join-by-link
// dialog with its busy state and error line, and the channel catalog's path.
#include "screens/home/chat_list_actions.h"

#include "core/completer.h"
#include "core/errors.h"

#include "kit/action_menu.h"
#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "models/chat_list_fixture.h"
#include "models/chat_list_model.h"
#include "screens/home/chat_list_screen.h"
#include "protocol/api_error.h"
#include "session/friendly_error.h"
#include "ui/people/person_picker.h"
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include "support/recording_routes.h"
#include "support/open_popup.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using chatlisttest::ChatListFixture;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Drives the chat list screen against a loopback service and checks each command by the traces it
// leaves: the requests received, the routes asked for, the snack bar, the error line and the busy
// state. Two table tests call plain helper functions; the others share a fixture that signs Bob
// in, shows the window and then opens menus and dialogs as a user would. Chats are created before
// sign-in, so the list has them from the start. A test clock moved by hand releases the search
// debounce and delayed replies, which lets a test look at the state in between.
v1::Account person(const char* username, qint64 id = 7) {
    v1::Account a;
    a.set_id(id);
    a.set_username(username);
    return a;
}

// ---- which peer the row menu offers for the contacts ------------------------------

TEST(ChatListPeerOffer, OnlyAKnownPersonWithAUserNameWhoIsNotYetAContact) {
    // Every refused row departs from the accepted first row in one respect, so a failure points at
    // the rule that broke. The default id 7 differs from the user's id 1; only "the user" row
    // makes them equal.
    v1::Account bot = person("helper");
    bot.set_type(v1::ACCOUNT_TYPE_BOT);
    v1::Account banned = person("spammer");
    banned.set_banned(true);
    const struct {
        const char* name;
        v1::Account peer;
        // An unknown own id does not suppress the offer: without it the peer cannot be told to be
        // the user, and the second row expects true.
        std::optional<qint64> me;
        bool contactsLoaded;
        bool isContact;
        bool offered;
    } cases[] = {
        {"a new person", person("anna"), 1, true, false, true},
        {"no account known yet", person("anna"), std::nullopt, true, false, true},
        {"a bot", bot, 1, true, false, false},
        {"a banned account", banned, 1, true, false, false},
        {"no user name", person(""), 1, true, false, false},
        {"the user", person("bob", 1), 1, true, false, false},
        {"already a contact", person("anna"), 1, true, true, false},
        {"contacts not loaded", person("anna"), 1, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offersAsContact(c.peer, c.me, c.contactsLoaded, c.isContact), c.offered) << c.name;
}

// The order matters: " @news " is trimmed to "@news" first and only then loses its at sign, giving
// "news". "@@news" loses one sign and keeps the other. No pick, blanks and a lone "@" all end as
// an empty name, which the catalog test below relies on to open nothing.
TEST(ChatListCatalogName, TrimsAndDropsOnlyTheFirstAt) {
    const struct {
        std::optional<QString> picked;
        QString name;
    } cases[] = {
        {std::nullopt, {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("@"), {}},
        {QStringLiteral(" @news "), QStringLiteral("news")},
        {QStringLiteral("@@news"), QStringLiteral("@news")},
        {QStringLiteral("news"), QStringLiteral("news")},
    };
    // QString compares null and empty as equal, so the rows with {} accept either form of an empty
    // name.
    for (const auto& c : cases)
        EXPECT_EQ(catalogChannelName(c.picked), c.name) << c.picked.value_or(QStringLiteral("<none>")).toStdString();
}

// ---- the screen --------------------------------------------------------------------

class ChatListActionsTest : public ChatListFixture {
protected:
    // The animation source is shared by the whole process, so it is set before a window exists and
    // cleared again in the destructor. Without animations a closed dialog or menu is gone after
    // the queued events, with no timing to wait for.
    ChatListActionsTest() { kit::AnimationPolicy::setSource([] { return false; }); }
    // A popup left open by a test that stopped early is hidden first, so the next test cannot find
    // it. The window then goes while the session, the routes and the animation source it was built
    // with are still in place.
    ~ChatListActionsTest() override {
        if (QWidget* p = popup())
            p->hide();
        nav.reset();
        kit::AnimationPolicy::setSource({});
    }
    // Needs a signed-in session, because the screen takes it by reference. Calling it again
    // replaces the window, and `screen` then points into the new one, so pointers to widgets of
    // the former window must not be kept.
    void show(int width = 1280, int height = 720) {
        nav = std::make_unique<kit::Navigator>();
        routes.attachTo(nav.get());
        screen = new ChatListScreen(*session);
        nav->setRoot(screen);
        nav->resize(width, height);
        nav->show();
        nav->activateWindow();
        // Keyboard steps depend on this: QApplication::focusWidget() is null while no window of
        // the application is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        processQueuedEvents();
    }
    // Bob signed in, the list on screen and his contacts loaded.
    void start() {
        signIn();
        show();
        // The row menu offers a peer for the contacts only once they are loaded, so without this
        // wait the entry would depend on timing. A failed ASSERT here leaves only start(), not the
        // test that called it.
        ASSERT_TRUE(waitUntil([&] { return session->cachedContacts().has_value(); }));
    }

    static QWidget* popup() { return testsupport::openPopupMenu(); }
    // The result of the wait is dropped on purpose of the return value: after a timeout the caller
    // gets null and has to check for it.
    QWidget* waitForPopup() {
        waitUntil([] { return popup() != nullptr; });
        return popup();
    }
    // Asks the screen for the menu directly at a fixed point, with no click on a row. The menu
    // stays open for chooseRowEntry() or closePopup(), and the labels come back empty when no
    // popup appeared.
    QStringList openRowMenu(qint64 chatId) {
        screen->openRowMenu(chatId, screen->mapToGlobal(QPoint(200, 200)));
        QStringList labels;
        if (QWidget* p = waitForPopup())
            for (auto* row : p->findChildren<kit::MenuRow*>())
                labels << row->label();
        return labels;
    }
    // Expects the menu that openRowMenu() left open and matches the whole label in the current
    // language. The loop returns right after the click, so the row is not used once its menu may
    // have closed.
    void chooseRowEntry(const QString& label) {
        QWidget* p = popup();
        ASSERT_NE(p, nullptr);
        for (auto* row : p->findChildren<kit::MenuRow*>())
            if (row->label() == label) {
                clickInPopup(row);
                return;
            }
        FAIL() << "no entry " << label.toStdString();
    }
    // The test platform leaves the window inactive when a popup closes, where a
    // desktop gives it back its activation (and its focus).
    void clickInPopup(QAbstractButton* entry) {
        QTest::mouseClick(entry, Qt::LeftButton);
        // The steps that follow a click often type into whatever has the focus, so the window has
        // to be active again before this returns.
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        processQueuedEvents();
    }
    // Needed between two openings: waitForPopup() is content with the first popup it finds, so a
    // menu still open would be read in place of the new one.
    void closePopup() {
        if (QWidget* p = popup())
            p->hide();
        processQueuedEvents();
    }
    // Opens the create or more menu with a click on its button.
    QWidget* openAppBarMenu(const char* button) {
        QTest::mouseClick(screen->findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        return waitForPopup();
    }
    // Finds an entry by its object name, such as "chatsMenu-join", so it works in both languages.
    // Null means that no popup is open or that it has no such entry.
    QAbstractButton* menuEntry(const QString& value) {
        QWidget* p = popup();
        return p ? p->findChild<QAbstractButton*>(QStringLiteral("chatsMenu-") + value) : nullptr;
    }
    // A closed overlay can still be among the window's children, so closed ones are passed over.
    // Null therefore means that no dialog of that name is open, which is what the tests check
    // after closing one.
    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : nav->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    std::optional<QString> snack() { return kit::SnackBarHost::of(screen)->currentText(); }
    // Also false while the screen has no page yet, so a test that expects a chat to vanish first
    // asserts that it was listed.
    bool listed(qint64 chatId) { return screen->page() && screen->page()->model()->rowOf(chatId).has_value(); }
    QLabel* errorLine() { return screen->findChild<QLabel*>(QStringLiteral("chatListError")); }

    // The join-by-link dialog, opened from the more menu.
    kit::ModalOverlay* openJoinDialog() {
        // Null when the menu did not open or the dialog did not appear in time. Opening goes
        // through the real menu entry, so the focus handling after a popup closes is exercised
        // too.
        if (!openAppBarMenu("chatsMoreMenu"))
            return nullptr;
        clickInPopup(menuEntry(QStringLiteral("join")));
        waitUntil([&] { return overlay(QStringLiteral("joinByLinkDialog")) != nullptr; });
        return overlay(QStringLiteral("joinByLinkDialog"));
    }
    QLineEdit* joinField(kit::ModalOverlay* dialog) {
        return dialog->findChild<QLineEdit*>(QStringLiteral("joinByLinkFieldEditor"));
    }
    // The tokens of every join the service has received so far, oldest first. The list keeps
    // growing during a test, so callers compare it with an earlier copy or with a running count.
    QStringList tokensSent() {
        QStringList out;
        for (const auto& r : requests(Body::kJoinByInvite))
            out << QString::fromStdString(r.join_by_invite().token());
        return out;
    }
    // Writes <dir>/<name>.png of the window with the open popup drawn under the
    // button it belongs to (the test screen may be smaller than the window).
    void renderWithPopup(const QString& name, const char* button) {
        // Without the variable this does nothing, so an ordinary test can call it in passing
        // without writing files.
        const QString dir = qEnvironmentVariable("ZUNO_RENDER_DIR");
        QWidget* p = popup();
        if (dir.isEmpty() || !p)
            return;
        processQueuedEvents();
        auto* anchor = screen->findChild<QWidget*>(QString::fromLatin1(button));
        // The lower right corner of the button in window coordinates. The popup's surface hangs
        // from it with the right edges in line: for a corner at (1000, 56) and a popup 216 wide,
        // the picture is drawn at (792, 48), and the surface inside the 8 pixel margin spans x 800
        // to 1000 from y 56 down.
        const QPoint corner = anchor->mapTo(nav.get(), QPoint(anchor->width(), anchor->height()));
        constexpr int shadow = 8; // the room the popup keeps around its surface
        // The window's picture does not include the popup, so the two are grabbed separately and
        // painted together.
        QPixmap shot = nav->grab();
        QPainter painter(&shot);
        painter.drawPixmap(corner - QPoint(p->width() - shadow, shadow), p->grab());
        // The painter has to let go of the pixmap before it is saved.
        painter.end();
        QDir().mkpath(dir);
        shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // Create menu, "private", the person found by `username` and picked with the keyboard.
    void writeTo(const char* username) {
        // ASSERT leaves only this helper when a step fails, so callers still check the outcome
        // they wait for. The name typed must match exactly one person, because the wait below asks
        // for a single row.
        ASSERT_NE(openAppBarMenu("chatsCreateMenu"), nullptr);
        clickInPopup(menuEntry(QStringLiteral("private")));
        ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("personPicker")) != nullptr; }));
        kit::ModalOverlay* picker = overlay(QStringLiteral("personPicker"));
        EXPECT_EQ(picker->findChild<QLabel*>(QStringLiteral("personPickerTitle"))->text(), L::chatsNewChatTip());
        QLineEdit* input = picker->findChild<QLineEdit*>(QStringLiteral("personPickerInputEditor"));
        ASSERT_NE(input, nullptr);
        QTest::keyClicks(input, QString::fromLatin1(username));
        // The search waits for a pause in typing measured on the test clock, so it would not start
        // until the clock is moved past the debounce.
        clock->advance(PersonSearchController::kDebounceMs);
        PersonPickerSheet* sheet = picker->findChild<PersonPickerSheet*>();
        // Both conditions are needed: the row count alone could be read while a search is still
        // running, and an ended search alone says nothing about what it found.
        ASSERT_TRUE(waitUntil(
            [&] { return !sheet->controller()->searching() && sheet->list()->model()->rowCount() == 1; }));
        // Tab takes the focus out of the input, and Return then goes to whichever widget received
        // it, so this also checks that the result can be reached without the mouse.
        QTest::keyClick(input, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        processQueuedEvents();
    }

    // Expectations written as plain English, such as "Delete" or "Choose tabs", hold only under
    // this locale.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    testsupport::RecordingRoutes routes; // where the screens asked to go; outlives the window
    std::unique_ptr<kit::Navigator> nav;
    // Not owned here: the window holds it, so it is valid only between show() and nav.reset().
    ChatListScreen* screen = nullptr;
    // The chats the screen opened, in order.
    std::vector<qint64> opened() const { return routes.chats(QStringLiteral("openChat")); }
};

// The two private chats differ in the kind of peer, so the missing entry for the bot comes from
// its account type. The second half checks that the outcome is told both when the request succeeds
// and when it cannot be sent.
TEST_F(ChatListActionsTest, AddingThePeerIsOfferedOnlyForANewPersonAndTellsTheOutcome) {
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, anna, QStringLiteral("hi"));
    const qint64 bot = addPerson("newsbot", "News bot", v1::ACCOUNT_TYPE_BOT);
    const qint64 withBot = chat(v1::CHAT_TYPE_PRIVATE, {bob, bot});
    post(withBot, bot, QStringLiteral("beep"));
    start();

    EXPECT_FALSE(openRowMenu(withBot).contains(L::chatsAddToContacts()));
    closePopup();
    ASSERT_TRUE(openRowMenu(withAnna).contains(L::chatsAddToContacts()));
    chooseRowEntry(L::chatsAddToContacts());
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(*snack(), L::chatsNowInContacts(QStringLiteral("anna")));
    ASSERT_EQ(requests(Body::kAddContact).size(), 1u);
    EXPECT_EQ(requests(Body::kAddContact)[0].add_contact().username(), "anna");
    // Now a contact: not offered again.
    EXPECT_FALSE(openRowMenu(withAnna).contains(L::chatsAddToContacts()));
    closePopup();

    // Offline the request cannot go: the snack bar says why.
    kit::SnackBarHost::of(screen)->clear();
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
    // Called on the actions object and run to its end, so the snack bar can be read at once
    // without a wait.
    runTask(screen->actions().addToContacts(person("carl", carl)));
    ASSERT_TRUE(snack().has_value());
    // The expected text comes from the same translation of errors that the screen uses, so
    // rewording a message does not break the test.
    EXPECT_EQ(*snack(), friendlyError(StateError(QStringLiteral("нет соединения"))));
}

TEST_F(ChatListActionsTest, TheMenuOffersTheOppositeOfTheMuteStateAndSendsIt) {
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, anna, QStringLiteral("hi"));
    start();
    const struct {
        bool mutedBefore;
        QString offered;
        QString told;
    } cases[] = {
        {false, L::chatsMute(), QStringLiteral("Chat notifications muted")},
        {true, L::chatsUnmute(), L::chatsUnmutedDone()},
    };
    // The same chat goes through both states, one after the other: an audible chat offers Mute, a
    // muted one offers Unmute.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mutedBefore);
        // The wait below ends at the first message it sees, so the one left by the previous round
        // must be gone.
        kit::SnackBarHost::of(screen)->clear();
        // Sets the starting state directly. The requests are counted only afterwards, so whatever
        // this call sends is not taken for the one that the menu entry must send.
        runTask(session->setChatMute(withAnna, c.mutedBefore));
        const size_t sentBefore = requests(Body::kSetChatMute).size();
        const QStringList labels = openRowMenu(withAnna);
        EXPECT_TRUE(labels.contains(c.offered)) << labels.join(u',').toStdString();
        chooseRowEntry(c.offered);
        ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
        EXPECT_EQ(*snack(), c.told);
        const auto sent = requests(Body::kSetChatMute);
        ASSERT_EQ(sent.size(), sentBefore + 1);
        // A time of zero lifts the mute and any other value sets it: starting unmuted, the request
        // must carry a nonzero time; starting muted, it must carry zero.
        EXPECT_EQ(sent.back().set_chat_mute().muted_until_unix() != 0, !c.mutedBefore);
        EXPECT_EQ(session->isChatMuted(withAnna), !c.mutedBefore);
    }
}

TEST_F(ChatListActionsTest, SavedMessagesOnlyChooseTabsAndGroupsAlsoDelete) {
    const qint64 fav = chat(v1::CHAT_TYPE_FAVORITES, {bob});
    post(fav, bob, QStringLiteral("note"));
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Team"));
    post(team, anna, QStringLiteral("hello"));
    start();
    // The whole list is compared, not just searched, so an extra entry such as mute or delete
    // would fail the test.
    EXPECT_EQ(openRowMenu(fav), QStringList{QStringLiteral("Choose tabs")});
    closePopup();
    EXPECT_EQ(openRowMenu(team), (QStringList{QStringLiteral("Choose tabs"), QStringLiteral("Delete chat for me")}));
}

TEST_F(ChatListActionsTest, DeletingForMeAsksFirstAndThenHidesTheChatWithoutARequest) {
    // The title holds markup so that the dialog must show it literally. A QLabel left to detect
    // the format would take such text for rich text and drop the tags.
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("<b>Team</b>"));
    post(team, anna, QStringLiteral("hello"));
    start();
    ASSERT_TRUE(listed(team));
    enum class Close { cancel, escape, barrier, confirm };
    // Confirming comes last because it removes the chat from the list; the three ways of backing
    // out need it still there.
    for (Close how : {Close::cancel, Close::escape, Close::barrier, Close::confirm}) {
        SCOPED_TRACE(int(how));
        openRowMenu(team);
        chooseRowEntry(L::chatsDeleteForMe());
        ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("hideChatDialog")) != nullptr; }));
        kit::ModalOverlay* dialog = overlay(QStringLiteral("hideChatDialog"));
        auto* content = dialog->findChild<QLabel*>(QStringLiteral("dialogContent"));
        EXPECT_EQ(content->text(), L::chatsDeleteForMeBody(QStringLiteral("<b>Team</b>")));
        EXPECT_EQ(content->textFormat(), Qt::PlainText);
        auto* confirm = dialog->findChild<kit::Button*>(QStringLiteral("confirmDialogConfirm"));
        EXPECT_EQ(confirm->label(), QStringLiteral("Delete"));
        EXPECT_EQ(confirm->variant(), kit::ButtonVariant::filled);
        EXPECT_EQ(confirm->foreground(), kit::theme().color(kit::ColorRole::onError));
        // Taken after the dialog is open, so that only what arrives from the answer onwards is
        // searched below.
        const size_t received = service.endpoint().received().size();
        switch (how) {
        case Close::cancel:
            QTest::mouseClick(dialog->findChild<kit::Button*>(QStringLiteral("confirmDialogCancel")), Qt::LeftButton);
            break;
        case Close::escape:
            // The key goes to the focused widget rather than to the dialog itself, so this round
            // also needs the dialog to have taken the focus.
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        // The overlay covers the area around the dialog's content, and a point 2 pixels from its
        // corner lies on that surrounding barrier.
        case Close::barrier: QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2)); break;
        case Close::confirm: QTest::mouseClick(confirm, Qt::LeftButton); break;
        }
        // At once: no wait for the server, which hears nothing. The list hears of the
        // hidden chat with the session's next change, a few queued steps on.
        testsupport::drainQueuedEvents();
        EXPECT_EQ(overlay(QStringLiteral("hideChatDialog")), nullptr);
        EXPECT_EQ(listed(team), how != Close::confirm);
        roundTrip(); // a leave sent meanwhile would have reached the service first
        // A start-up read may still land late on a loaded machine; none may touch the group.
        const auto& log = service.endpoint().received();
        for (size_t i = received; i < log.size(); ++i)
            EXPECT_NE(log[i].envelope.body_case(), v1::Envelope::kLeaveGroup);
    }
}

TEST_F(ChatListActionsTest, TheCreateMenuLeadsToAPersonAGroupOrAChannel) {
    addPerson("zoe", "Zoe Quinn");
    start();

    QWidget* menu = openAppBarMenu("chatsCreateMenu");
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (const char* value : {"private", "group", "channel"}) {
        QAbstractButton* entry = menuEntry(QString::fromLatin1(value));
        ASSERT_NE(entry, nullptr) << value;
        EXPECT_TRUE(entry->isEnabled()) << value;
        // Entries with and without a hint must still share one width, measured here against the
        // first.
        EXPECT_EQ(entry->width(), menuEntry(QStringLiteral("private"))->width()) << value;
        QStringList labels;
        // The labels of an entry are joined with a bar, so an entry with a hint reads "title|hint"
        // and the private one, which has none, is its title alone.
        for (auto* l : entry->findChildren<QLabel*>())
            labels << l->text();
        texts << labels.join(u'|');
    }
    EXPECT_EQ(texts, (QStringList{L::chatsWriteToPerson(), L::chatsNewGroup() + u'|' + L::chatsNewGroupHint(),
                                  L::chatsNewChannel() + u'|' + L::chatsNewChannelHint()}));
    clickInPopup(menuEntry(QStringLiteral("group")));
    // The recorded routes pile up, which is why the next check expects both wizards in order.
    EXPECT_EQ(routes.routes(), QStringList{QStringLiteral("openGroupWizard")});
    openAppBarMenu("chatsCreateMenu");
    clickInPopup(menuEntry(QStringLiteral("channel")));
    EXPECT_EQ(routes.routes(), (QStringList{QStringLiteral("openGroupWizard"), QStringLiteral("openChannelWizard")}));

    // Writing to a person: the picker, then the server's private chat opens; a
    // refusal is told in a snack bar.
    service.setFault(Body::kGetOrCreatePrivateChat,
                     {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom")), 1});
    writeTo("zoe");
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(*snack(), friendlyError(ZunoApiError(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom"))));
    EXPECT_TRUE(opened().empty());
    writeTo("zoe");
    ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
    const auto asked = requests(Body::kGetOrCreatePrivateChat);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().get_or_create_private_chat().peer_username(), "zoe");
    // The chat's id is chosen by the service, so the test checks its type instead of a fixed
    // number.
    EXPECT_EQ(session->chatTypeOf(opened().back()), v1::CHAT_TYPE_PRIVATE);
}

// Covers each way of leaving the dialog. Blank text closes it without a request, whether by Enter
// or by the button, and typed text is dropped on Cancel or Escape. What is sent loses the blanks
// around it but keeps those inside, so "ab cd" stays in one piece.
TEST_F(ChatListActionsTest, TheJoinDialogTakesTheFocusAndSendsOnlyTrimmedTextThatIsLeft) {
    start();
    enum class By { enter, joinButton, cancel, escape };
    const struct {
        const char* typed;
        By by;
        std::optional<QString> sent;
    } cases[] = {
        {"   ", By::enter, std::nullopt},
        {"   ", By::joinButton, std::nullopt},
        {"abc", By::cancel, std::nullopt},
        {"abc", By::escape, std::nullopt},
        {"  zuno://join/ab cd \t", By::enter, QStringLiteral("zuno://join/ab cd")},
        {" tok123 ", By::joinButton, QStringLiteral("tok123")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SCOPED_TRACE(int(c.by));
        // Earlier cases have already sent tokens, so each one is judged by what it adds.
        const QStringList before = tokensSent();
        kit::ModalOverlay* dialog = openJoinDialog();
        ASSERT_NE(dialog, nullptr);
        QLineEdit* field = joinField(dialog);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), field) << "typing goes to the field at once";
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        switch (c.by) {
        case By::enter: QTest::keyClick(field, Qt::Key_Return); break;
        case By::joinButton:
            QTest::mouseClick(dialog->findChild<kit::Button*>(QStringLiteral("joinByLinkJoin")), Qt::LeftButton);
            break;
        case By::cancel:
            QTest::mouseClick(dialog->findChild<kit::Button*>(QStringLiteral("joinByLinkCancel")), Qt::LeftButton);
            break;
        case By::escape: QTest::keyClick(field, Qt::Key_Escape); break;
        }
        // The dialog has to be gone in all the cases before an answer is waited for; the join goes
        // on behind it.
        processQueuedEvents();
        EXPECT_EQ(overlay(QStringLiteral("joinByLinkDialog")), nullptr);
        if (c.sent) {
            ASSERT_TRUE(waitUntil([&] { return tokensSent().size() == before.size() + 1; }));
            EXPECT_EQ(tokensSent().back(), *c.sent);
            // The next case must not begin while this join is still running, or its busy state
            // would carry over.
            ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
        } else {
            roundTrip(); // a join sent meanwhile would have reached the service first
            EXPECT_EQ(tokensSent(), before);
        }
    }
}

TEST_F(ChatListActionsTest, AJoinIsBusyMeanwhileFailsOnTheErrorLineAndTheNextOneClearsIt) {
    const qint64 club = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Club"));
    start();
    const QString link = runTask(session->createInvite(club));
    // Takes what follows the last slash of the link. With no slash lastIndexOf gives -1, and the
    // whole text is used.
    const QString token = link.mid(link.lastIndexOf(u'/') + 1);

    // An unknown invitation: the error line, no snack bar, no chat.
    service.setReplyDelay(Body::kJoinByInvite, std::chrono::milliseconds(1000));
    kit::ModalOverlay* dialog = openJoinDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(joinField(dialog), QStringLiteral("nosuchtoken"));
    QTest::keyClick(joinField(dialog), Qt::Key_Return);
    // Once the service has the request and holds its reply, the busy state can be checked without
    // racing the answer.
    ASSERT_TRUE(waitUntil([&] { return tokensSent().size() == 1; }));
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(errorLine()->isVisibleTo(screen));
    // The menu still opens during a join: the entry that would start another request is disabled,
    // while the group wizard, which only changes the screen, stays available.
    QWidget* menu = openAppBarMenu("chatsCreateMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menuEntry(QStringLiteral("private"))->isEnabled()) << "no private chat while a join runs";
    EXPECT_TRUE(menuEntry(QStringLiteral("group"))->isEnabled());
    renderWithPopup(QStringLiteral("chat_list_create_menu_busy_light_en"), "chatsCreateMenu");
    closePopup();
    // Matches the delay set above and so lets the refusal through.
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_TRUE(errorLine()->isVisibleTo(screen));
    EXPECT_FALSE(errorLine()->text().isEmpty());
    testsupport::renderPng(nav.get(), QStringLiteral("chat_list_join_error_light_en"));
    EXPECT_FALSE(snack().has_value());
    EXPECT_TRUE(opened().empty());
    // The menu is opened afresh, since the earlier one was closed while the join was still
    // running.
    openAppBarMenu("chatsCreateMenu");
    EXPECT_TRUE(menuEntry(QStringLiteral("private"))->isEnabled());
    closePopup();

    // The next join clears the line as it starts, and its chat opens.
    dialog = openJoinDialog();
    ASSERT_NE(dialog, nullptr);
    // Blanks around the token show that a real invitation also gets through after trimming.
    QTest::keyClicks(joinField(dialog), QStringLiteral(" ") + token + QStringLiteral(" "));
    QTest::mouseClick(dialog->findChild<kit::Button*>(QStringLiteral("joinByLinkJoin")), Qt::LeftButton);
    // Two in all, counting the failed join. The reply delay is still set, so the cleared error
    // line is seen before the answer and cannot be an effect of success.
    ASSERT_TRUE(waitUntil([&] { return tokensSent().size() == 2; }));
    EXPECT_FALSE(errorLine()->isVisibleTo(screen));
    EXPECT_TRUE(screen->busy());
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened().back(), club);
    EXPECT_FALSE(screen->busy());
    EXPECT_FALSE(errorLine()->isVisibleTo(screen));
}

// A single flag cleared by whichever join ends first would fail here. The first is made to fail
// while the second still waits, so the error line and the busy state must both show at that
// moment.
TEST_F(ChatListActionsTest, TwoJoinsAtOnceKeepTheScreenBusyUntilBothHaveEnded) {
    start();
    // Completers let the test decide when and in which order the joins end. The tasks below refer
    // to them, so they are declared first and outlive them.
    core::Completer<qint64> first, second;
    auto firstJoin = screen->actions().guard([&first] { return first.wait(); });
    auto secondJoin = screen->actions().guard([&second] { return second.wait(); });
    EXPECT_TRUE(screen->busy());
    first.fail(std::make_exception_ptr(StateError(QStringLiteral("нет соединения"))));
    EXPECT_TRUE(screen->busy()) << "the second join still runs";
    EXPECT_TRUE(errorLine()->isVisibleTo(screen));
    // The value stands for the joined chat's id, which the guard opens: only the successful join
    // adds to the opened chats.
    second.complete(42);
    runTask(std::move(secondJoin));
    runTask(std::move(firstJoin));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(opened(), std::vector<qint64>{42});
}

// Of the three picks only " @news " leaves a name, "news". Backing out of the catalog and picking
// a lone "@" both give an empty name, and then no preview opens, no error shows and the screen
// does not stay busy.
TEST_F(ChatListActionsTest, TheCatalogsChoiceOpensThePreviewWithoutItsAt) {
    start();
    const std::optional<QString> picks[] = {QStringLiteral(" @news "), std::nullopt, QStringLiteral("@")};
    for (const auto& picked : picks) {
        // Set before the click, because the recorded catalog route answers with this value.
        routes.catalogChoice = picked;
        openAppBarMenu("chatsMoreMenu");
        clickInPopup(menuEntry(QStringLiteral("join_channel")));
    }
    EXPECT_EQ(routes.texts(QStringLiteral("openChannelPreview")), QStringList{QStringLiteral("news")});
    EXPECT_EQ(routes.chats(QStringLiteral("pickCatalogChannel")).size(), 3u) << "the catalog each time";
    EXPECT_FALSE(screen->busy());
    EXPECT_FALSE(errorLine()->isVisibleTo(screen));
}

// The menus and dialogs as a user sees them: both themes, both languages, both sizes.
TEST_F(ChatListActionsTest, RendersTheMenusAndDialogs) {
    if (qEnvironmentVariable("ZUNO_RENDER_DIR").isEmpty())
        GTEST_SKIP() << "renders only for looking at";
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Design team"));
    post(team, anna, QStringLiteral("The new icons are in the shared folder"));
    // One session serves all the pictures. The window is built anew in each round instead, so it
    // is created under that round's theme and language.
    signIn();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        for (const char* language : {"en", "ru"}) {
            // Lives for one pass of the loop and then gives way to the fixture's English again.
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                show(size.width(), size.height());
                // Gives names such as light_en_1280x720, so the eight combinations do not
                // overwrite each other.
                const QString suffix = QStringLiteral("%1_%2_%3x%4")
                                           .arg(brightness == kit::Brightness::light ? "light" : "dark", language)
                                           .arg(size.width())
                                           .arg(size.height());
                openAppBarMenu("chatsCreateMenu");
                renderWithPopup(QStringLiteral("chat_list_create_menu_") + suffix, "chatsCreateMenu");
                closePopup();
                openAppBarMenu("chatsMoreMenu");
                renderWithPopup(QStringLiteral("chat_list_more_menu_") + suffix, "chatsMoreMenu");
                closePopup();

                kit::ModalOverlay* join = openJoinDialog();
                ASSERT_NE(join, nullptr);
                QTest::keyClicks(joinField(join), QStringLiteral("zuno://join/8f3a"));
                testsupport::renderPng(nav.get(), QStringLiteral("chat_list_join_dialog_") + suffix, size.width(),
                                       size.height());
                // Leaves without joining, so no request or error line spills into the next
                // picture.
                QTest::keyClick(joinField(join), Qt::Key_Escape);
                processQueuedEvents();

                openRowMenu(team);
                chooseRowEntry(pick(u"Удалить чат у себя", u"Delete chat for me"));
                ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("hideChatDialog")) != nullptr; }));
                testsupport::renderPng(nav.get(), QStringLiteral("chat_list_hide_dialog_") + suffix, size.width(),
                                       size.height());
                // Dismissed and not confirmed: confirming would hide the group, and the following
                // rounds need its row.
                overlay(QStringLiteral("hideChatDialog"))->dismiss();
                processQueuedEvents();
            }
        }
    }
    // The theme is shared by the whole process, so the light one is put back for the tests that
    // follow.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
