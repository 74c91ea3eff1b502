// The calls and contacts tabs on the development server's demo world, as a
// developer sees them after "--seed demo": Alice's call history and Bob
// finding Carol in the directory.
#include "screens/home/call_history_screen.h"
#include "screens/home/contacts_screen.h"

#include "kit/animations.h"
#include "kit/fields.h"
#include "kit/theme.h"
#include "models/call_history_model.h"
#include "ui/directory_search.h"

#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

// Adds the signed-in environment to a gtest fixture. The fake service, the clock, the vault and
// the session come from SignedInEnv, and the demo world is seeded afresh for each test.
class PeopleDemoTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    PeopleDemoTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        // The animation source is static, so it would outlast this test. The destructor therefore
        // hands back an empty one.
        kit::AnimationPolicy::setSource([] { return false; });
        service.seedDemo();
    }
    ~PeopleDemoTest() override { kit::AnimationPolicy::setSource({}); }
    // Looks the account up by user name and waits until its session is online. An unknown name
    // creates no session, and the null test in front of the wait then fails the assertion.
    // ASSERT_TRUE needs a void function.
    void signInAs(const char* username) {
        for (const auto& a : testsupport::demoAccounts())
            if (a.username == QLatin1String(username)) {
                session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
                runTask(session->authenticate(a.email, a.password, service.wsUrl().toString()));
            }
        ASSERT_TRUE(session && waitUntil([&] { return session->state() == SessionState::online; }));
    }
};

TEST_F(PeopleDemoTest, AlicesCallHistoryHasTheSeededCallsAndHerMissedOne) {
    // Fixes the language of the "Incoming, missed" subtitle checked below. The seeded names are
    // data and stay in Russian.
    testsupport::ScopedLocale en(QStringLiteral("en"));
    signInAs("alice");
    CallsScreen screen(*session);
    ASSERT_TRUE(waitUntil([&] { return !screen.loading(); }));
    ASSERT_FALSE(screen.lastError().has_value());
    CallHistoryModel* all = screen.page(0)->model();
    ASSERT_EQ(all->rowCount(), 5);
    QStringList titles;
    for (int i = 0; i < all->rowCount(); ++i)
        titles << all->rowAt(i).title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Поход в выходные"))) << titles.join(", ").toStdString();
    CallHistoryModel* missed = screen.page(1)->model();
    ASSERT_EQ(missed->rowCount(), 2) << "Carol's, and Bob's call he gave up on";
    EXPECT_EQ(missed->rowAt(0).title, QStringLiteral("Карина Лебедева"));
    EXPECT_TRUE(missed->rowAt(0).subtitle.startsWith(QStringLiteral("Incoming, missed")));
    EXPECT_EQ(missed->rowAt(1).title, QStringLiteral("Борис Ким"));
}

TEST_F(PeopleDemoTest, BobFindsCarolInTheDirectoryAndAddsHer) {
    signInAs("bob");
    ContactsScreen screen(*session);
    ASSERT_TRUE(waitUntil([&] { return !screen.loading(); }));
    // Carol's user name is Latin, so this lower-case query has to match her display name, "Карина
    // Лебедева", regardless of case.
    screen.searchField()->setText(QStringLiteral("карина"));
    clock->advance(DirectorySearch::debounceMs);
    ASSERT_TRUE(waitUntil([&] { return !screen.listing().directoryAccounts.empty(); }));
    // A copy, because adding her empties the directory list that this element lives in.
    const v1::Account carol = screen.listing().directoryAccounts.front();
    EXPECT_EQ(carol.username(), "carol");
    runTask(screen.addResult(carol));
    ASSERT_EQ(screen.listing().contactAccounts.size(), 1u);
    EXPECT_EQ(screen.listing().contactAccounts.front()->username(), "carol");
    EXPECT_TRUE(screen.listing().directoryAccounts.empty());
}

} // namespace
