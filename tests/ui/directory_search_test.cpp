// The directory lookup and its status line against the loopback service, on the
// manual clock: when it asks the server, which answers it keeps, and what the
// status line says meanwhile.
#include "ui/directory_search.h"
#include "ui/people/person_query.h"

#include "kit/buttons.h"
#include "kit/linear_progress.h"
#include "l10n/l10n.h"

#include "directory_fixture.h"
#include "support/code_points.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace zuno;
using namespace directorytest;
using namespace std::chrono_literals;
using testsupport::cp;
using testsupport::Reply;
using testsupport::waitUntil;

namespace {

// Keeps the order the accounts came in, so one list comparison checks content, count and order
// together.
QStringList usernames(const QList<v1::Account>& accounts) {
    QStringList out;
    for (const auto& a : accounts)
        out << QString::fromStdString(a.username());
    return out;
}

QStringList titles(const std::vector<v1::Chat>& chats) {
    QStringList out;
    for (const auto& c : chats)
        out << QString::fromStdString(c.title());
    return out;
}

class DirectorySearchTest : public SignedInFixture {
protected:
    // Signing in comes first because make() builds the search on *session. The channel's title and
    // username both hold "anna", so the "ann" and "anna" queries below can find it next to the
    // people.
    void SetUp() override {
        signIn();
        news = addCommunity(v1::CHAT_TYPE_CHANNEL, QStringLiteral("Anna's news"), QStringLiteral("annanews"), 120);
    }
    // Takes things down in reverse order of building: the status line was given *search, and the
    // search was given *session, so each goes before what it refers to.
    void TearDown() override {
        status.reset();
        search.reset();
    }
    // Each test calls this itself, once, since `communities` decides what is asked: false gives
    // one load per search (people), true gives two (people and channels). The status line is bound
    // to this one search object, so the search must not be replaced while that status line lives.
    void make(bool communities) {
        search = std::make_unique<DirectorySearch>(*session, communities);
        status = std::make_unique<DirectoryStatus>(*search);
        status->resize(400, 60);
        status->show();
    }
    // The status line as the user reads it: the bar, the message, the retry button.
    bool progressShown() const { return status->progress()->isVisibleTo(status.get()); }
    // A hidden label reads as an empty string, so leftover text in it does not count as a message.
    // isVisibleTo() asks about visibility relative to the status line and so does not depend on
    // the window really being on screen.
    QString messageShown() const {
        return status->messageLabel()->isVisibleTo(status.get()) ? status->messageLabel()->text() : QString();
    }
    bool retryShown() const { return status->retryButton()->isVisibleTo(status.get()); }
    // Runs the debounce out and waits until no load is outstanding.
    void settle() {
        // The order matters: before the debounce fires no load has started, so the count is
        // already 0 and the wait would end at once. The debounce runs on the manual clock, while
        // the answers need the event loop, hence the wait. A failed ASSERT here leaves just this
        // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        clock->advance(DirectorySearch::debounceMs);
        ASSERT_TRUE(waitUntil([&] { return search->outstandingLoads() == 0; }));
    }

    qint64 news = 0;
    std::unique_ptr<DirectorySearch> search;
    std::unique_ptr<DirectoryStatus> status;
};

// Leading at signs go after the trimming, while one inside the text stays: " @bob@home " becomes
// "bob@home". A lone "@" leaves an empty query, and lowering works beyond ASCII.
TEST(PersonQuery, TrimsLowersAndDropsEveryLeadingAt) {
    const struct {
        QString typed;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Anna "), QStringLiteral("anna")},
        {QStringLiteral("@@AnNa"), QStringLiteral("anna")},
        {QStringLiteral(" @bob@home "), QStringLiteral("bob@home")},
        {QStringLiteral("@"), QString()},
        {QStringLiteral("ПЁТР"), QStringLiteral("пётр")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizePersonQuery(c.typed), c.expected) << c.typed.toStdString();
}

// The limit counts code points of the normalized query: " @@a " has five characters but comes down
// to "a", which is too short.
TEST_F(DirectorySearchTest, FewerThanTwoCodePointsNeverReachTheServer) {
    make(false);
    // Its QString size() is 2, so a check on UTF-16 units would let a single emoji through. Two of
    // them make four units but two code points, which is enough.
    const QString smile = cp({0x1F600}); // one code point, two UTF-16 units
    const struct {
        QString typed;
        bool tooShort;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("a"), true},
        {QStringLiteral(" @@a "), true},
        {smile, true},
        {QStringLiteral("@") + smile, true},
        {smile + smile, false},
        {QStringLiteral("ab"), false},
        {QStringLiteral("я") + smile, false},
    };
    // One search object goes through all rows, so each row also checks the change from the one
    // before. A query that is too short has to show its hint at once, with no timer and no bar.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        search->update(c.typed);
        EXPECT_EQ(search->tooShort(), c.tooShort);
        EXPECT_EQ(search->timerRunning(), !c.tooShort);
        EXPECT_EQ(messageShown(), c.tooShort ? L::srchTooShort() : QString());
        EXPECT_EQ(progressShown(), !c.tooShort) << "the bar shows while the debounce runs";
    }
    // The last row left the debounce running, so going back to one letter has to cancel it. Ten
    // debounce periods would bring out a timer that was left behind.
    search->update(QStringLiteral("a"));
    clock->advance(10 * DirectorySearch::debounceMs);
    roundTrip(); // a search sent meanwhile would have reached the service first
    EXPECT_EQ(accountSearches(), 0u);
    EXPECT_FALSE(progressShown());
}

TEST_F(DirectorySearchTest, AsksOnce300msAfterTheLastChangeAndIgnoresRepeats) {
    make(true);
    QSignalSpy notified(search.get(), &DirectorySearch::changed);
    search->update(QStringLiteral("an"));
    // By the second advance 598 ms have passed since "an" but 299 since "@ANN". A debounce that
    // was not restarted would have fired at 300 and sent a request by then.
    clock->advance(299);
    search->update(QStringLiteral("@ANN"));
    clock->advance(299);
    EXPECT_EQ(accountSearches(), 0u) << "each change starts the wait again";
    // Taken as a baseline, because what counts is that the repeat adds nothing, not how often the
    // real changes notified.
    const int before = int(notified.size());
    search->update(QStringLiteral(" ann ")); // the same query, as a session notification repeats it
    EXPECT_EQ(notified.size(), before) << "nothing new: no new search and no notification";
    EXPECT_TRUE(search->timerRunning());

    // This is millisecond 300 after "@ANN". Had the repeated " ann " restarted the wait, 299 ms
    // would still be left and the timer would be running.
    clock->advance(1);
    EXPECT_FALSE(search->timerRunning());
    // People and channels are asked for on the same timer tick, so both loads are already counted
    // before any answer is in.
    EXPECT_EQ(search->outstandingLoads(), 2);
    EXPECT_TRUE(progressShown());
    ASSERT_TRUE(waitUntil([&] { return search->outstandingLoads() == 0; }));
    ASSERT_EQ(accountSearches(), 1u);
    const auto asked = requests(Body::kSearchAccounts).front().search_accounts();
    EXPECT_EQ(asked.query(), "ann");
    EXPECT_TRUE(asked.include_bots());
    ASSERT_EQ(channelSearches(), 1u);
    EXPECT_EQ(requests(Body::kSearchChannels).front().search_channels().query(), "ann");
    EXPECT_EQ(usernames(search->accounts()), (QStringList{QStringLiteral("anna"), QStringLiteral("annika")}));
    EXPECT_EQ(titles(search->channels()), QStringList{QStringLiteral("Anna's news")});
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(messageShown(), QString());
}

// The query would match Anna's channel too, so an empty channel list here comes from not asking,
// not from finding nothing.
TEST_F(DirectorySearchTest, WithoutCommunitiesOnlyPeopleAreSearched) {
    make(false);
    search->update(QStringLiteral("anna"));
    clock->advance(DirectorySearch::debounceMs);
    EXPECT_EQ(search->outstandingLoads(), 1);
    ASSERT_TRUE(waitUntil([&] { return search->outstandingLoads() == 0; }));
    EXPECT_EQ(usernames(search->accounts()), QStringList{QStringLiteral("anna")});
    EXPECT_TRUE(search->channels().empty());
    EXPECT_EQ(channelSearches(), 0u);
}

TEST_F(DirectorySearchTest, OfflineSendsNothingAndComingOnlineSearchesTheSameText) {
    make(false);
    search->update(QStringLiteral("anna"));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(search->accounts().size(), 1u);

    dropConnection();
    // The text is the same as before the drop, yet this update must not be skipped as a repeat:
    // the session's state counts as a change as well.
    search->update(QStringLiteral("anna")); // the screen's update on the session's notification
    EXPECT_TRUE(search->accounts().empty()) << "going offline clears the results";
    EXPECT_FALSE(search->timerRunning());
    EXPECT_EQ(messageShown(), L::srchOfflineGlobal());
    search->update(QStringLiteral("annika"));
    EXPECT_EQ(messageShown(), L::srchOfflineGlobal()) << "offline wins over everything else";
    clock->advance(DirectorySearch::debounceMs);
    // The one request is from before the drop. Neither update made offline has left a debounce
    // behind that could send another.
    EXPECT_EQ(accountSearches(), 1u);

    reconnect();
    // The query was already "annika" while offline, but it was not searched then, so it must not
    // be taken for one that has been answered.
    search->update(QStringLiteral("annika"));
    EXPECT_TRUE(search->timerRunning()) << "the same text searches again once online";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(accountSearches(), 2u);
    EXPECT_EQ(usernames(search->accounts()), QStringList{QStringLiteral("annika")});
    EXPECT_EQ(messageShown(), QString());
}

TEST_F(DirectorySearchTest, AFailedAccountLoadKeepsTheChannelsAndOffersARetry) {
    make(true);
    // The trailing 1 limits the fault to one request, so the search started by the retry is
    // answered normally.
    service.setFault(Body::kSearchAccounts,
                     {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("Поиск людей недоступен")), 1});
    search->update(QStringLiteral("anna"));
    // A failed load counts as finished too, otherwise this wait would never end.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(search->accounts().empty());
    EXPECT_EQ(titles(search->channels()), QStringList{QStringLiteral("Anna's news")});
    ASSERT_TRUE(search->error());
    EXPECT_EQ(messageShown(), search->errorText());
    EXPECT_FALSE(messageShown().isEmpty());
    ASSERT_TRUE(retryShown());
    EXPECT_EQ(status->retryButton()->label(), pick(u"Повторить", u"Retry"));

    // The click is handled before it returns, so the checks below see the state right after it,
    // with no answer in between. The retry goes through the debounce like a typed change.
    QTest::mouseClick(status->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(search->accounts().empty());
    EXPECT_TRUE(search->channels().empty()) << "a retry starts from nothing";
    EXPECT_FALSE(search->error());
    EXPECT_FALSE(retryShown());
    EXPECT_TRUE(search->timerRunning());
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(accountSearches(), 2u);
    // The retry asks for both kinds again, although just the people had failed: the channels were
    // cleared along with everything else.
    EXPECT_EQ(channelSearches(), 2u);
    EXPECT_EQ(usernames(search->accounts()), QStringList{QStringLiteral("anna")});
    EXPECT_EQ(search->channels().size(), 1u);
    EXPECT_FALSE(search->error());
}

TEST_F(DirectorySearchTest, AnAnswerToAnEarlierQueryChangesNothing) {
    make(true);
    // The count of 1 holds back just the first query's answers; those for "bob@" come at once and
    // so overtake them.
    service.setReplyDelay(Body::kSearchAccounts, 500ms, 1);
    service.setReplyDelay(Body::kSearchChannels, 500ms, 1);
    search->update(QStringLiteral("anna"));
    clock->advance(DirectorySearch::debounceMs);
    // Both requests have to be at the service before the text changes, otherwise the delays could
    // fall on the second query's requests.
    ASSERT_TRUE(waitUntil([&] { return accountSearches() == 1 && channelSearches() == 1; }));

    // The trailing at sign survives normalization, and no username here matches it. With an empty
    // result of its own, anything that turns up later must come from the "anna" answers.
    search->update(QStringLiteral("bob@"));
    // This ends although the first query's answers are still held back: settle() moves the clock
    // 300 of their 500 ms. Loads of a replaced query therefore no longer count as outstanding.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(search->accounts().empty());
    // Created after the second query has settled, so it records nothing but what the late answers
    // cause.
    QSignalSpy notified(search.get(), &DirectorySearch::changed);
    clock->advance(500); // the first query's answers are sent now
    // Lets the late answers get through and be handled. Without this the empty lists would merely
    // show that they had not arrived yet.
    roundTrip();
    testsupport::processQueuedEvents();
    EXPECT_TRUE(search->accounts().empty()) << usernames(search->accounts()).join(u',').toStdString();
    EXPECT_TRUE(search->channels().empty());
    EXPECT_EQ(search->outstandingLoads(), 0);
    EXPECT_EQ(notified.size(), 0);

    // After dispose even the current query's late answer is dropped.
    service.setReplyDelay(Body::kSearchAccounts, 500ms, 1);
    search->update(QStringLiteral("annika"));
    clock->advance(DirectorySearch::debounceMs);
    // The third request overall, after "anna" and "bob@".
    ASSERT_TRUE(waitUntil([&] { return accountSearches() == 3; }));
    // The spy has also seen the notifications of the new search, so the baseline is taken right
    // before dispose().
    const qsizetype beforeDispose = notified.size();
    search->dispose();
    clock->advance(500);
    roundTrip();
    testsupport::processQueuedEvents();
    EXPECT_TRUE(search->accounts().empty());
    EXPECT_EQ(notified.size(), beforeDispose);
}

TEST_F(DirectorySearchTest, NothingFoundWaitsForEveryLoadAndForTheCaller) {
    make(true);
    // With no count given, the delay is not tied to a single reply. It opens a gap in which people
    // have answered and channels have not.
    service.setReplyDelay(Body::kSearchChannels, 500ms);
    // The caller says whether its own list is empty. That alone must not bring up the message: the
    // search has to be finished as well.
    status->setResultsEmpty(true);
    search->update(QStringLiteral("zzz"));
    EXPECT_EQ(messageShown(), QString()) << "not while the debounce runs";
    clock->advance(DirectorySearch::debounceMs);
    ASSERT_TRUE(waitUntil([&] { return search->outstandingLoads() == 1; })) << "people answered, channels wait";
    EXPECT_EQ(messageShown(), QString());
    EXPECT_TRUE(progressShown());
    clock->advance(500);
    ASSERT_TRUE(waitUntil([&] { return search->outstandingLoads() == 0; }));
    EXPECT_EQ(messageShown(), L::srchNothingHint());
    EXPECT_FALSE(progressShown());
    EXPECT_FALSE(retryShown());
    // Takes effect at once, with no new search: the message depends on the caller's flag as much
    // as on the loads.
    status->setResultsEmpty(false);
    EXPECT_EQ(messageShown(), QString()) << "the caller shows something after all";
}

} // namespace
