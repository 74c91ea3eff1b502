// The people search: its normalisation and rankings as tables, the controller
// against the loopback service on the manual clock, and the list it feeds.
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "l10n/l10n.h"
#include "session/auth/account_actions.h"
#include "session/friendly_error.h"

#include "people_fixture.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

v1::Account person(qint64 id, const char* username, const char* displayName = "",
                   v1::AccountType type = v1::ACCOUNT_TYPE_USER) {
    v1::Account a;
    a.set_id(id);
    a.set_username(username);
    a.set_display_name(displayName);
    a.set_type(type);
    return a;
}

ConversationCandidate candidate(qint64 id, const char* username, int msgCount = 0,
                                std::optional<int> lastAtMinute = std::nullopt, const char* displayName = "") {
    ConversationCandidate c;
    c.account = person(id, username, displayName);
    c.msgCount = msgCount;
    // Minutes count from a fixed 10:00 UTC, so 5 stands for 10:05. Without a minute the candidate
    // has no last time, even when it has messages.
    if (lastAtMinute)
        c.lastAt = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC).addSecs(60 * *lastAtMinute);
    return c;
}

std::vector<qint64> ids(const std::vector<ConversationCandidate>& list) {
    std::vector<qint64> out;
    for (const auto& c : list)
        out.push_back(c.account.id());
    return out;
}

} // namespace

// ---- the pure rules ---------------------------------------------------------

TEST(PersonQuery, IsTrimmedLoweredAndLosesEveryLeadingAt) {
    // The text is trimmed once, before the leading @ signs go, and not again afterwards: " @ @x"
    // becomes "@ @x" and then " @x" with its space. An @ inside the text stays, as in "a@b".
    const struct {
        const char16_t* typed;
        const char16_t* normalised;
    } rows[] = {
        {u"  @AnNa ", u"anna"}, {u"@@bob", u"bob"}, {u"@", u""},       {u" @ @x", u" @x"},
        {u"a@b", u"a@b"},       {u"\tЖеня\n", u"женя"}, {u"", u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.typed).toStdString());
        EXPECT_EQ(normalizePersonQuery(QString::fromUtf16(row.typed)), QString::fromUtf16(row.normalised));
    }
}

TEST(PersonQuery, RelevanceLevelsFromExactUserNameToNoMatch) {
    // A lower level is a better match. Exact comes before prefix and prefix before containing, and
    // at each step the user name is tried before the display name. The query is normalised first,
    // so "@Anna" equals "anna"; the names keep their spaces, so " Anna" misses levels 1 and 3 and
    // ends at 5.
    const struct {
        const char* username;
        const char* displayName;
        const char* query;
        int level;
    } rows[] = {
        {"anna", "Anna P", "@Anna", 0},  // the user name itself
        {"ap", "Anna", "anna", 1},       // the display name itself
        {"annabel", "Bel", "ann", 2},    // the user name starts with it
        {"bel", "Anna B", "ann", 3},     // the display name starts with it
        {"joanna", "Jo", "ann", 4},      // the user name contains it
        {"jo", "Joanna", "ann", 5},      // the display name contains it
        {"jo", "Jo", "ann", 6},
        {"anna", "Anna", "  ", 6},       // an empty query matches nobody
        {"anna", " Anna", "anna", 0},
        {"x", " Anna", "anna", 5},       // the names are not trimmed
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.username) + " / " + row.query);
        EXPECT_EQ(searchRelevance(QString::fromUtf8(row.username), QString::fromUtf8(row.displayName),
                                  QString::fromUtf8(row.query)),
                  row.level);
        // The form that takes an account has to agree with the one that takes two names.
        EXPECT_EQ(personRelevance(person(1, row.username, row.displayName), QString::fromUtf8(row.query)), row.level);
    }
}

TEST(PersonRanking, ByMessagesThenRecencyThenUserName) {
    const std::vector<ConversationCandidate> input{
        candidate(1, "zed", 0),              // nothing loaded
        candidate(2, "bob", 2, 5),           // fewer messages
        candidate(3, "amy", 4, 1),           // most, older
        candidate(4, "cat", 4, 9),           // most, newest
        candidate(5, "Dan", 2),              // two messages, no time
        candidate(6, "ada", 0),              // by name among the quiet ones
        candidate(7, "Bea", 0),              // capitals first: code units, not the alphabet
        candidate(8, "eve", 2, 5),           // same count and time as bob: by name
    };
    const auto ranked = rankByCommunication(input);
    // Four messages put 4 and 3 first, the newer ahead. Of those with two, bob and eve share a
    // time and go by name, and Dan, without a time, comes last. The silent ones go by code unit,
    // so "Bea" stands before "ada".
    EXPECT_EQ(ids(ranked), (std::vector<qint64>{4, 3, 2, 8, 5, 7, 6, 1}));
    EXPECT_EQ(ids(input), (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7, 8})) << "the input stays as it was";
}

TEST(PersonRanking, RelevanceBeatsCommunicationAndServerPeopleMergeOnce) {
    const std::vector<ConversationCandidate> local{
        candidate(1, "bob", 9, 1, "Anna Bob"),   // display name starts with "an": level 3
        candidate(2, "andy", 0, std::nullopt),   // user name starts with it: level 2
        candidate(3, "anton", 3, 2),             // level 2, talked to more
        candidate(4, "carl", 5, 3, "Carl"),      // no local match
    };
    // The server knows anton (again), carl (it matched something else) and two strangers.
    const QList<v1::Account> remote{person(3, "anton", "Server Anton"), person(4, "carl", "Carl"),
                                    person(11, "anzor"), person(10, "anabel")};
    // The query becomes "an". Within a level local people come before strangers even when the name
    // says otherwise: andy precedes anabel. Carl matches nothing locally and stays only because
    // the server returned him.
    const auto ranked = rankByRelevance(local, remote, QStringLiteral(" @AN"));
    // Level 2: anton and andy in communication order, then the server's strangers by name;
    // level 3: bob; level 6: carl, kept by the server with his local place.
    EXPECT_EQ(ids(ranked), (std::vector<qint64>{3, 2, 10, 11, 1, 4}));
    EXPECT_EQ(ranked[0].account.display_name(), "") << "a local match keeps the local data";
    EXPECT_EQ(ranked[0].msgCount, 3);
    EXPECT_EQ(ranked[5].account.display_name(), "Carl");
    EXPECT_EQ(ranked[5].msgCount, 0) << "a local non-match returns with the server's record";

    EXPECT_EQ(ids(rankByRelevance(local, remote, QStringLiteral("@"))), (std::vector<qint64>{1, 4, 3, 2}))
        << "no query: the ranked local list, unfiltered, without the server's";
}

TEST(PersonRanking, KindAndRankBars) {
    EXPECT_EQ(accountKind(person(1, "b", "", v1::ACCOUNT_TYPE_BOT)), pick(u"бот", u"bot"));
    EXPECT_EQ(accountKind(person(1, "p")), L::srchPerson());
    EXPECT_EQ(accountKind(std::nullopt), L::srchPerson());
    // Marks thin out by place: three bars for the first, two for the next two, one for the two
    // after, then none.
    const int bars[] = {3, 2, 2, 1, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rankMarkBars(i), bars[i]) << i;
}

// ---- the controller against the service -------------------------------------

namespace {

struct PersonSearch : uitest::PeopleFixture {
    // Queued events are run before the controller is handed out, so whatever its construction left
    // waiting is done before a test looks at it.
    std::unique_ptr<PersonSearchController> controller(PersonSearchController::Options options = {}) {
        auto c = std::make_unique<PersonSearchController>(session.get(), std::move(options));
        processQueuedEvents();
        return c;
    }
    // Waits for the service's answer to the running search.
    void settleSearch(PersonSearchController& c) {
        // Waits for the reply and leaves the manual clock where it is, so a test has to let the
        // debounce run out, or call submit(), first.
        ASSERT_TRUE(waitUntil([&] { return !c.searching(); }));
    }
};

} // namespace

TEST_F(PersonSearch, WithoutAQueryThePeopleTalkedToComeFirstWithoutBotsOrExcluded) {
    auto c = controller({.exclude = {anton}});
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{andrew, anna}));
    c->setQuery(QStringLiteral("@"));
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{andrew, anna})) << "\"@\" alone is no query";
    // Well past the debounce, so a search that "@" had scheduled would have been sent by now.
    clock->advance(1000);
    EXPECT_TRUE(searchesSent().isEmpty());
}

TEST_F(PersonSearch, OneSearchAfterTheLastKeystrokeAndOnlyTheLatestReplyCounts) {
    auto c = controller();
    // A third letter within 300 ms: one search, for the three letters.
    c->setQuery(QStringLiteral("a"));
    EXPECT_TRUE(c->tooShort());
    c->setQuery(QStringLiteral("an"));
    EXPECT_FALSE(c->tooShort());
    // Each new query restarts the debounce. "an" is set at 0 ms and "  @ANN" at 299, so nothing
    // has gone out at 598 although more than 300 ms have passed since "an"; the search leaves at
    // 599.
    clock->advance(299);
    c->setQuery(QStringLiteral("  @ANN"));
    clock->advance(299);
    EXPECT_TRUE(searchesSent().isEmpty());
    clock->advance(1);
    EXPECT_TRUE(c->searching());
    settleSearch(*c);
    EXPECT_EQ(searchesSent(), QStringList{QStringLiteral("ann")});
    EXPECT_EQ(searchesAskedForBots(), std::vector<bool>{false});
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{anna}));

    // A search already sent for two letters: its late reply is dropped.
    service.setReplyDelay(v1::Envelope::kSearchAccounts, std::chrono::milliseconds(1000), 1);
    c->setQuery(QStringLiteral("an"));
    clock->advance(300);
    // The service must have received "an" before the query changes, otherwise the debounce would
    // simply drop it and there would be no late reply. Its answer is held for 1000 ms, while the
    // one for "zo" is not delayed and finishes first.
    ASSERT_TRUE(waitUntil([&] { return searchesSent().size() == 2; }));
    c->setQuery(QStringLiteral("zo"));
    clock->advance(300);
    settleSearch(*c);
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{zoe}));
    clock->advance(1000); // the reply for "an" now comes
    // Another request on the same session serves as a marker: once its answer is here, the older
    // reply has been delivered too, and the unchanged results show that it was ignored and not
    // merely still on its way.
    runTask(session->searchAccounts(QStringLiteral("zz"))); // and has arrived before this one
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{zoe}));
    EXPECT_TRUE(c->isRemoteOnly(zoe));
    EXPECT_FALSE(c->isRemoteOnly(andrew));
}

TEST_F(PersonSearch, ServerPeopleAreMergedOnceAndStrangersMarkedRemote) {
    auto c = controller({.exclude = {anton}});
    c->setQuery(QStringLiteral("an"));
    c->submit();
    EXPECT_TRUE(c->searching());
    settleSearch(*c);
    EXPECT_EQ(searchesSent(), QStringList{QStringLiteral("an")}) << "submit searched at once; the debounce is gone";
    // The debounce started by setQuery() would end within this time; one request in total shows
    // that submit() replaced it.
    clock->advance(1000);
    EXPECT_EQ(searchesSent().size(), 1);
    // anna and andrew start with it (andrew talks more), zoe's display name does; the
    // bot is not asked for and anton is excluded from the server's answer too.
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{andrew, anna, zoe}));
    EXPECT_FALSE(c->isRemoteOnly(anna));
    EXPECT_TRUE(c->isRemoteOnly(zoe));
}

TEST_F(PersonSearch, ARosterOffersItsBotsAndNeverAsksTheServer) {
    // The roster's own order is not kept: andrew has three messages, the bot two and zoe none.
    // Here the caller chose the people, so the bot is offered, unlike in a search without a
    // roster.
    const QList<v1::Account> roster{*service.account(annbot), *service.account(zoe), *service.account(andrew)};
    auto c = controller({.roster = roster});
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{andrew, annbot, zoe})) << "the chats' counts still rank them";
    c->setQuery(QStringLiteral("bot"));
    EXPECT_TRUE(c->searched());
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{annbot}));
    c->setQuery(QStringLiteral("nobody"));
    // Submitting, refreshing and letting the debounce time pass can each lead to a server search
    // without a roster; with one, none of them does.
    c->submit();
    c->refresh();
    clock->advance(1000);
    EXPECT_TRUE(c->results().empty());
    EXPECT_TRUE(c->searched()) << "nothing found, at once";
    EXPECT_TRUE(searchesSent().isEmpty());
}

TEST_F(PersonSearch, AFailedSearchKeepsItsErrorUntilRetried) {
    service.setFault(v1::Envelope::kSearchAccounts,
                     {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom")), 1});
    auto c = controller();
    c->setQuery(QStringLiteral("zo"));
    clock->advance(300);
    settleSearch(*c);
    ASSERT_TRUE(c->error());
    EXPECT_TRUE(c->searched());
    // The retry needs no move of the clock. The old error is cleared at once, before the answer;
    // the fault was set for one reply, so this one succeeds.
    c->refresh();
    EXPECT_FALSE(c->error());
    settleSearch(*c);
    EXPECT_FALSE(c->error());
    EXPECT_EQ(ids(c->results()), (std::vector<qint64>{zoe}));
}

TEST_F(PersonSearch, ADisposedControllerIgnoresLateReplies) {
    auto c = controller();
    QSignalSpy changed(c.get(), &PersonSearchController::changed);
    c->setQuery(QStringLiteral("zo"));
    c->submit();
    c->dispose();
    // Counted after the disposal, so signals from setting and submitting the query do not matter;
    // from here on the count must stand still.
    const int before = changed.count();
    runTask(session->searchAccounts(QStringLiteral("zz"))); // the search's reply came first
    EXPECT_EQ(changed.count(), before);
    EXPECT_TRUE(c->searching()) << "left as it was";
    // A disposed controller sends nothing either: "zo" went out before the disposal, "zz" was
    // asked by the test itself, and "zoe" never reaches the service.
    c->setQuery(QStringLiteral("zoe"));
    clock->advance(1000);
    EXPECT_EQ(searchesSent(), (QStringList{QStringLiteral("zo"), QStringLiteral("zz")}));
}

// ---- the list ---------------------------------------------------------------

namespace {

struct PersonList : PersonSearch {
    // An empty onTap is replaced by one that records the ids in tapped. The controller is made
    // first because the list works on a plain pointer to it; to open again, delete the old list
    // before its controller is replaced.
    void open(PersonSearchList::Options options = {}, PersonSearchController::Options search = {}) {
        ctl = controller(std::move(search));
        if (!options.onTap)
            options.onTap = [this](const v1::Account& a) { tapped.push_back(a.id()); };
        list = new PersonSearchList(ctl.get(), session.get(), std::move(options), &window);
        list->resize(500, 560);
        list->show();
        settle();
    }
    // Empty while the note is hidden, so one comparison covers both whether it shows and what it
    // says.
    QString note() const {
        auto* n = list->findChild<QWidget*>(QStringLiteral("personSearchNote"));
        return n->isVisibleTo(list) ? list->findChild<kit::ClampedLabel*>(QStringLiteral("personSearchNoteText"))->text()
                                    : QString();
    }
    bool shown(const char* name) const { return list->findChild<QWidget*>(QString::fromLatin1(name))->isVisibleTo(list); }
    PersonSearchRow* row(int i) const { return list->rowsView()->rowWidget(i); }

    std::unique_ptr<PersonSearchController> ctl;
    PersonSearchList* list = nullptr;
    std::vector<qint64> tapped;
};

} // namespace

TEST_F(PersonList, NotesFollowTheQuery) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // An empty roster is still a roster: nobody is listed, though the session knows several
    // people.
    open({}, {.roster = QList<v1::Account>{}});
    EXPECT_EQ(note(), L::peopleYouTalkToWillAppear());
    delete list;
    ctl.reset();

    open();
    EXPECT_EQ(note(), QString()) << "people to show";
    ctl->setQuery(QStringLiteral("x"));
    settle();
    EXPECT_EQ(note(), L::peopleSearchTypeMore());
    ctl->setQuery(QStringLiteral("@XQ"));
    clock->advance(300);
    // The clock has started the search, but its reply is still unread. With no local match there
    // are no rows to keep, so a spinner shows in place of the thin progress line.
    EXPECT_TRUE(shown("personSearchSpinner"));
    EXPECT_FALSE(shown("personSearchProgress"));
    settleSearch(*ctl);
    settle();
    EXPECT_FALSE(shown("personSearchSpinner"));
    EXPECT_EQ(note(), L::peopleSearchNothing(QStringLiteral("xq")));

    ctl->setQuery(QStringLiteral("an"));
    clock->advance(300); // asked; the reply has not been read yet
    EXPECT_TRUE(shown("personSearchProgress")) << "local matches stay under a thin progress line";
    EXPECT_FALSE(shown("personSearchSpinner"));
    settleSearch(*ctl);
}

TEST_F(PersonList, AnErrorNoteRetriesAndLeavesTheRowsBelow) {
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    service.setFault(v1::Envelope::kSearchAccounts,
                     {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom")), 1});
    open();
    ctl->setQuery(QStringLiteral("an"));
    clock->advance(300);
    settleSearch(*ctl);
    settle();
    EXPECT_EQ(note(), friendlyError(ctl->error()));
    EXPECT_EQ(list->model()->rowCount(), 3) << "the local matches are still listed";
    auto* retry = list->findChild<kit::Button*>(QStringLiteral("personSearchRetry"));
    ASSERT_TRUE(retry->isVisibleTo(list));
    EXPECT_EQ(retry->label(), QStringLiteral("Повторить"));
    QTest::mouseClick(retry, Qt::LeftButton);
    settleSearch(*ctl);
    settle();
    EXPECT_EQ(note(), QString());
    EXPECT_EQ(searchesSent().size(), 2);
    // There were three local matches before; the retry brings zoe, whose display name starts with
    // "an", as the fourth. The bot matches too but is not asked for.
    EXPECT_EQ(list->model()->rowCount(), 4);
}

TEST_F(PersonList, RowsNameThePersonInPlainTextAndMarkStrangers) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    const qint64 markup = add("markup", "<b>x</b><img src=x>");
    open({.onTap = {}, .actionLabel = QStringLiteral("Write")});
    ctl->setQuery(QStringLiteral("x"));
    ctl->setQuery(QStringLiteral("<b"));
    clock->advance(300);
    settleSearch(*ctl);
    settle();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(row(0)->accountId(), markup);
    EXPECT_EQ(row(0)->nameLabel()->text(), QStringLiteral("<b>x</b><img src=x>"));
    // The name appears as typed, tags and all, because the label takes plain text; as rich text
    // the markup would be interpreted.
    EXPECT_EQ(row(0)->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row(0)->subtitleLabel()->text(), QStringLiteral("@markup · ") + L::notInYourList());
    EXPECT_TRUE(row(0)->actionLabel()->isVisibleTo(row(0)));
    EXPECT_EQ(row(0)->actionLabel()->text(), QStringLiteral("Write"));
    EXPECT_FALSE(row(0)->check()->isVisibleTo(row(0))) << "no is-selected function, no check";

    ctl->setQuery(QStringLiteral("anna"));
    clock->advance(300);
    settleSearch(*ctl);
    settle();
    ASSERT_EQ(row(0)->accountId(), anna);
    EXPECT_EQ(row(0)->subtitleLabel()->text(), QStringLiteral("@anna")) << "a contact is in the list";
    EXPECT_FALSE(row(0)->actionLabel()->isVisibleTo(row(0)));
}

TEST_F(PersonList, RankMarksOnlyWithoutAQueryAndForPeopleWithMessages) {
    open({.onTap = {}, .showRankMarks = true});
    // andrew (3 messages), anton (1), anna (contact, none).
    ASSERT_EQ(list->model()->rowCount(), 3);
    // By place alone anna, the third, would have two bars, as in the table for rankMarkBars; with
    // no messages she has none.
    const int bars[] = {3, 2, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row(i)->rankMark()->litBars(), bars[i]);
        EXPECT_TRUE(row(i)->rankMark()->isVisibleTo(row(i))) << "the slot is kept so the avatars line up";
    }
    ctl->setQuery(QStringLiteral("an"));
    settle();
    for (int i = 0; i < list->model()->rowCount(); ++i)
        EXPECT_FALSE(row(i)->rankMark()->isVisibleTo(row(i))) << i;
    clock->advance(300);
    settleSearch(*ctl);
}

TEST_F(PersonList, KeyboardAndMouseTapOnlyEnabledRows) {
    // The set does not change when a row is tapped: the list asks isSelected and canToggle and
    // reports taps, while the selection belongs to the caller.
    std::set<qint64> selected{anton};
    open({.onTap = {},
          .isSelected = [&](const v1::Account& a) { return selected.count(a.id()) > 0; },
          .canToggle = [&](const v1::Account& a) { return a.id() != anna; }});
    ASSERT_EQ(list->model()->rowCount(), 3); // andrew, anton, anna
    EXPECT_TRUE(row(1)->check()->selected());
    EXPECT_FALSE(row(0)->check()->selected());
    EXPECT_DOUBLE_EQ(row(0)->check()->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(row(2)->check()->opacity(), 0.38);

    auto* view = list->rowsView();
    view->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view->currentRow(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space); // anna's row is disabled
    QTest::keyClick(view, Qt::Key_Down);   // stays on the last row
    EXPECT_EQ(view->currentRow(), 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row(0)->geometry().center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row(2)->geometry().center());
    // Return tapped anton in row 1 and the click tapped andrew in row 0. Space and the click on
    // anna's row left no trace, as canToggle refuses her.
    EXPECT_EQ(tapped, (std::vector<qint64>{anton, andrew}));
}

TEST_F(PersonList, OnlyTheVisibleRowsHaveWidgets) {
    for (int i = 0; i < 60; ++i)
        add(qPrintable(QStringLiteral("zoo%1").arg(i, 2, 10, QLatin1Char('0'))), "Zoo");
    open();
    list->resize(500, 300);
    ctl->setQuery(QStringLiteral("zoo"));
    clock->advance(300);
    settleSearch(*ctl);
    settle();
    auto* view = list->rowsView();
    ASSERT_EQ(list->model()->rowCount(), 20) << "the server's limit";
    // As many rows as fit in 300 pixels, plus two, since a scrolled view can cut off one row at
    // the top and one at the bottom.
    EXPECT_LE(view->findChildren<PersonSearchRow*>().size(), size_t(300 / PersonSearchRow::kHeight + 2));
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_End);
    ASSERT_NE(row(19), nullptr) << "scrolled to the last";
    EXPECT_EQ(row(19)->nameLabel()->text(), QStringLiteral("Zoo"));
    // Row 0 is out of view after End, so it has no widget, while the model still holds all 20
    // rows.
    EXPECT_EQ(row(0), nullptr);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(tapped, std::vector<qint64>{row(19)->accountId()});
}
