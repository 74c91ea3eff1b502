#include "core/http_exchange.h"

#include "core/errors.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

// A manager that goes away takes its unfinished replies with it: the exchange ends
// then, with "connection closed", not when its time-out passes (here: never).
TEST(HttpExchange, AReplyDeletedUnfinishedEndsTheExchangeAtOnce) {
    testsupport::ScopedManualClock clock;
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto http = std::make_unique<QNetworkAccessManager>();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    auto exchange = core::exchange(http->get(QNetworkRequest(url)), 30s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent.hasPendingConnections(); }));
    http.reset();
    EXPECT_EQ(testsupport::failureText(std::move(exchange)), zuno::texts::connectionClosed());
}
