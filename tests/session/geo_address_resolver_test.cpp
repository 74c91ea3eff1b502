// Reverse geocoding against the development server's "/reverse": the request
// it sends, the answers it keeps and those it does not, shortened labels, and
// overlapping lookups of a moving point.
#include "session/location/geo_address_resolver.h"

#include "devserver/loopback_maps.h"
#include "devserver/loopback_server.h"
#include "session/location/map_services.h"
#include "store/dev_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackMaps;
using testsupport::LoopbackServer;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// The kept answers are static, shared by all resolvers, and the server override holds for the
// whole process. Both are therefore reset on the way out as well as prepared on the way in; an
// answer left over from another test would save a request and upset the counts.
class GeoAddressResolverTest : public ::testing::Test {
protected:
    GeoAddressResolverTest() {
        GeoAddressResolver::clearCache();
        // The WebSocket address is enough to direct the resolver: its HTTP requests for /reverse
        // arrive at the same server.
        DevServerOverride::setForProcess(server.wsUrl().toString());
    }
    ~GeoAddressResolverTest() override {
        DevServerOverride::setForProcess(std::nullopt);
        GeoAddressResolver::clearCache();
    }
    // Counts requests since the server was built, so a test with several steps compares against an
    // earlier value.
    size_t lookups() const { return server.httpRequestsTo("/reverse").size(); }
    void answer(LoopbackServer::HttpAnswer reply) {
        // The reply is captured by value because the route answers requests long after the
        // argument of this call is gone.
        server.setHttpRoute("/reverse", [reply](const LoopbackServer::HttpRequest&) { return reply; });
    }

    LoopbackServer server;
    // Built from server, so it has to be declared after it.
    LoopbackMaps maps{server};
};

TEST_F(GeoAddressResolverTest, AsksTheDevelopmentServerInTheDocumentedForm) {
    GeoAddressResolver resolver;
    // Coordinates are rounded to four decimals before they are sent: 55.75581 becomes 55.7558 and
    // 37.61729 becomes 37.6173. The expected address is that of the rounded point.
    const auto address = runTask(resolver.resolve(55.75581, 37.61729));
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, LoopbackMaps::addressOf(55.7558, 37.6173));
    const auto requests = server.httpRequestsTo("/reverse");
    ASSERT_EQ(requests.size(), 1u);
    const QUrl url(QString::fromLatin1(requests[0].path));
    const QUrlQuery query(url);
    EXPECT_EQ(url.path(), QStringLiteral("/reverse"));
    EXPECT_EQ(query.queryItemValue("lat"), QStringLiteral("55.7558"));
    EXPECT_EQ(query.queryItemValue("lon"), QStringLiteral("37.6173"));
    EXPECT_EQ(query.queryItemValue("format"), QStringLiteral("jsonv2"));
    EXPECT_EQ(query.queryItemValue("zoom"), QStringLiteral("18"));
    EXPECT_EQ(query.queryItemValue("accept-language"), QStringLiteral("ru"));
    EXPECT_EQ(requests[0].header("User-Agent"), QByteArray("Zuno/1.0 (dev.brexo.zuno_client)"));
}

TEST_F(GeoAddressResolverTest, NearbyPointsShareOneLookupAcrossResolvers) {
    // The rounded pair is the cache key. 37.61729 and 37.61731 lie on either side of 37.6173 and
    // both round to it, so the two points share a key.
    EXPECT_EQ(GeoAddressResolver::positionKey(55.75581, 37.61729), QStringLiteral("55.7558:37.6173"));
    EXPECT_EQ(GeoAddressResolver::positionKey(55.75584, 37.61731), QStringLiteral("55.7558:37.6173"));
    GeoAddressResolver first;
    GeoAddressResolver second;
    const auto a = runTask(first.resolve(55.75581, 37.61729));
    const auto b = runTask(second.resolve(55.75584, 37.61731));
    EXPECT_EQ(a, b);
    EXPECT_EQ(lookups(), 1u);
}

TEST_F(GeoAddressResolverTest, FailuresAnswerNothingAndAreAskedAgain) {
    const struct {
        const char* name;
        LoopbackServer::HttpAnswer reply;
    } cases[] = {
        {"server error", {500, "oops"}},
        {"not JSON", {200, "<html>"}},
        {"no display_name", {200, R"({"name": "x"})"}},
        {"an empty display_name", {200, R"({"display_name": ""})"}},
        {"a display_name that is no text", {200, R"({"display_name": 5})"}},
        {"a body over the limit", {200, QByteArray(GeoAddressResolver::kMaxAnswerBytes + 10, ' ') + "{}"}},
    };
    GeoAddressResolver resolver;
    for (const auto& c : cases) {
        // Starts each case with no kept answer. The server's count is not reset by this, hence the
        // value taken before the two lookups.
        GeoAddressResolver::clearCache();
        answer(c.reply);
        const size_t before = lookups();
        EXPECT_EQ(runTask(resolver.resolve(10, 20)), std::nullopt) << c.name;
        EXPECT_EQ(runTask(resolver.resolve(10, 20)), std::nullopt) << c.name;
        // Two requests for two calls show that the empty result was not kept; a cached failure
        // would have added only one.
        EXPECT_EQ(lookups(), before + 2) << c.name << ": a failure is not kept";
    }
}

TEST_F(GeoAddressResolverTest, ASlowServiceTimesOut) {
    answer({200, R"({"display_name": "late"})", {}, std::chrono::milliseconds(3000)});
    // The resolver gives up after 150 ms while the answer takes 3000 ms, and a timeout ends in an
    // empty result, not in an exception.
    GeoAddressResolver resolver(std::chrono::milliseconds(150));
    EXPECT_EQ(runTask(resolver.resolve(1, 2)), std::nullopt);
}

TEST_F(GeoAddressResolverTest, KeepsTheNewest128Answers) {
    GeoAddressResolver resolver;
    // The bound is inclusive, so one point more than the cache can hold is asked for. A step of
    // 0.001 survives the rounding to four decimals, which keeps the keys distinct.
    for (int i = 0; i <= GeoAddressResolver::kCacheSize; ++i)
        ASSERT_TRUE(runTask(resolver.resolve(10 + i * 0.001, 20)));
    EXPECT_EQ(lookups(), size_t(GeoAddressResolver::kCacheSize + 1));
    // Served from the cache, so the count stands still. The first point, asked for next, costs one
    // more request because it was dropped for the last one.
    runTask(resolver.resolve(10 + GeoAddressResolver::kCacheSize * 0.001, 20)); // the newest: kept
    EXPECT_EQ(lookups(), size_t(GeoAddressResolver::kCacheSize + 1));
    runTask(resolver.resolve(10, 20)); // the oldest made room
    EXPECT_EQ(lookups(), size_t(GeoAddressResolver::kCacheSize + 2));
}

TEST_F(GeoAddressResolverTest, AnAddressOutsideTheMapServicesIsNeverAsked) {
    // Each base address has a different flaw: user information, a scheme other than HTTP, an
    // encoded space in the host, and a host label that starts with a hyphen.
    for (const char* base : {"https://user@example.com", "ftp://example.com", "https://exa%20mple.com",
                             "https://-bad.example"}) {
        GeoAddressResolver resolver(GeoAddressResolver::kDefaultLimit, QUrl(QString::fromLatin1(base)));
        EXPECT_EQ(runTask(resolver.resolve(1, 2)), std::nullopt) << base;
    }
}

TEST(GeoAddressShortLabel, KeepsTwoOrThreeParts) {
    // Up to three leading parts are taken first, then trimmed, and empty ones dropped: "a, , b, c,
    // d" gives "a, b" and not "a, b, c". An address of two parts is returned as it is, odd spacing
    // included.
    const struct {
        QString address;
        QString label;
    } cases[] = {
        {QStringLiteral("1, Тверская, Тверской, Москва, ЦФО, 101000, Россия"), QStringLiteral("1, Тверская, Тверской")},
        {QStringLiteral("Red Square ,  Moscow"), QStringLiteral("Red Square ,  Moscow")},
        {QStringLiteral("a, , b, c, d"), QStringLiteral("a, b")},
        {QStringLiteral(" a ,b,c,d,e"), QStringLiteral("a, b, c")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeoAddressResolver::shortLabel(c.address), c.label) << c.address.toStdString();
}

// A lookup that ends after a newer point was asked for does not replace the newer address.
TEST_F(GeoAddressResolverTest, OnlyTheLastAskedPointsAnswerShows) {
    testsupport::ScopedManualClock clock; // the server holds the old answer until it moves
    server.setHttpRoute("/reverse", [](const LoopbackServer::HttpRequest& r) -> LoopbackServer::HttpAnswer {
        // The path holds the coordinates with four decimals, so this matches the first point
        // alone.
        const bool slow = r.path.contains("lat=1.0000");
        return {200, slow ? R"({"display_name": "old place"})" : R"({"display_name": "new place"})", {},
                std::chrono::milliseconds(slow ? 600 : 0)};
    });
    AddressLookup lookup;
    int changes = 0;
    // Both lookups are started before either can answer, and the first is the slow one, so the
    // answers come back in the reverse order of the questions.
    lookup.follow(1, 1, [&] { ++changes; });
    lookup.follow(2, 2, [&] { ++changes; });
    ASSERT_TRUE(waitUntil([&] { return lookup.address().has_value(); }));
    EXPECT_EQ(*lookup.address(), QStringLiteral("new place"));
    // The clock may move only once the server has both requests. A request that arrived after the
    // advance would start its delay too late and stay unanswered.
    ASSERT_TRUE(waitUntil([&] { return server.httpRequestsTo("/reverse").size() == 2; }));
    clock->advance(600);
    // The late answer still goes into the shared cache; it is only kept from replacing the address
    // on show.
    ASSERT_TRUE(waitUntil([&] { return GeoAddressResolver::keptAddress(1, 1).has_value(); })) << "the old answer came";
    // Gives a wrongly delivered callback the chance to run before the count of changes is checked.
    testsupport::processQueuedEvents();
    EXPECT_EQ(*lookup.address(), QStringLiteral("new place"));
    EXPECT_EQ(changes, 1);
    // The same point again asks nothing new.
    lookup.follow(2.00001, 2.00002, [&] { ++changes; });
    EXPECT_EQ(lookups(), 2u);
}

} // namespace
