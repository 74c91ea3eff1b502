// The contacts tab against the loopback service: adding from the directory
// (one request per account however often it is pressed), adding by user name,
// the contact menu, removing, and the list while offline and back online; and
// its pictures.
#include "screens/home/contacts_screen.h"

#include "kit/animations.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "models/chat_list_fixture.h"
#include "screens/home/people_list.h"
#include "ui/directory_search.h"

#include "support/recording_routes.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using chatlisttest::ChatListFixture;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Leaves the display name unset, as the menu test needs only the type to differ.
v1::Account account(qint64 id, const char* username, v1::AccountType type = v1::ACCOUNT_TYPE_USER) {
    v1::Account a;
    a.set_id(id);
    a.set_username(username);
    a.set_type(type);
    return a;
}

// Puts a contacts screen in a real window on top of the fixture's session, service and clock.
// Tests that open the window sign in first, because the screen is built on the session. Time moves
// only when a test advances the clock, so debounces and delayed replies end exactly where the test
// wants them to.
class ContactsScreenTest : public ChatListFixture {
protected:
    // The animation source is static and thus shared by the whole process, which is why the
    // destructor has to clear it again for the tests that follow.
    ContactsScreenTest() { kit::AnimationPolicy::setSource([] { return false; }); }
    ~ContactsScreenTest() override {
        // The window goes first, while animations are still switched off and the session its
        // screen refers to is still alive.
        nav.reset();
        kit::AnimationPolicy::setSource({});
    }
    // Each call replaces the window, so a screen pointer from an earlier call must not be used
    // afterwards.
    ContactsScreen* show(int width = 1280, int height = 720) {
        nav = std::make_unique<kit::Navigator>();
        routes.attachTo(nav.get());
        auto* screen = new ContactsScreen(*session);
        nav->setRoot(screen);
        nav->resize(width, height);
        nav->show();
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        // The first load must be over before a test reads the listing, or it would see a list that
        // is still on its way.
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); }));
        return screen;
    }
    // Types the query and lets the directory's wait run out and its answer come.
    void search(ContactsScreen* screen, const QString& query) {
        screen->searchField()->setText(query);
        // The directory is asked only once the debounce has run out on the test clock. The answer
        // then comes over the connection, so it is waited for rather than advanced to.
        clock->advance(DirectorySearch::debounceMs);
        waitUntil([&] { return !screen->directory().busy(); });
    }
    static QStringList contactNames(ContactsScreen* s) {
        QStringList out;
        // Heading slots hold no account and are skipped, so from six contacts on the names follow
        // the sections, not one plain order.
        for (const auto& a : s->listing().contactAccounts)
            if (a)
                out << QString::fromStdString(a->username());
        return out;
    }
    static QStringList directoryNames(ContactsScreen* s) {
        QStringList out;
        for (const auto& a : s->listing().directoryAccounts)
            out << QString::fromStdString(a.username());
        return out;
    }
    // Reads the recorded requests instead of the screen's own state, so a double send shows up as
    // a repeated name.
    QStringList addsSent() const {
        QStringList out;
        for (const auto& r : requests(Body::kAddContact))
            out << QString::fromStdString(r.add_contact().username());
        return out;
    }
    kit::ModalOverlay* overlay(const QString& name) {
        // An overlay that has closed can still be a child of the window under the same name, so
        // closed ones are passed over. The result is null when none is open.
        for (auto* o : nav->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }

    testsupport::RecordingRoutes routes; // where the screens asked to go; outlives the window
    std::unique_ptr<kit::Navigator> nav;
};

TEST_F(ContactsScreenTest, ADirectoryResultPressedTwiceIsAddedOnceAndMovesToTheContacts) {
    signIn();
    ContactsScreen* screen = show();
    search(screen, QStringLiteral("anna"));
    ASSERT_EQ(directoryNames(screen), QStringList{"anna"});
    // A copy, because the addition takes this entry out of the listing while the account is still
    // needed.
    const v1::Account anna = screen->listing().directoryAccounts.front();

    // Holding the reply keeps the first addition open while the second press arrives.
    service.setReplyDelay(Body::kAddContact, std::chrono::milliseconds(1000));
    auto first = screen->addResult(anna);
    auto second = screen->addResult(anna);
    EXPECT_TRUE(screen->adding().contains(anna.id()));
    EXPECT_FALSE(screen->listing().directoryRows.front().trailingEnabled) << "the button waits for the answer";
    // The second press completes before the clock has moved, so it does not wait for the first
    // one's reply; it finds the id in adding() and sends nothing.
    runTask(std::move(second));
    // The clock may move only once the request has arrived, so that the held reply is already
    // waiting on it.
    ASSERT_TRUE(waitUntil([&] { return addsSent().size() == 1; }));
    // Gives a second request, had one been queued, the chance to go out before the count is
    // checked.
    processQueuedEvents();
    clock->advance(1000);
    runTask(std::move(first));
    EXPECT_EQ(addsSent(), QStringList{"anna"});
    EXPECT_TRUE(screen->adding().empty());
    EXPECT_EQ(contactNames(screen), QStringList{"anna"});
    EXPECT_TRUE(directoryNames(screen).isEmpty()) << "a contact is not offered again";
}

TEST_F(ContactsScreenTest, TwoQuickClicksOnTheAddButtonSendOneRequest) {
    signIn();
    ContactsScreen* screen = show();
    search(screen, QStringLiteral("anna"));
    ASSERT_EQ(directoryNames(screen), QStringList{"anna"});
    service.setReplyDelay(Body::kAddContact, std::chrono::milliseconds(1000));
    PeopleListView* view = screen->directoryView();
    // Takes the button's place from the delegate's own geometry, in viewport coordinates, and
    // works it out anew for each click, so a layout change between the clicks cannot make the
    // second one miss.
    auto buttonCentre = [&] {
        const QModelIndex first = view->model()->index(0, 0);
        return PersonRowDelegate::trailingRect(screen->listing().directoryRows.front(), view->visualRect(first)).center();
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, buttonCentre());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, buttonCentre());
    ASSERT_TRUE(waitUntil([&] { return addsSent().size() == 1; }));
    processQueuedEvents();
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return screen->adding().empty(); }));
    EXPECT_EQ(addsSent(), QStringList{"anna"});
    EXPECT_EQ(contactNames(screen), QStringList{"anna"});
    // A click on the row itself leads to the profile, not to another addition.
    search(screen, QStringLiteral("ann"));
    PeopleListView* contacts = screen->contactsView();
    // Row 0 is a person here, since a search shows no headings, and "ann" matches the contact
    // added above. The centre of the row lies away from the trailing button.
    QTest::mouseClick(contacts->viewport(), Qt::LeftButton, {}, contacts->visualRect(contacts->model()->index(0, 0)).center());
    // The route holds exactly one id, so the earlier clicks on the add button did not open a
    // profile as well.
    EXPECT_EQ(routes.chats(QStringLiteral("openUserProfile")), std::vector<qint64>{anna});
    EXPECT_EQ(addsSent().size(), 1);
}

TEST_F(ContactsScreenTest, AddingByUserNameDropsOneLeadingAtAndIgnoresBlanks) {
    signIn();
    ContactsScreen* screen = show();
    testsupport::renderPngSizes(nav.get(), QStringLiteral("contacts_empty"));
    // Blanks are trimmed and one "@" is dropped before the check for text, so both of these inputs
    // end up with nothing to send. The null sheet lets the calls run without an open one.
    runTask(screen->addFromSheet(nullptr, QStringLiteral("   ")));
    runTask(screen->addFromSheet(nullptr, QStringLiteral("@")));
    EXPECT_TRUE(addsSent().isEmpty());
    runTask(screen->addFromSheet(nullptr, QStringLiteral("@@anna")));
    runTask(screen->addFromSheet(nullptr, QStringLiteral(" @anna ")));
    // The session takes off any "@" left; what counts is that both were asked for.
    EXPECT_EQ(addsSent().size(), 2);
    // The second request names somebody who is a contact by then; the list still shows her once.
    EXPECT_EQ(contactNames(screen), QStringList{"anna"});
    EXPECT_FALSE(screen->addingFromSheet());
}

TEST_F(ContactsScreenTest, TheAddSheetClosesOnSuccessAndStaysOpenOnFailure) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    signIn();
    ContactsScreen* screen = show();
    // The task lasts as long as the sheet is open, so it is kept here and run to its end only
    // after the successful submit. Running it now would wait for a sheet nobody closes.
    auto sheet = screen->showAddSheet();
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("addContactSheet")) != nullptr; }));
    auto* field = overlay(QStringLiteral("addContactSheet"))->findChild<kit::TextField*>(QStringLiteral("addContactField"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("nobody_here"));
    QTest::mouseClick(overlay(QStringLiteral("addContactSheet"))->findChild<QAbstractButton*>(QStringLiteral("addContactSubmit")),
                      Qt::LeftButton);
    // Both halves are needed: addingFromSheet() is also false before the submit has begun, so the
    // sent request proves that the attempt took place.
    ASSERT_TRUE(waitUntil([&] { return addsSent().size() == 1 && !screen->addingFromSheet(); }));
    // A sheet about to close would do so in these events, which makes the check below meaningful.
    processQueuedEvents();
    EXPECT_NE(overlay(QStringLiteral("addContactSheet")), nullptr) << "a failure keeps the sheet and its text";
    EXPECT_EQ(field->text(), QStringLiteral("nobody_here"));

    // The same field is used again, which holds only because the failed attempt left the sheet in
    // place.
    field->setText(QStringLiteral("@anna"));
    QTest::mouseClick(overlay(QStringLiteral("addContactSheet"))->findChild<QAbstractButton*>(QStringLiteral("addContactSubmit")),
                      Qt::LeftButton);
    runTask(std::move(sheet));
    EXPECT_EQ(overlay(QStringLiteral("addContactSheet")), nullptr);
    // A message from the failed attempt may still be on show, in which case the new one waits in
    // the queue; either state is accepted.
    ASSERT_TRUE(waitUntil([&] {
        return kit::SnackBarHost::of(screen)->currentText() == L::accUsernameAddedToContacts(QStringLiteral("anna")) ||
               kit::SnackBarHost::of(screen)->queuedCount() > 0;
    }));
    EXPECT_EQ(contactNames(screen), QStringList{"anna"});
}

TEST_F(ContactsScreenTest, TheMenuOffersNoCallForABot) {
    // The order is part of the check. A bot gets the user's entries in the same order with "call"
    // taken out. menuValues is static, so no window or sign-in is needed.
    const struct {
        v1::AccountType type;
        QStringList values;
    } cases[] = {
        {v1::ACCOUNT_TYPE_USER, {"chat", "call", "profile", "", "remove", "block"}},
        {v1::ACCOUNT_TYPE_BOT, {"chat", "profile", "", "remove", "block"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactsScreen::menuValues(account(1, "x", c.type)), c.values);
}

TEST_F(ContactsScreenTest, RemovingAsksAndThenReloads) {
    signIn();
    // Added through the session before the window exists, so the screen's first load already
    // brings both.
    runTask(session->addContact(QStringLiteral("anna")));
    runTask(session->addContact(QStringLiteral("carl")));
    ContactsScreen* screen = show();
    ASSERT_EQ(contactNames(screen), (QStringList{"anna", "carl"}));
    // With two contacts there are no headings, so the first slot holds an account. It is copied
    // because the reload replaces the listing.
    const v1::Account anna = *screen->listing().contactAccounts.front();
    // The action stays suspended until the dialog is answered, so it is started here and run to
    // its end only after the click on confirm.
    auto removing = screen->runAction(QStringLiteral("remove"), anna);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("contactsRemoveDialog")) != nullptr; }));
    QTest::mouseClick(overlay(QStringLiteral("contactsRemoveDialog"))->findChild<QAbstractButton*>(QStringLiteral("confirmDialogConfirm")),
                      Qt::LeftButton);
    runTask(std::move(removing));
    EXPECT_EQ(contactNames(screen), QStringList{"carl"});
}

TEST_F(ContactsScreenTest, OfflineTheKnownListStaysQuietAndComingBackReloads) {
    signIn();
    runTask(session->addContact(QStringLiteral("anna")));
    ContactsScreen* screen = show();
    ASSERT_EQ(contactNames(screen), QStringList{"anna"});
    // 1000 is the WebSocket code for a normal closure; the session goes offline on it all the
    // same.
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
    // A reload that cannot reach the service leaves the known list as it is and reports no error.
    runTask(screen->reload());
    EXPECT_FALSE(screen->lastError().has_value());
    EXPECT_EQ(contactNames(screen), QStringList{"anna"});

    // Counted before the connection returns, so that a higher number later can only come from the
    // reload the screen starts by itself.
    const size_t before = requests(Body::kListContacts).size();
    // Reconnecting needs both kinds of time: the retry waits on the test clock, the socket on real
    // time. Each of up to 300 rounds gives the socket 20 ms and then moves the clock by 50 ms, so
    // neither side runs far ahead.
    for (qint64 spent = 0; spent < 15000 && session->state() != SessionState::online; spent += 50) {
        waitUntil([&] { return session->state() == SessionState::online; }, std::chrono::milliseconds(20));
        clock->advance(50);
    }
    ASSERT_EQ(session->state(), SessionState::online);
    ASSERT_TRUE(waitUntil([&] { return requests(Body::kListContacts).size() > before && !screen->loading(); }));
    EXPECT_FALSE(screen->lastError().has_value());
}

TEST_F(ContactsScreenTest, RendersInBothThemesAndLanguages) {
    const char* names[][2] = {{"dora", "Dora Smith"}, {"emil", "Emil"}, {"fenya", "Феня"},
                              {"gleb", "Глеб Иванов"}, {"helperbot", "Helper"}};
    // With the five names above this makes seven contacts, enough for the recently added section
    // to appear in the pictures.
    std::vector<const char*> usernames = {"anna", "carl"};
    for (auto& n : names) {
        // Wrapping the name in QByteArray compares the text; two const char pointers would be
        // compared by address.
        addPerson(n[0], n[1], QByteArray(n[0]) == "helperbot" ? v1::ACCOUNT_TYPE_BOT : v1::ACCOUNT_TYPE_USER);
        usernames.push_back(n[0]);
    }
    // Not added as a contact, so a search for "ann" has a directory result to show beside the
    // contact anna.
    addPerson("annika", "Annika");
    signIn();
    for (const char* u : usernames)
        runTask(session->addContact(QString::fromLatin1(u)));
    for (const char* lang : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(lang));
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            // Theme and language are set before show(), so each window is built under them from
            // the start.
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            ContactsScreen* screen = show();
            const QString name = QStringLiteral("contacts_%1_%2").arg(QString::fromLatin1(lang),
                                                                      brightness == kit::Brightness::dark ? "dark" : "light");
            testsupport::renderPngSizes(nav.get(), name);
            search(screen, QStringLiteral("ann"));
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_search"));
        }
    }
    // The theme applies to the whole process and outlives the window, so the default is put back
    // for later tests.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
