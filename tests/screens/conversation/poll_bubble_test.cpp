// Poll bubbles against the development server: votes by tap (moving,
// several, taken back), another member's vote arriving live, a closed poll,
// suggestions, one vote at a time, and failures as snack bars.
#include "chat_screen_fixture.h"
#include "feed_renders.h"

#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "l10n/l10n.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "screens/conversation/poll_bubbles.h"
#include "ui/bubbles/poll_bubble_layout.h"

#include "support/render_png.h"

#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

// Taps poll bubbles in the feed and compares what they show with the votes the service received. A
// test normally has Bob create the poll first, then signs Ann in and opens the chat, since the
// opening step relies on the group and sequence number stored by the creating one. Taps go through
// the viewport at places taken from the current layout, and the result is awaited because each
// vote makes a round trip. Counts of logged requests show whether a tap or a repaint asked the
// server for anything.
class PollBubbleTest : public ChatScreenFixture {
protected:
    FeedView* view() { return screen->feed()->findChild<FeedView*>(); }
    // Gives -1 for an empty feed, which the bubble lookup has to catch.
    int lastRow() { return screen->feed()->model().rowCount() - 1; }
    // The newest block's poll bubble as laid out now; null while it is none.
    const PollBubbleLayout* bubble() {
        if (!screen || lastRow() < 0)
            return nullptr;
        // The cast gives null both for a block without a special layout and for one of another
        // kind. The pointer is not owned; the tests ask again after each change instead of keeping
        // it.
        return dynamic_cast<const PollBubbleLayout*>(view()->blockLayout(lastRow()).special.get());
    }
    bool showsPoll() { return bubble() && bubble()->mode() == PollBubbleLayout::Mode::poll; }
    // An empty vector means that no poll is shown. It never equals a three-answer expectation, so
    // a wait on this simply goes on while the bubble is still loading or being rebuilt.
    std::vector<bool> mine() {
        std::vector<bool> out;
        if (showsPoll())
            for (const auto& o : bubble()->view().options)
                out.push_back(o.mine);
        return out;
    }
    // Takes a point measured from the top of the newest block. Scrolling comes first because it
    // changes where that row sits: with the row top at 300, the local point (40, 25) is clicked at
    // (40, 325) in the viewport.
    void click(QPointF local) {
        view()->jumpToEnd();
        const auto top = view()->rowTop(lastRow());
        ASSERT_TRUE(top);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, (local + QPointF(0, *top)).toPoint());
    }
    // The index is zero-based and not range-checked, so it must be below the number of options
    // shown.
    void tapOption(int i) {
        ASSERT_TRUE(showsPoll());
        click(bubble()->optionRects()[size_t(i)].center());
    }
    // Bob's poll in a group of the three, made before Ann signs in.
    qint64 pollChat(CreatePollOptions options, QList<QString> answers = {u"В горы"_qs, u"На море"_qs, u"Домой"_qs}) {
        group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
        bobClient = peerClient("bob");
        const auto made = runTask(bobClient->createPoll(group, QStringLiteral("Куда идём?"), answers, options.anonymous,
                                                        options.correctIdx, options.durationSeconds, options.multiple,
                                                        options.quiz, options.suggestOptions));
        // The created poll is a message in the chat, and its sequence number is what other
        // members' votes refer to.
        seq = made.seq();
        return group;
    }
    void openPoll() {
        signInAnn(group, 1);
        open(group);
        settle();
        // A settled page may still lack the results, so the wait is for the poll mode itself.
        // Tests can then read the bubble without a null check.
        ASSERT_TRUE(waitUntil([&] { return showsPoll(); }));
    }
    std::optional<QString> snack() { return kit::SnackBarHost::of(window.get())->currentText(); }

    qint64 group = 0;
    qint64 seq = 0;
    std::unique_ptr<ZunoConnection> bobClient;
};

TEST_F(PollBubbleTest, ASingleChoiceVoteMovesWithEachTapAndTheSameTapTakesItBack) {
    pollChat({});
    openPoll();
    EXPECT_EQ(mine(), (std::vector<bool>{false, false, false}));
    tapOption(1);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{false, true, false}; }));
    EXPECT_EQ(bubble()->view().options[1].count, 1);
    // The share is a fraction and not a percentage: one vote out of one gives 1.0.
    EXPECT_EQ(bubble()->view().options[1].share, 1.0);
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, false}; }));
    // The vote was moved and not added, so the option it left drops from 1 back to 0.
    EXPECT_EQ(bubble()->view().options[1].count, 0);
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{false, false, false}; }));
    EXPECT_EQ(bubble()->view().footer, u"0 votes"_qs);
    // Casting, moving and taking back are one vote request each, which makes three.
    EXPECT_EQ(count(B::kPollVote), 3);
}

TEST_F(PollBubbleTest, SeveralAnswersAddUpAndAnotherMembersVoteShowsLive) {
    CreatePollOptions options;
    options.multiple = true;
    pollChat(options);
    openPoll();
    // Taken after opening, so the comparison at the end covers only the votes. An equal count
    // shows that the bubble was updated without fetching the poll again.
    const int fetches = count(B::kGetPoll);
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, false}; }));
    tapOption(2);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, true}; }));
    // The footer counts people, not ticks: Ann has chosen two options and is still one vote.
    EXPECT_EQ(bubble()->view().footer, u"1 vote · multiple choices allowed"_qs);

    // Cat votes on her own device: the server tells Ann, and the bubble follows unasked.
    auto catClient = peerClient("cat");
    runTask(catClient->pollVote(group, seq, 2));
    // Option 2 now holds Ann's and Cat's votes. Cat brings the number of voters to two, although
    // three ticks are set in all.
    ASSERT_TRUE(waitUntil([&] { return showsPoll() && bubble()->view().options[2].count == 2; }));
    EXPECT_EQ(bubble()->view().footer, u"2 votes · multiple choices allowed"_qs);
    EXPECT_EQ(mine(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(count(B::kGetPoll), fetches);
}

TEST_F(PollBubbleTest, APollWhoseTimeRanOutClosesOnTheFirstTapAndThenShowsFinished) {
    CreatePollOptions options;
    options.durationSeconds = 600;
    options.suggestOptions = true;
    pollChat(options);
    // This vote has to come before the clock moves, while the poll still takes answers; it is the
    // one that stays in the results.
    runTask(bobClient->pollVote(group, seq, 1));
    // One second past the 600 the poll was given.
    clock->advance(601'000);
    openPoll();
    // What Ann was told before the end: over but not closed, so no time text and still open.
    EXPECT_EQ(bubble()->view().footer, u"1 vote"_qs);
    // Its first tap after the end: the server refuses and tells everyone the poll closed.
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return showsPoll() && bubble()->view().footer == u"1 vote · Finished"_qs; }))
        << (showsPoll() ? bubble()->view().footer.toStdString() : "no poll");
    // Awaited apart from the footer, as the push about the closing and the reply to the refused
    // vote need not arrive together.
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(*snack(), u"опрос завершён"_qs);
    EXPECT_TRUE(bubble()->addOptionRect().isNull());
    EXPECT_EQ(bubble()->view().options[1].count, 1); // the results stay
    EXPECT_EQ(mine(), (std::vector<bool>{false, false, false}));
    // Closed rows take no taps: the votes are still Bob's and Ann's first.
    tapOption(0);
    settle();
    // The refused vote counts as a request too, so Bob's one and Ann's first make two, and the tap
    // on the closed row adds none.
    EXPECT_EQ(count(B::kPollVote), 2);
}

TEST_F(PollBubbleTest, AFailedFirstFetchShowsTheMessageTextAndIsNotRetried) {
    group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
    // A poll message the server keeps no results for.
    const auto m = service.postMessage(group, bob, QStringLiteral("Что готовим на ужин?"));
    // The message is stored as plain text and only its kind is changed, so the client takes it for
    // a poll while no poll was ever created for it.
    service.editMessage(group, m.seq(), [](v1::Message& stored) { stored.set_kind(v1::MESSAGE_KIND_POLL); });
    signInAnn(group, 1);
    runTask(session->loadHistory(group, 100));
    open(group);
    settle();
    ASSERT_TRUE(waitUntil([&] { return bubble() && bubble()->mode() == PollBubbleLayout::Mode::text; }));
    EXPECT_EQ(count(B::kGetPoll), 1);
    // Laying every row out again would bring a second fetch if the failure were not remembered,
    // and the unchanged count below shows that it is.
    view()->relayoutAll();
    view()->jumpToEnd();
    settle();
    EXPECT_EQ(bubble()->mode(), PollBubbleLayout::Mode::text);
    EXPECT_EQ(count(B::kGetPoll), 1);
}

TEST_F(PollBubbleTest, ATapWhileAVoteIsInFlightSendsNothing) {
    pollChat({});
    openPoll();
    // Both points are taken before the first click, so the second does not depend on how the
    // bubble looks while the vote is under way.
    const QPointF first = bubble()->optionRects()[0].center();
    const QPointF second = bubble()->optionRects()[1].center();
    click(first);
    click(second); // before the server answered the first
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, false}; }));
    settle();
    EXPECT_EQ(count(B::kPollVote), 1);
    // The mark for a vote in flight must be cleared after the answer, or later taps on this poll
    // would be ignored as well.
    EXPECT_FALSE(screen->feed()->polls().voting(seq));
}

TEST_F(PollBubbleTest, AQuizShowsTheVerdictAndARefusedOrOfflineVoteBecomesASnackBar) {
    CreatePollOptions options;
    options.quiz = true;
    // Indexes start at zero, so the right answer is the third one.
    options.correctIdx = {2};
    pollChat(options);
    openPoll();
    // The verdict has three states. Here the optional itself must be empty, while the dereferenced
    // check further down wants a present verdict that says wrong.
    EXPECT_FALSE(bubble()->view().verdict); // hidden until answered
    tapOption(1);
    ASSERT_TRUE(waitUntil([&] { return showsPoll() && bubble()->view().verdict.has_value(); }));
    EXPECT_FALSE(*bubble()->view().verdict);
    EXPECT_TRUE(bubble()->view().options[2].correct);

    // A quiz takes one answer: the server refuses the second, and nothing changes.
    tapOption(2);
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(*snack(), u"ответ в викторине уже дан"_qs);
    EXPECT_EQ(mine(), (std::vector<bool>{false, true, false}));
    // The old text has to go, or the next wait for any snack bar would end at once on this
    // refusal.
    kit::SnackBarHost::of(window.get())->clear();

    dropConnection();
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(*snack(), L::errServiceUnavailable());
    EXPECT_EQ(mine(), (std::vector<bool>{false, true, false}));
}

TEST_F(PollBubbleTest, AddAnOptionSendsTheTrimmedTextAndBlanksSendNothing) {
    CreatePollOptions options;
    options.suggestOptions = true;
    pollChat(options);
    openPoll();
    // An assertion that fails in here leaves only the lambda, so the test body goes on after it.
    const auto suggest = [&](const QString& typed) {
        click(bubble()->addOptionRect().center());
        kit::ModalOverlay* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // A closed dialog can still be among the window's children, so on the second call the
            // open one has to be told apart from the first.
            for (auto* o : window->findChildren<kit::ModalOverlay*>(QStringLiteral("pollOptionDialog")))
                if (!o->isClosed())
                    dialog = o;
            return dialog != nullptr;
        }));
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->maxLength(), 100);
        field->insert(typed); // as typed: keyClicks knows no Cyrillic
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pollOptionSuggest")), Qt::LeftButton);
    };
    suggest(u"   "_qs);
    // Leaves time for a request that should not come, so the zero below means something.
    settle();
    EXPECT_EQ(count(B::kPollAddOption), 0);
    suggest(u"  В лес  "_qs);
    // Three answers from the start plus the suggested one make four.
    ASSERT_TRUE(waitUntil([&] { return showsPoll() && bubble()->view().options.size() == 4; }));
    EXPECT_EQ(bubble()->view().options[3].text, u"В лес"_qs);
    EXPECT_EQ(count(B::kPollAddOption), 1);
}


// Pictures for looking at (ZUNO_RENDER_DIR): polls in every state, both
// themes and languages, both window sizes.
TEST_F(PollBubbleTest, RendersPollsInEveryStateForLooking) {
    // Unset and set to an empty value are treated alike: both skip the test.
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
    const qint64 quizzes = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Викторины"));
    bobClient = peerClient("bob");
    auto catClient = peerClient("cat");
    auto annClient = peerClient("ann");
    const auto make = [&](ZunoConnection& by, qint64 chat, const QString& question, QList<QString> answers,
                          CreatePollOptions o) {
        // Each poll is made a minute after the one before, so their times differ. This also uses
        // up the time of any poll with a limit.
        clock->advance(60'000);
        return runTask(by.createPoll(chat, question, answers, o.anonymous, o.correctIdx, o.durationSeconds,
                                     o.multiple, o.quiz, o.suggestOptions))
            .seq();
    };
    // Not voted, voted, several answers.
    make(*bobClient, group, u"Куда идём в субботу?"_qs, {u"В горы"_qs, u"На озеро"_qs, u"Остаёмся дома"_qs}, {});
    const qint64 voted = make(*catClient, group, u"Во сколько встречаемся?"_qs, {u"8:00"_qs, u"9:30"_qs}, {});
    runTask(annClient->pollVote(group, voted, 1));
    runTask(bobClient->pollVote(group, voted, 1));
    runTask(catClient->pollVote(group, voted, 0));
    CreatePollOptions multiple;
    multiple.multiple = true;
    const qint64 several = make(*annClient, group, u"Что берём с собой? Отметьте всё, что у вас есть"_qs,
                                {u"Палатку"_qs, u"Горелку и котелок"_qs, u"Спальники"_qs, u"Фонарики"_qs}, multiple);
    // Ann ticks three options and Bob two. Only option 1 is shared, so the counts are 1, 2, 1 and
    // 1 from two voters.
    for (qint32 i : {0, 1, 2})
        runTask(annClient->pollVote(group, several, i));
    for (qint32 i : {1, 3})
        runTask(bobClient->pollVote(group, several, i));
    // A closed poll, quizzes answered right and wrong, an anonymous one open for suggestions.
    CreatePollOptions brief;
    brief.durationSeconds = 600;
    const qint64 closed = make(*catClient, quizzes, u"Перенести сбор на воскресенье?"_qs, {u"Да"_qs, u"Нет"_qs}, brief);
    runTask(bobClient->pollVote(quizzes, closed, 1));
    runTask(annClient->pollVote(quizzes, closed, 1));
    // Both votes above had to be in before this jump, which carries the clock past the 600
    // seconds.
    clock->advance(601'000);
    EXPECT_ANY_THROW(runTask(catClient->pollVote(quizzes, closed, 0))); // the server closes it now
    CreatePollOptions quiz;
    quiz.quiz = true;
    quiz.correctIdx = {1};
    const qint64 right = make(*bobClient, quizzes, u"Самая высокая гора Европы?"_qs,
                              {u"Монблан"_qs, u"Эльбрус"_qs, u"Казбек"_qs}, quiz);
    runTask(annClient->pollVote(quizzes, right, 1));
    runTask(catClient->pollVote(quizzes, right, 0));
    const qint64 wrong = make(*bobClient, quizzes, u"Сколько озёр в Карелии?"_qs,
                              {u"Около 6 000"_qs, u"Около 60 000"_qs, u"Около 600"_qs}, CreatePollOptions{false, {1}, {}, false, true, false});
    // The right index is 1, so this answer is wrong; in the quiz before it Ann picked 1 and was
    // right.
    runTask(annClient->pollVote(quizzes, wrong, 0));
    CreatePollOptions week;
    week.anonymous = true;
    week.suggestOptions = true;
    // Seven days in seconds (7 × 86,400), so the small clock steps here leave the poll open.
    week.durationSeconds = 604800;
    const qint64 suggest = make(*catClient, quizzes, u"Тема следующей викторины"_qs, {u"Реки"_qs, u"Столицы"_qs}, week);
    runTask(bobClient->pollVote(quizzes, suggest, 0));

    signInAnn(quizzes, 4);
    // Moves the pointer far from the window so that no hover highlight gets into the pictures.
    QCursor::setPos(QPoint(4000, 4000));
    for (const auto& [chat, name] : {std::pair{group, QStringLiteral("group")}, std::pair{quizzes, QStringLiteral("quizzes")}}) {
        open(chat);
        settle();
        ASSERT_TRUE(waitUntil([&] { return showsPoll(); }));
        renderFeedEnds(*this, QStringLiteral("polls_") + name);
    }
}

} // namespace
} // namespace chatscreentest
