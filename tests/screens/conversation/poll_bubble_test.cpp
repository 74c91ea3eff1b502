// Poll bubbles against the development server: votes by tap (moving,
// several, taken back), another member's vote arriving live, a closed poll,
// suggestions, one vote at a time, and failures as snack bars.
#include "chat_screen_fixture.h"

#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "l10n/l10n.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "screens/conversation/poll_bubbles.h"
#include "ui/poll_bubble_layout.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

class PollBubbleTest : public ChatScreenFixture {
protected:
    FeedView* view() { return screen->feed()->findChild<FeedView*>(); }
    int lastRow() { return screen->feed()->model().rowCount() - 1; }
    // The newest block's poll bubble as laid out now; null while it is none.
    const PollBubbleLayout* bubble() {
        if (!screen || lastRow() < 0)
            return nullptr;
        return dynamic_cast<const PollBubbleLayout*>(view()->blockLayout(lastRow()).special.get());
    }
    bool showsPoll() { return bubble() && bubble()->mode() == PollBubbleLayout::Mode::poll; }
    std::vector<bool> mine() {
        std::vector<bool> out;
        if (showsPoll())
            for (const auto& o : bubble()->view().options)
                out.push_back(o.mine);
        return out;
    }
    void click(QPointF local) {
        view()->jumpToEnd();
        const auto top = view()->rowTop(lastRow());
        ASSERT_TRUE(top);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, (local + QPointF(0, *top)).toPoint());
    }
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
        seq = made.seq();
        return group;
    }
    void openPoll() {
        signInAnn(group, 1);
        open(group);
        settle();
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
    EXPECT_EQ(bubble()->view().options[1].share, 1.0);
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, false}; }));
    EXPECT_EQ(bubble()->view().options[1].count, 0);
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{false, false, false}; }));
    EXPECT_EQ(bubble()->view().footer, u"0 votes"_qs);
    EXPECT_EQ(count(B::kPollVote), 3);
}

TEST_F(PollBubbleTest, SeveralAnswersAddUpAndAnotherMembersVoteShowsLive) {
    CreatePollOptions options;
    options.multiple = true;
    pollChat(options);
    openPoll();
    const int fetches = count(B::kGetPoll);
    tapOption(0);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, false}; }));
    tapOption(2);
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, true}; }));
    EXPECT_EQ(bubble()->view().footer, u"1 vote · multiple choices allowed"_qs);

    // Cat votes on her own device: the server tells Ann, and the bubble follows unasked.
    auto catClient = peerClient("cat");
    runTask(catClient->pollVote(group, seq, 2));
    ASSERT_TRUE(waitUntil([&] { return showsPoll() && bubble()->view().options[2].count == 2; }));
    EXPECT_EQ(bubble()->view().footer, u"2 votes · multiple choices allowed"_qs);
    EXPECT_EQ(mine(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(count(B::kGetPoll), fetches);
}

TEST_F(PollBubbleTest, AClosedPollShowsFinishedAndItsRowsTakeNoTaps) {
    CreatePollOptions options;
    options.durationSeconds = 600;
    options.suggestOptions = true;
    pollChat(options);
    runTask(bobClient->pollVote(group, seq, 1));
    clock->advance(601'000); // the server counts the poll as over from now
    openPoll();
    ASSERT_TRUE(waitUntil([&] { return showsPoll() && bubble()->view().footer == u"1 vote · Finished"_qs; }));
    EXPECT_TRUE(bubble()->addOptionRect().isNull());
    EXPECT_EQ(bubble()->view().options[1].count, 1); // the results stay
    tapOption(0);
    settle();
    EXPECT_EQ(count(B::kPollVote), 0);
}

TEST_F(PollBubbleTest, ATapWhileAVoteIsInFlightSendsNothing) {
    pollChat({});
    openPoll();
    const QPointF first = bubble()->optionRects()[0].center();
    const QPointF second = bubble()->optionRects()[1].center();
    click(first);
    click(second); // before the server answered the first
    ASSERT_TRUE(waitUntil([&] { return mine() == std::vector<bool>{true, false, false}; }));
    settle();
    EXPECT_EQ(count(B::kPollVote), 1);
    EXPECT_FALSE(screen->feed()->polls().voting(seq));
}

TEST_F(PollBubbleTest, AQuizShowsTheVerdictAndARefusedOrOfflineVoteBecomesASnackBar) {
    CreatePollOptions options;
    options.quiz = true;
    options.correctIdx = {2};
    pollChat(options);
    openPoll();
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
    const auto suggest = [&](const QString& typed) {
        click(bubble()->addOptionRect().center());
        kit::ModalOverlay* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (auto* o : window->findChildren<kit::ModalOverlay*>(QStringLiteral("pollOptionDialog")))
                if (!o->isClosed())
                    dialog = o;
            return dialog != nullptr;
        }));
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->maxLength(), 100);
        QTest::keyClicks(field, typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pollOptionSuggest")), Qt::LeftButton);
    };
    suggest(u"   "_qs);
    settle();
    EXPECT_EQ(count(B::kPollAddOption), 0);
    suggest(u"  В лес  "_qs);
    ASSERT_TRUE(waitUntil([&] { return showsPoll() && bubble()->view().options.size() == 4; }));
    EXPECT_EQ(bubble()->view().options[3].text, u"В лес"_qs);
    EXPECT_EQ(count(B::kPollAddOption), 1);
}

} // namespace
} // namespace chatscreentest
