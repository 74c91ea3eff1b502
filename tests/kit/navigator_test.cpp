/*
 * Exercises a stack of pages whose pushes can be awaited: the value given when a page is popped
 * travels back through the task that its push returned, and a page that leaves without a fitting
 * value completes the task with an empty optional. The fixture sets up a visible navigator over a
 * root label; the tests push labels, make them leave, and then move the task into runTask to read
 * the answer. Two tests build their own navigator, as lookup and destruction need a different
 * setup.
 */
#include "kit/navigator.h"

#include "support/run_task.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using kit::Navigator;
using testsupport::runTask;

namespace {

struct NavigatorFixture : ::testing::Test {
    Navigator nav;
    QPointer<QLabel> root = new QLabel(QStringLiteral("root"));
    void SetUp() override {
        nav.resize(400, 300);
        nav.setRoot(root);
        nav.show();
    }
};

} // namespace

TEST_F(NavigatorFixture, PushCompletesWithThePoppedValueAndDeletesThePage) {
    QPointer<QLabel> page = new QLabel(QStringLiteral("page"));
    auto task = nav.push<QString>(page);
    EXPECT_TRUE(nav.isCurrent(page));
    EXPECT_FALSE(nav.isCurrent(root));
    EXPECT_EQ(nav.depth(), 2);

    EXPECT_TRUE(nav.popPage(page, QStringLiteral("anna")));
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("anna")));
    EXPECT_TRUE(nav.isCurrent(root));
    // The page is expected to go by a deferred delete, which takes effect when its event is
    // delivered. Sending it here keeps the isNull check from depending on an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

TEST_F(NavigatorFixture, PlainBackAndAValueOfAnotherTypeGiveNothing) {
    auto back = nav.push<QString>(new QLabel);
    nav.pop();
    EXPECT_EQ(runTask(std::move(back)), std::nullopt);

    auto wrongType = nav.push<QString>(new QLabel);
    // An int for a push that waits for a QString: the page still leaves, but the value is dropped
    // and not converted to "42".
    nav.pop(42);
    EXPECT_EQ(runTask(std::move(wrongType)), std::nullopt);
}

TEST_F(NavigatorFixture, RootIsNeverPopped) {
    EXPECT_FALSE(nav.pop());
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_TRUE(nav.isCurrent(root));
}

TEST_F(NavigatorFixture, PopPageIgnoresAPageThatIsNoLongerOnTop) {
    auto* first = new QLabel;
    auto firstTask = nav.push<int>(first);
    auto* second = new QLabel;
    auto secondTask = nav.push<int>(second);

    // `first` finishing late must not pop what was pushed over it.
    EXPECT_FALSE(nav.popPage(first, 1));
    EXPECT_TRUE(nav.isCurrent(second));

    // A value goes to the page on top, so the answers come in the reverse order of the pushes: 2
    // to `second`, then 1 to `first`.
    nav.pop(2);
    nav.pop(1);
    EXPECT_EQ(runTask(std::move(secondTask)), 2);
    EXPECT_EQ(runTask(std::move(firstTask)), 1);
}

TEST_F(NavigatorFixture, PopToFirstCompletesEveryPendingPushEmpty) {
    auto a = nav.push<int>(new QLabel);
    auto b = nav.push<int>(new QLabel);
    nav.popToFirst();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_TRUE(nav.isCurrent(root));
    EXPECT_EQ(runTask(std::move(a)), std::nullopt);
    EXPECT_EQ(runTask(std::move(b)), std::nullopt);
}

TEST_F(NavigatorFixture, CallerMayPushAgainWhenItsPageReturns) {
    // Awaiting a push and pushing the next page from the continuation.
    auto flow = [](Navigator& nav) -> QCoro::Task<int> {
        const auto first = co_await nav.push<int>(new QLabel);
        const auto second = co_await nav.push<int>(new QLabel);
        // With 3 and 4 this gives 3 * 10 + 4 = 34. Swapped answers would give 43, and a lost first
        // one 4.
        co_return first.value_or(0) * 10 + second.value_or(0);
    }(nav);
    // The pop resumes the coroutine, which pushes its second page before the next check: root plus
    // that page makes depth 2.
    nav.pop(3);
    EXPECT_EQ(nav.depth(), 2);
    nav.pop(4);
    EXPECT_EQ(runTask(std::move(flow)), 34);
}

TEST(Navigator, OfFindsTheNearestNavigatorAbove) {
    Navigator nav;
    auto* page = new QWidget;
    auto* inner = new QLabel(page);
    nav.setRoot(page);
    EXPECT_EQ(Navigator::of(inner), &nav);
    QLabel loose;
    EXPECT_EQ(Navigator::of(&loose), nullptr);
}

TEST(Navigator, DestroyedNavigatorCompletesPendingPushesEmpty) {
    auto nav = std::make_unique<Navigator>();
    nav->setRoot(new QLabel);
    auto task = nav->push<int>(new QLabel);
    nav.reset();
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(NavigatorFixture, RemovePageTakesOutACoveredPageAndLeavesTheOnesAboveIt) {
    auto* under = new QLabel;
    auto underTask = nav.push<int>(under);
    auto* over = new QLabel;
    auto overTask = nav.push<int>(over);

    EXPECT_FALSE(nav.remove(root)) << "the root stays";
    EXPECT_TRUE(nav.remove(under));
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_TRUE(nav.isCurrent(over));
    EXPECT_EQ(runTask(std::move(underTask)), std::nullopt);
    EXPECT_FALSE(nav.remove(under)) << "once";

    EXPECT_TRUE(nav.remove(over)) << "the top page pops";
    EXPECT_TRUE(nav.isCurrent(root));
    EXPECT_EQ(runTask(std::move(overTask)), std::nullopt);
}
