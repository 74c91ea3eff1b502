// The chat list's search opens over everything on the root navigator, and what
// it finds opens above it; back returns to the search.
#include "shell/zuno_app.h"

#include "calls/call_service.h"
#include "kit/navigator.h"
#include "models/chat_list_model.h"
#include "models/search_results_model.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/home_shell.h"
#include "screens/account/user_profile_screen.h"
#include "screens/home/search_screen.h"
#include "shell/chat_route.h"
#include "ui/directory_search.h"
#include "models/theme_controller.h"
#include "shell_fixture.h"

#include <QLineEdit>
#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

class SearchRouteTest : public shelltest::AppFixture<> {};

TEST_F(SearchRouteTest, TheSearchButtonOpensSearchAndAFoundChatOpensAboveIt) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    service.postMessage(chat, anna, QStringLiteral("hello"));
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    // The list page may not exist yet, and then its model may not have the chat; searching before
    // both are there could miss it.
    ASSERT_TRUE(waitUntil([&] {
        return shell->chatList()->page() && shell->chatList()->page()->model()->rowOf(chat).has_value();
    }));

    auto* button = shell->chatList()->findChild<QAbstractButton*>(QStringLiteral("chatsSearch"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* search = qobject_cast<SearchScreen*>(app->navigator().top());
    ASSERT_TRUE(search);
    search->field()->setText(QStringLiteral("ann"));
    const auto& rows = search->model()->rows();
    // The rows are read straight after the text is set, with no wait and no clock step, so a known
    // chat has to match "ann" at once.
    const auto hit = std::find_if(rows.begin(), rows.end(),
                                  [&](const SearchRow& r) { return r.kind == SearchRow::Kind::chat && r.chatId == chat; });
    ASSERT_NE(hit, rows.end());
    // The distance from the first row is the row number that activateRow takes.
    search->activateRow(int(hit - rows.begin()));
    auto* route = qobject_cast<ChatRoute*>(app->navigator().top());
    ASSERT_TRUE(route);
    EXPECT_EQ(route->chatId(), chat);

    app->navigator().pop();
    processQueuedEvents();
    // The same pointer shows that the search screen was kept under the chat and not built again,
    // so its query is still there.
    EXPECT_EQ(app->navigator().top(), search);
    EXPECT_EQ(search->query(), "ann");
}

// Someone found in the directory, with no chat yet, opens their profile above
// the search (the chat list under it is hidden, so it cannot be the context).
TEST_F(SearchRouteTest, AFoundPersonWithoutAChatOpensTheirProfileAboveIt) {
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    auto* button = shell->chatList()->findChild<QAbstractButton*>(QStringLiteral("chatsSearch"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* search = qobject_cast<SearchScreen*>(app->navigator().top());
    ASSERT_TRUE(search);
    search->field()->setText(QStringLiteral("anna"));
    // The fixture's clock is a manual one, so the directory search's debounce runs out only when
    // the test moves the time.
    clock->advance(DirectorySearch::debounceMs);
    // Looks the person up afresh at each call, because the rows can change as answers arrive and
    // an index from before may point elsewhere.
    const auto personRow = [&]() -> std::optional<int> {
        const auto& rows = search->model()->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == SearchRow::Kind::person && rows[i].accountId == anna)
                return int(i);
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return personRow().has_value(); }));
    search->activateRow(*personRow());
    // Unlike the chat above, the profile is waited for and not expected on top as soon as the row
    // is activated.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UserProfileScreen*>(app->navigator().top()) != nullptr; }));
    // Being on top is not enough: a page placed inside the hidden chat list would never be
    // visible.
    EXPECT_TRUE(app->navigator().top()->isVisible());
}

} // namespace
