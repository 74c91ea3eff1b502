/*
 * Runs the update service against a loopback server and checks which answers count as a manifest,
 * how long a fetch waits, and which download links are kept. The fixture points the process-wide
 * server override at its own server, so a fetch asks that server for /version.json and gets the
 * reply the test installed beforehand. Tests that depend on time put a manual clock in place
 * before they start the fetch.
 */
#include "session/self_update/update_service.h"

#include "devserver/loopback_server.h"
#include "store/dev_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackServer;

namespace {

// The process runs against `server`, so the manifest comes from there.
class UpdateServiceTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so `server` already has its address; the destructor
    // body likewise clears the override while `server` still exists.
    UpdateServiceTest() { DevServerOverride::setForProcess(server.wsUrl().toString()); }
    ~UpdateServiceTest() override { DevServerOverride::setForProcess(std::nullopt); }

    // The handler holds its own copy of `reply`, so the caller's object may go away. Call it
    // before the fetch that should see the answer.
    void answer(LoopbackServer::HttpAnswer reply) {
        server.setHttpRoute("/version.json", [reply](const LoopbackServer::HttpRequest&) { return reply; });
    }

    LoopbackServer server;
};

LoopbackServer::HttpAnswer json(int status, QByteArray body) {
    return {status, std::move(body), {{"Content-Type", "application/json"}}};
}

} // namespace

TEST_F(UpdateServiceTest, AManifestOfTheServerIsReadWithAFreshTimeParameter) {
    testsupport::ScopedManualClock clock;
    answer(json(200, R"({"version": "v1.0.92", "notes": "Faster", "windows": "https://zuno.chat/w.zip"})"));
    const auto manifest = testsupport::runTask(UpdateService::fetch());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, QStringLiteral("1.0.92"));
    EXPECT_EQ(manifest->notes, QStringLiteral("Faster"));

    const auto requests = server.httpRequestsTo("/version.json");
    ASSERT_EQ(requests.size(), 1u);
    // The recorded path has no host, so a placeholder is put in front to let QUrl split off the
    // query.
    const QUrl asked(QStringLiteral("http://host") + QString::fromLatin1(requests[0].path));
    // The manual clock has not moved since the fetch, so the times must match exactly.
    EXPECT_EQ(QUrlQuery(asked).queryItemValue(QStringLiteral("t")), QString::number(clock->nowMs()));
}

TEST_F(UpdateServiceTest, AnythingButAManifestObjectAnswersNone) {
    struct Case {
        const char* name;
        LoopbackServer::HttpAnswer reply;
    };
    // Several bodies hold a usable version, so one property alone must cause the refusal: the 404
    // has a good object, the array wraps one, and the oversized reply is well-formed JSON whose
    // notes alone fill kMaxManifestBytes.
    const Case cases[] = {
        {"not found", json(404, R"({"version": "1.0.92"})")},
        {"server error", json(503, {})},
        {"a JSON array", json(200, R"([{"version": "1.0.92"}])")},
        {"not JSON", json(200, "<html>maintenance</html>")},
        {"a version that is a number", json(200, R"({"version": 2})")},
        {"far larger than a manifest", json(200, "{\"version\": \"1.0.92\", \"notes\": \"" +
                                                     QByteArray(UpdateService::kMaxManifestBytes, 'x') + "\"}")},
        {"a redirect", {302, {}, {{"Location", "https://evil.example/version.json"}}}},
    };
    for (const Case& c : cases) {
        answer(c.reply);
        EXPECT_EQ(testsupport::runTask(UpdateService::fetch()), std::nullopt) << c.name;
    }
}

TEST_F(UpdateServiceTest, ASilentServerAnswersNoneAfterSixSeconds) {
    testsupport::ScopedManualClock clock;
    LoopbackServer::HttpAnswer late = json(200, R"({"version": "1.0.92"})");
    late.delay = std::chrono::seconds(60);
    answer(late);
    auto fetch = UpdateService::fetch();
    // Time moves only once the request has arrived, so the wait measured is the one for the
    // answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.httpRequestsTo("/version.json").empty(); }));
    // The two steps enclose the limit: at 5,900 ms the fetch must still be pending, at 6,100 ms it
    // must have given up.
    clock->advance(5'900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fetch.isReady());
    clock->advance(200);
    EXPECT_EQ(testsupport::runTask(std::move(fetch)), std::nullopt);
}

TEST_F(UpdateServiceTest, TargetsComeFromTheDevelopmentServersOwnOrigin) {
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    UpdateManifest manifest{QStringLiteral("1.0.92")};
    manifest.linuxAppImage = base + QStringLiteral("/apk/zuno-linux.AppImage");
    // Same port but another host, so this is a different origin: the link is dropped and the
    // default path on `base` is expected instead.
    manifest.windowsZip = QStringLiteral("http://127.0.0.2:%1/x.zip").arg(server.port());
    const auto onLinux = testsupport::runTask(
        UpdateService::resolveTarget(manifest, {.platform = UpdatePlatform::linuxDesktop}));
    EXPECT_EQ(onLinux->url, base + QStringLiteral("/apk/zuno-linux.AppImage"));
    const auto windows = testsupport::runTask(
        UpdateService::resolveTarget(manifest, {.platform = UpdatePlatform::windows}));
    EXPECT_EQ(windows->url, base + QStringLiteral("/apk/zuno-windows.zip"));
    DevServerOverride::setForProcess(std::nullopt);
    EXPECT_EQ(UpdateService::manifestUri(), QUrl(QStringLiteral("https://zuno.chat/version.json")));
}
