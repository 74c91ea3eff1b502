// The directory's community row and the connection banner offscreen, over a
// real session: what they show, how they tap and how much room they take.
// ZUNO_RENDER_DIR=… also renders a directory result page in its states.
#include "ui/community_row.h"
#include "ui/connection_banner.h"
#include "ui/directory_search.h"

#include "kit/clamped_label.h"
#include "kit/fields.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "l10n/l10n.h"
#include "ui/avatars/avatar.h"
#include "ui/list_kit.h"

#include "directory_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/session_told.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace zuno;
using namespace directorytest;
using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

// Each chat gets the same id, 70, so rows built from it differ only by the arguments. The avatar
// id is set even when it is an empty string, which leaves it to the row to read that as no
// picture.
v1::Chat community(v1::ChatType type, const char* title, const char* username, qint64 members = 0,
                   bool byRequest = false, const char* avatar = "") {
    v1::Chat chat;
    chat.set_id(70);
    chat.set_type(type);
    chat.set_title(title);
    chat.set_username(username);
    chat.set_member_count(members);
    chat.set_join_requests_required(byRequest);
    chat.set_avatar_file_id(avatar);
    return chat;
}

// A row takes a session as well as a chat, so the sign-in happens before each test body and
// *session can be used from its first line.
class CommunityRowTest : public SignedInFixture {
protected:
    void SetUp() override { signIn(); }
};

TEST_F(CommunityRowTest, NameAndDetailLineFollowTheKindOfCommunity) {
    // The locale has to be set before the table below: the expected texts come from L:: calls that
    // run while the table is being built.
    testsupport::ScopedLocale en(QStringLiteral("en"));
    const struct {
        const char* what;
        v1::Chat chat;
        QString name;
        QString detail;
        QString icon;
    } cases[] = {
        {"a group taking join requests has three parts",
         community(v1::CHAT_TYPE_GROUP, "Hikers", "hikers", 1234, true), QStringLiteral("Hikers"),
         QStringLiteral("@hikers · ") + L::membersCount(1234) + QStringLiteral(" · ") + L::srchByRequests(),
         QStringLiteral("people_outline")},
        {"a channel without a title is named by its address",
         community(v1::CHAT_TYPE_CHANNEL, "", "daily", 1), QStringLiteral("@daily"),
         QStringLiteral("@daily · ") + L::subscribersCount(1), QStringLiteral("campaign")},
        {"every type but a group reads as a channel",
         community(v1::CHAT_TYPE_UNSPECIFIED, "Odd", "odd", 5), QStringLiteral("Odd"),
         QStringLiteral("@odd · ") + L::subscribersCount(5), QStringLiteral("campaign")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row gets default options here: no query to mark, no tap handler and no trailing
        // view.
        CommunityRow row(c.chat, *session, {});
        EXPECT_EQ(row.nameLabel()->text(), c.name);
        EXPECT_EQ(row.detailLabel()->text(), c.detail);
        EXPECT_EQ(row.avatar()->options().icon, c.icon);
        // The avatar is given the name as shown, not the raw title. For the channel with an empty
        // title that is "@daily".
        EXPECT_EQ(row.avatar()->options().name, c.name);
        EXPECT_EQ(row.avatar()->options().radius, 26);
        EXPECT_FALSE(row.avatar()->options().avatarFileId) << "an empty file id is no picture";
    }
    // The other side of the empty id above: with "file-7" in the chat the avatar option holds a
    // value, and it is that id unchanged.
    CommunityRow withPicture(community(v1::CHAT_TYPE_GROUP, "G", "g", 2, false, "file-7"), *session, {});
    EXPECT_EQ(withPicture.avatar()->options().avatarFileId, QStringLiteral("file-7"));
}

TEST_F(CommunityRowTest, ServerTextStaysPlainAndTheQueryIsMarked) {
    const QString hostile = QStringLiteral("<b>x</b><img src=x>");
    v1::Chat chat = community(v1::CHAT_TYPE_CHANNEL, "", "x", 3);
    // The title is replaced after the chat is built because the helper takes C strings and the
    // test also needs the same text as a QString to compare with.
    chat.set_title(hostile.toStdString());
    CommunityRow row(chat, *session, {.query = QStringLiteral("img")});
    EXPECT_EQ(row.nameLabel()->text(), hostile);
    EXPECT_EQ(row.detailLabel()->textFormat(), Qt::PlainText);
    // Marking splits the title around the match without changing it: 9 characters before "img",
    // the match flagged true, then the rest. Joined together, the pieces give the title back, tags
    // included, so markup is shown as typed.
    const std::vector<TextPiece> expected{{QStringLiteral("<b>x</b><"), false}, {QStringLiteral("img"), true},
                                          {QStringLiteral(" src=x>"), false}};
    EXPECT_EQ(row.nameLabel()->pieces(), expected);
}

TEST_F(CommunityRowTest, TapsByMouseEnterAndSpaceAndShowsTheRingOnlyFromTheKeyboard) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The line edit is there to give the keyboard a place to start from, so that Tab can carry the
    // focus into the row.
    auto* before = new QLineEdit(&window);
    column->addWidget(before);
    int taps = 0;
    auto* row = new CommunityRow(community(v1::CHAT_TYPE_GROUP, "Hikers", "hikers", 3), *session,
                                 {.query = {}, .onTap = [&] { ++taps; }}, &window);
    column->addWidget(row);
    window.resize(500, 200);
    window.show();
    // A widget reports focus only while its window is the active one. Without this call the
    // hasFocus() check below could fail although Tab had worked.
    QApplication::setActiveWindow(&window);
    // No trailing view was passed, so the row has to supply its own chevron.
    ASSERT_TRUE(row->findChild<kit::IconView*>(QStringLiteral("communityRowChevron")));

    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(kit::FocusMarks::shown(row)) << "a click shows no ring";

    // The focus goes back to the field first, so the row receives it through a real Tab press. How
    // the focus arrived is what decides about the ring: the click above showed none.
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(row->hasFocus());
    EXPECT_TRUE(kit::FocusMarks::shown(row));
    QTest::keyClick(row, Qt::Key_Return);
    // Qt has two codes here: Key_Return for the main key and Key_Enter for the one on the keypad.
    // The row has to accept both.
    QTest::keyClick(row, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(row, Qt::Key_Space);
    // One tap from the mouse and one from each of the three keys make 4. A key that triggered
    // twice, on press and on release, would show up here.
    EXPECT_EQ(taps, 4);
    QTest::keyClick(row, Qt::Key_A);
    EXPECT_EQ(taps, 4);
}

TEST_F(CommunityRowTest, AGivenTrailingViewReplacesTheChevron) {
    // The badge is created without a parent. The row adopts it, as the parent check below
    // confirms, so it is deleted together with the row and must not be deleted here.
    auto* badge = new SearchKindBadge(QStringLiteral("channel"));
    CommunityRow row(community(v1::CHAT_TYPE_CHANNEL, "News", "news", 3), *session, {.trailing = badge});
    EXPECT_EQ(row.trailing(), badge);
    EXPECT_EQ(badge->parentWidget(), &row);
    EXPECT_FALSE(row.findChild<kit::IconView*>(QStringLiteral("communityRowChevron")));
}

// ---- ConnectionBanner -------------------------------------------------------

class ConnectionBannerTest : public SignedInFixture {
protected:
    // The banner above a list, as the administration screens place it.
    void place(ZunoSession& s) {
        // Remembered for settleLayout(), which has to wait on the session the banner watches; in
        // some tests that is not the fixture's own.
        watched = &s;
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        banner = new ConnectionBanner(s, window.get());
        column->addWidget(banner);
        below = new QLabel(QStringLiteral("list"), window.get());
        // The stretch gives the label all the height the banner leaves. With margins and spacing
        // at zero, the label's y is then exactly the banner's height.
        column->addWidget(below, 1);
        window->resize(600, 300);
        window->show();
        settleLayout();
    }
    // The banner follows what the session has told, a turn or more after a change.
    void settleLayout() {
        // An ASSERT in a helper leaves only the helper. If the wait fails, the failure is
        // recorded, the layout is not refreshed and the calling test goes on.
        ASSERT_TRUE(testsupport::waitChangesTold(*watched));
        testsupport::processQueuedEvents();
        // Applies the new heights now instead of at the next layout event, so a test can read y()
        // and height() right after this call.
        window->layout()->activate();
    }
    // Gives an empty string both when the label is missing and when it is hidden.
    // isVisibleTo(banner) asks about the label relative to the banner, so the answer does not
    // depend on whether the window itself is on screen.
    QString shownText() const {
        auto* label = banner->findChild<kit::ClampedLabel*>(QStringLiteral("connectionBannerText"));
        return label && label->isVisibleTo(banner) ? label->text() : QString();
    }

    // Not owned. A test that passes a local session has to keep it alive for as long as the window
    // stands.
    ZunoSession* watched = nullptr;
    // Owns the banner and the label through Qt's parent links; the two raw pointers below dangle
    // once it is reset.
    std::unique_ptr<QWidget> window;
    ConnectionBanner* banner = nullptr;
    QLabel* below = nullptr;
};

TEST_F(ConnectionBannerTest, OnlineItTakesNoRoomAndEachOtherStateHasItsStrip) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Signing in is left to the test and not done in SetUp(), because the other tests of this
    // fixture watch a session that never signs in.
    signIn();
    place(*session);
    EXPECT_FALSE(banner->showsBanner());
    EXPECT_EQ(banner->height(), 0);
    EXPECT_EQ(below->y(), 0) << "the list starts at the top";
    EXPECT_EQ(shownText(), QString());

    // Set before the drop, so that the next hello is already held back. Otherwise the reconnect
    // could finish before the connecting state had been looked at.
    service.setReplyDelay(Body::kHello, 5s);
    dropConnection();
    settleLayout();
    EXPECT_EQ(shownText(), L::theServiceIsTemporarilyUnavailableActions());
    EXPECT_EQ(banner->iconName(), QStringLiteral("cloud_off"));
    EXPECT_GT(banner->height(), 0);
    // The strip pushes the list down by its own height and does not cover it.
    EXPECT_EQ(below->y(), banner->height());

    // The reconnect starts and waits for the service's hello.
    ASSERT_TRUE(advanceUntil([&] { return session->state() == SessionState::connecting; }));
    settleLayout();
    EXPECT_EQ(shownText(), QStringLiteral("Connecting…"));
    EXPECT_EQ(banner->iconName(), QStringLiteral("sync"));

    reconnect();
    settleLayout();
    // Back online the strip gives its room back; a banner that only hid its text would still leave
    // a gap here.
    EXPECT_EQ(banner->height(), 0);
    EXPECT_EQ(below->y(), 0);
}

TEST_F(ConnectionBannerTest, SignedOutItAsksForASignInInEitherLanguage) {
    // A second session beside the fixture's, never signed in, so it stays idle and the banner has
    // only the missing sign-in to report.
    auto signedOut = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    ASSERT_EQ(signedOut->state(), SessionState::idle);
    place(*signedOut);
    // std::pair turns both literals into pointers, so the two entries have one type although the
    // texts differ in length. The same banner is read in both languages with no settling between,
    // so its text has to follow the locale at once.
    for (const auto& [code, text] : {std::pair{"ru", u"Требуется вход"}, std::pair{"en", u"Sign-in required"}}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(code));
        EXPECT_EQ(shownText(), QString::fromUtf16(text)) << code;
    }
    EXPECT_EQ(banner->iconName(), QStringLiteral("lock_outline"));
    // The banner watches the local session, which ends with this function, while the window is a
    // fixture member and would live longer. The window therefore goes first.
    window.reset();
    signedOut->dispose();
}

TEST_F(ConnectionBannerTest, ItsColourFollowsTheThemeOver200ms) {
    auto signedOut = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    place(*signedOut);
    // Taken as a copy before the theme changes, since it is compared again after two theme
    // switches.
    const QColor light = kit::theme().color(kit::ColorRole::surfaceContainerHighest);
    EXPECT_EQ(banner->currentColor(), light);

    kit::applyTheme(kit::buildTheme(kit::Brightness::dark, QColor(kit::colors::defaultAccent)));
    const QColor dark = kit::theme().color(kit::ColorRole::surfaceContainerHighest);
    // If both themes had the same colour, the checks below would say nothing about the animation,
    // so the test stops here.
    ASSERT_NE(light, dark);
    // The target changes at once with the theme; the current colour follows it as the clock runs.
    EXPECT_EQ(banner->targetColor(), dark);
    EXPECT_EQ(banner->currentColor(), light) << "the change starts from the old colour";
    // Two steps of 100 ms on the fixture's clock cover the 200 ms exactly. At the half only
    // "neither end" is checked, which leaves the easing curve free to change.
    clock->advance(100);
    const QColor halfway = banner->currentColor();
    EXPECT_NE(halfway, light);
    EXPECT_NE(halfway, dark);
    clock->advance(100);
    EXPECT_EQ(banner->currentColor(), dark);

    // With animations off the colour changes at once.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    // The clock has not moved since the theme was applied, so the colour can only have got here in
    // one step.
    EXPECT_EQ(banner->currentColor(), light);
    window.reset();
    signedOut->dispose();
}

// ---- The directory page, rendered -------------------------------------------

class DirectoryRender : public SignedInFixture {};

// What the search screen shows under its field: the banner, the status line,
// then the communities found.
std::unique_ptr<QWidget> directoryPage(ZunoSession& s, DirectorySearch& search, const QString& typed) {
    // The widgets below are mostly created without a parent; adding them to the layout hands them
    // to the page, which deletes them with itself. The search and the session are only referred to
    // and must outlive the page.
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ConnectionBanner(s));
    auto* field = new kit::TextField;
    field->setObjectName(QStringLiteral("renderSearchField"));
    field->setPrefixIcon(QStringLiteral("search"));
    field->setText(typed);
    auto* fieldBox = new QWidget;
    auto* fieldRow = new QVBoxLayout(fieldBox);
    fieldRow->setContentsMargins(16, 8, 16, 8);
    fieldRow->addWidget(field);
    column->addWidget(fieldBox);
    auto* status = new DirectoryStatus(search);
    column->addWidget(status);
    // Results are read once, while the page is built: neither this flag nor the rows follow a
    // later change in the search. Accounts found also count as results, though the page draws no
    // rows for them.
    status->setResultsEmpty(search.channels().empty() && search.accounts().empty());
    if (!search.channels().empty())
        column->addWidget(new SectionLabel(pick(u"Сообщества", u"Communities")));
    for (const v1::Chat& chat : search.channels()) {
        // channels() holds groups as well as channels, so the badge has to be chosen for each
        // chat.
        const bool group = CommunityRow::isGroup(chat);
        column->addWidget(new CommunityRow(
            chat, s,
            {.query = search.query(), .onTap = [] {},
             .trailing = new SearchKindBadge(group ? pick(u"группа", u"group") : pick(u"канал", u"channel"))}));
        column->addWidget(new RowDivider(80));
    }
    // The catalog's form: no badge, the chevron.
    v1::Chat untitled;
    // With no title set, this row is named by its address, "@annagroup". It is added whatever the
    // search found, so it appears on pages without results too.
    untitled.set_type(v1::CHAT_TYPE_GROUP);
    untitled.set_username("annagroup");
    untitled.set_member_count(7);
    untitled.set_join_requests_required(true);
    column->addWidget(new CommunityRow(untitled, s, {.query = search.query(), .onTap = [] {}}));
    // Takes up the spare height, so the rows stay at the top when the page is rendered taller than
    // its content.
    column->addStretch(1);
    return page;
}

TEST_F(DirectoryRender, ResultsOfflineConnectingAndSignedOut) {
    // An unset variable and an empty one both skip, and before the sign-in, so an ordinary run
    // does no work here.
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "renders only for looking at";
    signIn();
    // A title too long for one line and a five-digit count try the row's width; the second
    // community brings a short title and a count of 1.
    addCommunity(v1::CHAT_TYPE_CHANNEL, QStringLiteral("Anna's news from the mountains, every morning and every evening, with weather and road reports"),
                 QStringLiteral("annanews"), 12840, false);
    addCommunity(v1::CHAT_TYPE_CHANNEL, QStringLiteral("Annals"), QStringLiteral("annals"), 1, true);
    const auto failPeople = [&] {
        service.setFault(Body::kSearchAccounts,
                         {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("Поиск людей недоступен"))});
    };
    // One signed-out session serves all rounds and is disposed of after the last.
    auto signedOut = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);

    // Two themes by two languages give four rounds, each rendering seven states under names such
    // as directory_results_dark_ru.
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        for (const char* code : {"en", "ru"}) {
            // The last argument turns animations off, so no picture catches a colour halfway
            // between two themes.
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            testsupport::ScopedLocale locale(QString::fromLatin1(code));
            const QString suffix = QStringLiteral("%1_%2").arg(brightness == kit::Brightness::dark ? "dark" : "light",
                                                               QString::fromLatin1(code));
            // Set again in every round, because the "nothing found" state below clears it.
            failPeople();
            DirectorySearch search(*session, true);
            search.update(QStringLiteral("ann"));
            // The query goes out only after the debounce, and the clock moves only when told to.
            // Advancing it comes first, then the wait for the replies.
            clock->advance(DirectorySearch::debounceMs);
            ASSERT_TRUE(waitUntil([&] { return search.outstandingLoads() == 0; }));
            {
                auto page = directoryPage(*session, search, QStringLiteral("ann"));
                testsupport::renderPngSizes(page.get(), QStringLiteral("directory_results_") + suffix);
            }
            {
                // With the people search still failing, the page would show that error and not an
                // empty result.
                service.clearFault(Body::kSearchAccounts);
                DirectorySearch nothing(*session, true);
                nothing.update(QStringLiteral("zzzz"));
                clock->advance(DirectorySearch::debounceMs);
                ASSERT_TRUE(waitUntil([&] { return nothing.outstandingLoads() == 0; }));
                auto page = directoryPage(*session, nothing, QStringLiteral("zzzz"));
                testsupport::renderPngSizes(page.get(), QStringLiteral("directory_nothing_") + suffix);
            }
            {
                DirectorySearch loading(*session, true);
                // The clock is left alone on purpose: the debounce has not run out, so the page is
                // built before any result can arrive.
                loading.update(QStringLiteral("anna"));
                auto page = directoryPage(*session, loading, QStringLiteral("anna"));
                testsupport::renderPngSizes(page.get(), QStringLiteral("directory_loading_") + suffix);
            }
            {
                DirectorySearch waiting(*session, true);
                waiting.update(QStringLiteral("a"));
                auto page = directoryPage(*session, waiting, QStringLiteral("a"));
                testsupport::renderPngSizes(page.get(), QStringLiteral("directory_too_short_") + suffix);
            }
            {
                // Two sessions meet here: the banner and rows get the signed-out one, while the
                // results are still those found for "ann" at the start of the round.
                auto page = directoryPage(*signedOut, search, QStringLiteral("ann"));
                testsupport::renderPngSizes(page.get(), QStringLiteral("directory_signed_out_") + suffix);
            }
            // Every round drops the connection again; the service stops listening so that
            // long polling, which the session turns to after quick drops, goes too.
            service.setReplyDelay(Body::kHello, 5s);
            service.endpoint().stopListening();
            ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
            {
                DirectorySearch offline(*session, true);
                offline.update(QStringLiteral("ann"));
                // One page serves two pictures. It is rendered offline, then again after the
                // session has moved to connecting, with the banner following the change.
                auto page = directoryPage(*session, offline, QStringLiteral("ann"));
                testsupport::renderPngSizes(page.get(), QStringLiteral("directory_offline_") + suffix);
                // The service has to listen again before the session can reach it. The hello delay
                // is still in force, which holds the session in connecting while the second
                // picture is taken.
                ASSERT_TRUE(service.endpoint().resumeListening());
                ASSERT_TRUE(advanceUntil([&] { return session->state() == SessionState::connecting; }, 10000));
                testsupport::processQueuedEvents();
                testsupport::renderPngSizes(page.get(), QStringLiteral("directory_connecting_") + suffix);
            }
            // Cleared before reconnecting, so the hello is answered without the 5 s wait and the
            // next round starts online.
            service.clearReplyDelay(Body::kHello);
            reconnect();
        }
    }
    signedOut->dispose();
}

} // namespace
