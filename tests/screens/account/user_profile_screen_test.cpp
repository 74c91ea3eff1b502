// Another user's profile against the loopback service: what privacy leaves
// visible, the contact and block toggles with their questions, writing and
// calling, and the contact tile following changes made elsewhere.
#include "screens/account/user_profile_screen.h"

#include "l10n/l10n.h"
#include "ui/settings_kit.h"

#include "screens/account/account_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLabel>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

class UserProfileScreenTest : public AccountFixture {
protected:
    UserProfileScreen* open(v1::Account account, UserProfileScreen::ContactsChanged onRemoved = {}) {
        return show(new UserProfileScreen(*session, std::move(account), std::move(onRemoved)));
    }
    v1::Account annasProfile() { return runTask(session->lookupProfile(QStringLiteral("anna"))); }
    QString text(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString tileTitle(const QString& name) const {
        testsupport::processQueuedEvents(); // tiles made anew are shown a turn later
        auto* item = find<SettingsItem>(name);
        return item ? item->titleLabel()->text() : QStringLiteral("<none>");
    }
    void tap(const QString& name) {
        QTest::mouseClick(find<QWidget>(name), Qt::LeftButton);
        testsupport::processQueuedEvents();
    }
};

TEST_F(UserProfileScreenTest, PrivacyHidesOnlyWhatIsMissing) {
    signIn("bob");
    // A set bit matters only when the value is missing: privacy 7 with empty fields gives the
    // hidden wording, while 6 with "Anna" and "hello" shows both. With no bits set, an empty name
    // reads as not set, and an empty bio gets no line at all.
    struct Row {
        const char* name;
        quint32 privacy;
        const char* displayName;
        const char* bio;
        QString shownName;
        QString bioShown; // "<none>" when there is no bio line
        bool hiddenAvatar;
    } rows[] = {
        {"everything hidden and empty", 1 | 2 | 4, "", "", L::nameHidden(), L::theBioIsHiddenByPrivacy(), true},
        {"present values win over the bits", 2 | 4, "Anna", "hello", "Anna", "hello", false},
        {"nothing hidden, nothing set", 0, "", "", L::noNameSet(), "<none>", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v1::Account a;
        a.set_id(anna);
        a.set_username("anna");
        a.set_display_name(row.displayName);
        a.set_bio(row.bio);
        a.set_privacy(row.privacy);
        open(a);
        EXPECT_EQ(text(QStringLiteral("userProfileName")), row.shownName);
        EXPECT_EQ(text(QStringLiteral("userProfileUsername")), "@anna");
        const QString bio = text(QStringLiteral("userProfileBio"));
        const QString note = text(QStringLiteral("userProfileBioHidden"));
        EXPECT_EQ(bio != "<none>" ? bio : note, row.bioShown);
        EXPECT_EQ(find<QWidget>(QStringLiteral("userProfileHiddenAvatar")) != nullptr, row.hiddenAvatar);
        // Exactly one of the two avatar widgets may exist, so both are checked against the same
        // flag.
        EXPECT_EQ(find<QWidget>(QStringLiteral("userProfileAvatar")) != nullptr, !row.hiddenAvatar);
    }
}

TEST_F(UserProfileScreenTest, ABannedAccountShowsOnlyThatItIsUnavailable) {
    signIn("bob");
    v1::Account a = annasProfile();
    // Set on the local copy only; the account is not banned on the service, so the page is judged
    // by the data it was given.
    a.set_banned(true);
    open(a);
    EXPECT_EQ(text(QStringLiteral("userProfileUnavailableText")), L::accountUnavailable());
    EXPECT_FALSE(find(QStringLiteral("userProfileWrite")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("userProfileContact")));
}

TEST_F(UserProfileScreenTest, AddingIsAtOnceRemovingAsksAndRunsTheCallback) {
    signIn("bob");
    int reloads = 0;
    // Counts how often the page reports a removal; adding a contact must leave it at 0.
    UserProfileScreen* screen = open(annasProfile(), [&reloads]() -> QCoro::Task<> {
        ++reloads;
        co_return;
    });
    EXPECT_EQ(tileTitle(QStringLiteral("userProfileContact")), L::chatsAddToContacts());
    runTask(screen->toggleContact());
    EXPECT_TRUE(screen->isContact());
    EXPECT_EQ(requests(Body::kAddContact).size(), 1u);
    EXPECT_FALSE(overlay(QStringLiteral("userProfileRemoveDialog"))) << "adding asks nothing";
    EXPECT_EQ(tileTitle(QStringLiteral("userProfileContact")), L::contactsRemove());
    EXPECT_EQ(reloads, 0);

    // Not passed to runTask yet: the coroutine stops at its question, and running it to the end
    // here would wait for an answer that nobody gives. The dialog is answered first and the task
    // finished afterwards.
    auto cancelled = screen->toggleContact();
    ASSERT_TRUE(answer(QStringLiteral("userProfileRemoveDialog"), QStringLiteral("confirmDialogCancel")));
    runTask(std::move(cancelled));
    EXPECT_TRUE(requests(Body::kRemoveContact).empty());
    EXPECT_TRUE(screen->isContact());

    auto removing = screen->toggleContact();
    ASSERT_TRUE(answer(QStringLiteral("userProfileRemoveDialog"), QStringLiteral("confirmDialogConfirm")));
    runTask(std::move(removing));
    EXPECT_FALSE(screen->isContact());
    // One call after three toggles: neither the add nor the cancelled removal ran the callback.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(tileTitle(QStringLiteral("userProfileContact")), L::chatsAddToContacts());
}

TEST_F(UserProfileScreenTest, BlockingAsksUnblockingDoesNot) {
    signIn("bob");
    open(annasProfile());
    tap(QStringLiteral("userProfileBlock"));
    ASSERT_TRUE(answer(QStringLiteral("userProfileBlockDialog"), QStringLiteral("userProfileBlockCancel")));
    // Cancelling sends no request and, as checked next, shows no notice.
    EXPECT_TRUE(requests(Body::kBlockUser).empty());
    EXPECT_FALSE(snack());

    tap(QStringLiteral("userProfileBlock"));
    ASSERT_TRUE(answer(QStringLiteral("userProfileBlockDialog"), QStringLiteral("userProfileBlockConfirm")));
    ASSERT_TRUE(waitUntil([&] { return session->isBlocked(anna); }));
    // Waited for separately from the session, because the tile is redrawn in response to the
    // change and may lag behind it.
    ASSERT_TRUE(waitUntil([&] { return tileTitle(QStringLiteral("userProfileBlock")) == L::privUnblock(); }));
    EXPECT_EQ(snack(), L::accountUsernameHasBeenBlocked("anna"));

    // Removes the notice about blocking, so the one read at the end can only be about unblocking.
    kit::SnackBarHost::of(nav.get())->clear();
    tap(QStringLiteral("userProfileBlock"));
    ASSERT_TRUE(waitUntil([&] { return !session->isBlocked(anna); }));
    // Checked once the unblock has gone through, so it did not depend on any answer.
    EXPECT_FALSE(overlay(QStringLiteral("userProfileBlockDialog")));
    ASSERT_TRUE(waitUntil([&] { return tileTitle(QStringLiteral("userProfileBlock")) == L::blockTheUser(); }));
    EXPECT_EQ(snack(), L::accountUsernameHasBeenUnblocked("anna"));
}

TEST_F(UserProfileScreenTest, WritingAndCallingGoThroughThePrivateChat) {
    signIn("bob");
    UserProfileScreen* screen = open(annasProfile());
    runTask(screen->openChat());
    runTask(screen->call());
    const std::vector<qint64> opened = routes.chats(QStringLiteral("openChat"));
    const std::vector<qint64> called = routes.chats(QStringLiteral("launchAudioCall"));
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(called.size(), 1u);
    // Both routes received the same chat id, so calling reuses the chat that writing opened and
    // does not make a second one.
    EXPECT_EQ(opened[0], called[0]);
    // The route can be taken before the session holds the chat itself, and the pointer below is
    // dereferenced.
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(opened[0]) != nullptr; }));
    const v1::Chat* chat = session->chatOf(opened[0]);
    EXPECT_EQ(chat->type(), v1::CHAT_TYPE_PRIVATE);
}

TEST_F(UserProfileScreenTest, AContactAddedElsewhereShowsOnceTheContactsAreLoaded) {
    signIn("bob");
    // The list is loaded before the page opens, so the page starts from a known "not a contact".
    runTask(session->ensureContactsLoaded());
    UserProfileScreen* screen = open(annasProfile());
    EXPECT_FALSE(screen->isContact());
    runTask(session->addContact(QStringLiteral("anna"))); // as from the contacts tab
    // Nothing on the page was touched, so the change must have reached it through the session.
    ASSERT_TRUE(waitUntil([&] { return screen->isContact(); }));
    EXPECT_EQ(tileTitle(QStringLiteral("userProfileContact")), L::contactsRemove());
}

TEST_F(UserProfileScreenTest, AProfileLinkLooksTheUserUpAndAFailureIsShown) {
    signIn("bob");
    // An empty page that serves as the context from which the profile is opened.
    show(new QWidget);
    QWidget* context = nav->top();
    // With no such user the task ends by itself: the failure becomes a notice naming the user and
    // is not thrown to the caller.
    runTask(openProfileByUsername(context, *session, QStringLiteral("@nobody")));
    EXPECT_TRUE(snack() && snack()->contains(QStringLiteral("nobody")));
    // Kept and not run to its end, since the page has to be inspected while it is up; the task is
    // finished only after the pop.
    auto opening = openProfileByUsername(context, *session, QStringLiteral("@anna"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UserProfileScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(static_cast<UserProfileScreen*>(nav->top())->account().id(), anna);
    nav->pop();
    runTask(std::move(opening));
}

TEST_F(UserProfileScreenTest, Renders) {
    signIn("bob");
    // Blocked first, so the rendered pages show the block tile in its unblock form.
    runTask(session->block(QStringLiteral("anna")));
    v1::Account hidden = annasProfile();
    hidden.set_privacy(1 | 4);
    // A bio that is present is shown whatever the bits say, so setting privacy alone would not
    // change that part of the page.
    hidden.clear_bio();
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            // Applied before the pages are opened, so each is built under the theme and language
            // in its file name.
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            const QString suffix = QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language);
            open(annasProfile());
            testsupport::renderPngSizes(nav.get(), QStringLiteral("user_profile_") + suffix);
            // open() takes the account by value, so hidden stays intact for the next round.
            open(hidden);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("user_profile_hidden_") + suffix);
        }
    }
}

} // namespace
