/*
 * Drives the search screen against a fake service and checks what it lists and where its rows
 * lead. A test first creates chats and messages on the service, then signs in, shows the screen
 * and types. Results from the device appear at once, while the directory answers only after a
 * debounce that runs on the test clock, so tests advance that clock and wait. Taps end up in
 * RecordingRoutes instead of opening real screens. A few tests skip the screen and call
 * searchDevice or layoutHighlighted directly.
 */
#include "screens/home/search_screen.h"

#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "l10n/l10n.h"
#include "models/chat_list_fixture.h"
#include "models/search_results_model.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/search_results_delegate.h"
#include "store/local_db.h"
#include "ui/directory_search.h"

#include "support/recording_routes.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using chatlisttest::ChatListFixture;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;
using Kind = SearchRow::Kind;
using Body = v1::Envelope;

// The signed-in user is bob, so a chat without him among its members is not in his list. Call
// signIn() before show(), which dereferences the session.
class SearchScreenTest : public ChatListFixture {
protected:
    SearchScreenTest() { kit::AnimationPolicy::setSource([] { return false; }); }
    ~SearchScreenTest() override {
        // The navigator goes first, taking the screen with it, while the session and routes the
        // screen was given still exist and animations are still off.
        nav.reset();
        kit::AnimationPolicy::setSource({});
    }
    // A public community that the directory finds; anna owns it.
    qint64 community(v1::ChatType type, const QString& title, const QString& username, QList<qint64> members = {}) {
        // Anna is put in front of the given members and counted with them, so {bob} yields a
        // member count of 2. With the default empty list bob is no member, and only the directory
        // can find the community for him.
        members.prepend(anna);
        const qint64 id = chat(type, members, title);
        service.editChat(id, [&](v1::Chat& c) {
            c.set_username(username.toStdString());
            c.set_is_public(true);
            c.set_member_count(members.size());
        });
        return id;
    }
    void show(int width = 1280, int height = 720) {
        // May be called again within a test: the assignment destroys the previous navigator and
        // its screen, and the raw screen pointer is set anew just below.
        nav = std::make_unique<kit::Navigator>();
        nav->setRoot(new QWidget);
        screen = new SearchScreen(*session, routes);
        nav->pushDetached(screen);
        nav->resize(width, height);
        nav->show();
        // Keyboard focus is only given inside an active window, and several tests check
        // hasFocus().
        nav->activateWindow();
        processQueuedEvents();
    }
    void type(const QString& text) {
        screen->field()->setText(text);
        processQueuedEvents();
    }
    // Types the query and lets the directory answer.
    bool searchEverywhere(const QString& text) {
        type(text);
        clock->advance(DirectorySearch::debounceMs);
        // busy() is already true while the debounce is pending, so this wait covers the request
        // and its answer. The result is false if the directory is still busy when the wait gives
        // up.
        return waitUntil([&] { return !screen->directory().busy(); });
    }
    std::vector<SearchRow> rows(Kind kind) const {
        std::vector<SearchRow> out;
        for (const SearchRow& r : screen->model()->rows())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    QStringList titles(Kind kind) const {
        QStringList out;
        for (const SearchRow& r : rows(kind))
            out << r.title;
        return out;
    }
    // The index counts rows of every kind, section headings included, so it can be passed to
    // activateRow() or the model's index(). It is -1 when no row fits.
    int rowOf(Kind kind, const QString& title) const {
        const auto& all = screen->model()->rows();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == kind && all[i].title == title)
                return int(i);
        return -1;
    }
    // Adds up the account and channel requests, so zero means that neither half of the directory
    // was asked.
    size_t directoryRequests() const {
        return requests(Body::kSearchAccounts).size() + requests(Body::kSearchChannels).size();
    }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    testsupport::RecordingRoutes routes; // where the taps led; outlives the screen
    std::unique_ptr<kit::Navigator> nav;
    SearchScreen* screen = nullptr;
    // Where the taps led, in order.
    std::vector<qint64> opened() const { return routes.chats(QStringLiteral("openChat")); }
    QStringList profiles() const { return routes.texts(QStringLiteral("openProfileByUsername")); }
    QStringList previews() const { return routes.texts(QStringLiteral("openChannelPreview")); }
};

TEST_F(SearchScreenTest, TheStartViewExplainsAndListsTheFiveMostRecentChats) {
    std::vector<qint64> groups;
    for (int i = 0; i < 6; ++i) {
        groups.push_back(chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Group %1").arg(i)));
        post(groups.back(), anna, QStringLiteral("hello"));
        // Gives each group's message its own time, which makes "most recent" well defined. With
        // six groups and room for five, "Group 0" is the one left out.
        tick();
    }
    signIn();
    show();
    EXPECT_TRUE(screen->showsStartView());
    EXPECT_TRUE(screen->field()->hasFocus());
    EXPECT_EQ(titles(Kind::section), QStringList{L::srchRecent()});
    EXPECT_EQ(titles(Kind::chat), (QStringList{"Group 5", "Group 4", "Group 3", "Group 2", "Group 1"}));
    EXPECT_TRUE(screen->clearButton()->isHidden());

    // Blanks are no query, yet there is something to clear.
    type(QStringLiteral("   "));
    EXPECT_TRUE(screen->showsStartView());
    EXPECT_FALSE(screen->clearButton()->isHidden());
    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->field()->text().isEmpty());
    EXPECT_TRUE(screen->clearButton()->isHidden());
    EXPECT_TRUE(screen->field()->hasFocus());
}

TEST_F(SearchScreenTest, OneCharacterSearchesTheDeviceAndTellsThatTheDirectoryNeedsMore) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    post(team, anna, QStringLiteral("Drafts are ready"));
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, anna, QStringLiteral("nothing to see"));
    signIn();
    show();
    type(QStringLiteral("d"));
    EXPECT_FALSE(screen->showsStartView());
    EXPECT_EQ(titles(Kind::chat), QStringList{"Design team"});
    // A message row is titled with its chat's name. "Drafts are ready" contains the "d", so the
    // same title shows up here as well as among the chats.
    EXPECT_EQ(titles(Kind::message), QStringList{"Design team"});
    ASSERT_NE(screen->status(), nullptr);
    EXPECT_EQ(screen->status()->message(), L::srchTooShort());
    // Gives a search that was wrongly scheduled the chance to fire before the requests are
    // counted.
    clock->advance(1000);
    processQueuedEvents();
    EXPECT_EQ(directoryRequests(), 0u);

    // A matching message that arrives is listed at once.
    tick();
    post(withAnna, anna, QStringLiteral("Done, see the doc"));
    ASSERT_TRUE(waitUntil([&] { return titles(Kind::message).size() == 2; }));
    // The newer hit goes to the top, and a private chat's message is titled with the partner's
    // name.
    EXPECT_EQ(titles(Kind::message).front(), "Anna Petrova");
}

TEST_F(SearchScreenTest, TheUsersOwnMessageReadsAsTheirsUnderThePartnersName) {
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, bob, QStringLiteral("Lunch at noon?"));
    post(withAnna, anna, QStringLiteral("Lunch sounds good"));
    signIn();
    show();
    type(QStringLiteral("lunch"));
    ASSERT_TRUE(waitUntil([&] { return rows(Kind::message).size() == 2; }));
    QStringList subtitles;
    for (const SearchRow& row : rows(Kind::message)) {
        EXPECT_EQ(row.title, "Anna Petrova");
        subtitles << row.subtitle;
    }
    // No tick separates the two posts, so their order is not relied on. Only bob's own message
    // carries the chatsYou() prefix.
    subtitles.sort();
    EXPECT_EQ(subtitles, (QStringList{"Lunch sounds good", L::chatsYou() + "Lunch at noon?"}));
}

TEST_F(SearchScreenTest, OfflineTheGlobalSectionSaysSoWhileLocalResultsStay) {
    chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    signIn();
    show();
    service.endpoint().closeWebSockets(1000);
    // The session learns of the closed socket asynchronously. Typing earlier could still start an
    // ordinary directory search.
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
    type(QStringLiteral("design"));
    EXPECT_EQ(titles(Kind::chat), QStringList{"Design team"});
    EXPECT_EQ(screen->status()->message(), L::srchOfflineGlobal());
    EXPECT_EQ(directoryRequests(), 0u);
}

TEST_F(SearchScreenTest, DirectoryRowsLeaveOutWhatTheChatsShowAndOpenWhatFits) {
    const qint64 annika = addPerson("annika", "Annika");
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, anna, QStringLiteral("hi"));
    // Bob is a member here, so this channel is one of his chats. The next one lacks him and can
    // only come from the directory.
    const qint64 fans = community(v1::CHAT_TYPE_CHANNEL, QStringLiteral("Anna fans"), QStringLiteral("annafans"), {bob});
    community(v1::CHAT_TYPE_CHANNEL, QStringLiteral("Annals of history"), QStringLiteral("annals"));
    signIn();
    show();
    // The leading "@" and the capital do not count: the query finds the same names as "ann".
    ASSERT_TRUE(searchEverywhere(QStringLiteral("@Ann")));
    ASSERT_FALSE(screen->directory().accounts().isEmpty());
    QStringList chats = titles(Kind::chat);
    chats.sort();
    EXPECT_EQ(chats, (QStringList{"Anna Petrova", "Anna fans"}));
    // Anna and her fans' channel are already among the chats; the rest sorts by address.
    EXPECT_EQ(titles(Kind::community), QStringList{"Annals of history"});
    EXPECT_EQ(titles(Kind::person), QStringList{"Annika"});
    // People and communities share one order: "annals" sorts before "annika" because "a" comes
    // before "i".
    EXPECT_LT(rowOf(Kind::community, "Annals of history"), rowOf(Kind::person, "Annika"));
    EXPECT_TRUE(screen->status()->message().isEmpty());
    EXPECT_EQ(rows(Kind::person).front().accountId, annika);

    // The kind of row decides the route: a person opens a profile by user name, a community a
    // preview by user name, and a chat opens by its id.
    screen->activateRow(rowOf(Kind::person, "Annika"));
    EXPECT_EQ(profiles(), QStringList{"annika"});
    screen->activateRow(rowOf(Kind::community, "Annals of history"));
    EXPECT_EQ(previews(), QStringList{"annals"});
    screen->activateRow(rowOf(Kind::chat, "Anna fans"));
    EXPECT_EQ(opened(), std::vector<qint64>{fans});
}

TEST_F(SearchScreenTest, TheDirectoryFindingNothingSaysSoAfterItsAnswer) {
    signIn();
    show();
    type(QStringLiteral("zzqx"));
    // The directory counts as busy from the moment of typing, before the debounce has run out. The
    // status stays empty until then, so the screen does not claim a result it lacks.
    EXPECT_TRUE(screen->directory().busy());
    EXPECT_TRUE(screen->status()->message().isEmpty());
    // This note is already there while the directory is still pending.
    EXPECT_EQ(titles(Kind::note), QStringList{L::srchNothing()});
    clock->advance(DirectorySearch::debounceMs);
    ASSERT_TRUE(waitUntil([&] { return !screen->directory().busy(); }));
    EXPECT_EQ(screen->status()->message(), L::srchNothingHint());
    EXPECT_TRUE(rows(Kind::message).empty());
}

TEST_F(SearchScreenTest, MessagesOfHiddenChatsNeverShowAndOnlyTheThirtyNewestDo) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Team"));
    for (int i = 0; i < 50; ++i) {
        post(team, anna, QStringLiteral("needle %1").arg(i));
        tick();
    }
    const qint64 secret = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Secret"));
    // The newest message of all, so it would head the hits if hiding the chat did not keep it out.
    post(secret, anna, QStringLiteral("needle in the secret chat"));
    signIn();
    session->hideChatLocally(secret);
    processQueuedEvents();

    const DeviceMatches found = searchDevice(*session, QStringLiteral("  needle "));
    ASSERT_EQ(found.messageHits.size(), size_t(DeviceMatches::maxMessageHits));
    EXPECT_EQ(found.messageHits.front().text, "needle 49");
    // Fifty messages numbered 0 to 49, cut to the thirty newest, leave 49 down to 20.
    EXPECT_EQ(found.messageHits.back().text, "needle 20");
    for (const SearchHit& hit : found.messageHits)
        EXPECT_EQ(hit.chatId, team);
    EXPECT_TRUE(searchDevice(*session, QStringLiteral("secret")).chatHits.empty());
    // A blank query finds nothing rather than matching every message.
    EXPECT_TRUE(searchDevice(*session, QStringLiteral(" ")).messageHits.empty());
}

TEST_F(SearchScreenTest, ChatsSortByRelevanceThenByTheirPlaceAndDatabaseOnlyChatsComeLast) {
    const qint64 crew = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design crew"));
    post(crew, anna, QStringLiteral("hi"));
    tick();
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, anna, QStringLiteral("hi"));
    tick();
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    post(team, anna, QStringLiteral("hi"));
    signIn();
    // A chat the database holds that the chat list does not show.
    v1::Chat stored;
    // The offset keeps the id clear of the chats made above. Writing straight to the database
    // bypasses the chat list.
    stored.set_id(team + 1000);
    stored.set_type(v1::CHAT_TYPE_GROUP);
    stored.set_title("Design archive");
    session->localDb()->upsertChat(stored);

    const DeviceMatches design = searchDevice(*session, QStringLiteral("design"));
    // All three titles start with the query and tie on rank. Team was posted to after crew, so it
    // stands higher in the list, and the stored chat has no place there at all.
    EXPECT_EQ(design.chatHits, (std::vector<qint64>{team, crew, team + 1000}));
    // Anna's user name starts with the query (2) before a title that does (3).
    EXPECT_EQ(searchDevice(*session, QStringLiteral("an")).chatHits.front(), withAnna);
    // Anna does not match "design", yet her chat is in the map: it is filled whatever the query,
    // so that directory rows can find an existing chat.
    EXPECT_EQ(design.peerChats.at(anna), withAnna);
    // Holds the groups from the chat list, but neither the private chat nor the one known only to
    // the database.
    EXPECT_EQ(design.communityChatIds, (std::set<qint64>{crew, team}));
}

TEST_F(SearchScreenTest, ChatRowsNameTheirKindAndOpenByClickAndByKeyboard) {
    const qint64 fav = chat(v1::CHAT_TYPE_FAVORITES, {bob});
    post(fav, bob, QStringLiteral("note to self"));
    const qint64 news = community(v1::CHAT_TYPE_CHANNEL, QStringLiteral("Note news"), QStringLiteral("notenews"), {bob});
    const qint64 withCarl = chat(v1::CHAT_TYPE_PRIVATE, {bob, carl});
    post(withCarl, carl, QStringLiteral("hey"));
    signIn();
    show();
    type(QStringLiteral("note"));
    ASSERT_EQ(rows(Kind::chat).size(), 1u);
    EXPECT_EQ(rows(Kind::chat).front().chatId, news);
    EXPECT_EQ(rows(Kind::chat).front().trailing, L::chatsKindChannel());
    // The favorites chat does not match "note" by name, only through the message in it, so it
    // appears under messages and not under chats.
    EXPECT_EQ(titles(Kind::message), QStringList{L::favorites()});
    // The saved-messages chat has no title of its own: it is found by its name in the list.
    type(QStringLiteral("saved"));
    ASSERT_EQ(rows(Kind::chat).size(), 1u);
    EXPECT_EQ(rows(Kind::chat).front().chatId, fav);
    EXPECT_EQ(rows(Kind::chat).front().trailing, L::favorites());

    type(QStringLiteral("carl"));
    ASSERT_EQ(rows(Kind::chat).size(), 1u);
    EXPECT_EQ(rows(Kind::chat).front().subtitle, "@carl");
    EXPECT_EQ(rows(Kind::chat).front().trailing, L::srchPerson());

    const int row = rowOf(Kind::chat, rows(Kind::chat).front().title);
    // visualRect() gives viewport coordinates, which is why the click goes to the viewport and not
    // to the view itself.
    const QRect rect = screen->view()->visualRect(screen->model()->index(row, 0));
    QTest::mouseClick(screen->view()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(opened(), std::vector<qint64>{withCarl});
    // Down moves the focus from the field into the list, where Return opens the current row. The
    // routes keep the earlier click, so carl's chat is recorded twice.
    QTest::keyClick(screen->field(), Qt::Key_Down);
    EXPECT_TRUE(screen->view()->hasFocus());
    QTest::keyClick(screen->view(), Qt::Key_Return);
    EXPECT_EQ(opened(), (std::vector<qint64>{withCarl, withCarl}));
}

TEST(SearchHighlight, LongTextEndsInAnEllipsisOnItsLastLineAndMarksStopThere) {
    const QFont font;
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi");
    QTextLayout layout;
    // "eta" also occurs inside "beta", "zeta" and "theta", so there are matches on both sides of
    // the cut after two narrow lines.
    layoutHighlighted(layout, text, QStringLiteral("eta"), font, 120, 2);
    ASSERT_EQ(layout.lineCount(), 2);
    EXPECT_TRUE(layout.text().endsWith(QChar(0x2026)));
    for (const auto& range : layout.formats())
        EXPECT_LE(range.start + range.length, layout.text().size() - 1);
    QTextLayout oneLine;
    // The line break does not start a new line, although two are allowed. It still takes up one
    // character, so "line" is marked from 6, after the five letters of "short", and case is
    // ignored.
    layoutHighlighted(oneLine, QStringLiteral("short\nline"), QStringLiteral("LINE"), font, 1000, 2);
    EXPECT_EQ(oneLine.lineCount(), 1);
    ASSERT_EQ(oneLine.formats().size(), 1);
    EXPECT_EQ(oneLine.formats().front().start, 6);
}

// The screen as a user sees it: the start view and results, both themes, languages and sizes.
TEST_F(SearchScreenTest, RendersTheStartViewAndResults) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna, carl}, QStringLiteral("Design team"));
    post(team, anna, QStringLiteral("The new icons are in the shared folder"));
    tick();
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, anna,
         QStringLiteral("Do not forget the new icons for the release: the long version of the list with all the sizes "
                        "and the dark variants, please"));
    tick();
    const qint64 fav = chat(v1::CHAT_TYPE_FAVORITES, {bob});
    post(fav, bob, QStringLiteral("New ideas"));
    addPerson("newton", "Isaac Newton");
    addPerson("newsbot", "News bot", v1::ACCOUNT_TYPE_BOT);
    // Bob is no member, so the channel shows up as a directory row beside the two people.
    community(v1::CHAT_TYPE_CHANNEL, QStringLiteral("Newsroom daily"), QStringLiteral("newsroom"));
    signIn();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        for (const char* language : {"en", "ru"}) {
            // Overrides the fixture's English for one pass and ends with it. The screen is built
            // inside this scope, after the theme is set, so it starts out with both.
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            const QString suffix = QStringLiteral("%1_%2").arg(brightness == kit::Brightness::light ? "light" : "dark",
                                                               language);
            show();
            testsupport::renderPngSizes(nav.get(), QStringLiteral("search_start_") + suffix);
            ASSERT_TRUE(searchEverywhere(QStringLiteral("new")));
            // Makes sure the directory rows have arrived, or the picture would show local results
            // only.
            EXPECT_FALSE(rows(Kind::person).empty());
            testsupport::renderPngSizes(nav.get(), QStringLiteral("search_results_") + suffix);
            type(QStringLiteral("n"));
            testsupport::renderPngSizes(nav.get(), QStringLiteral("search_short_") + suffix);
        }
    }
    // The theme is global, so the light one is put back for whichever test runs next.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
