#include "core/http_exchange.h"

#include "core/errors.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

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

namespace {

// Answers every request on it with the same bytes, then closes.
class CannedServer {
public:
    explicit CannedServer(QByteArray answer) : _answer(std::move(answer)) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(_answer);
                    socket->disconnectFromHost();
                });
            }
        });
        _server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort())); }

private:
    QByteArray _answer;
    QTcpServer _server;
};

} // namespace

// A caller may delete the reply's manager as soon as the exchange returns, so it
// must never return inside one of the reply's signals: Qt goes on in the reply
// after them (after an abort from inside them, at once).
TEST(HttpExchange, EveryOutcomeIsHandedOverOutsideTheReplysSignals) {
    const QByteArray big(64, 'x');
    struct Case {
        const char* name;
        QByteArray answer;
        QString failure; // empty: an answer
    };
    const Case cases[] = {
        {"an answer", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", {}},
        {"an error status", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", {}},
        {"a declared length over the limit",
         "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + big, zuno::texts::serverMessageTooLarge(16)},
        {"a body that grows over the limit", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big,
         zuno::texts::serverMessageTooLarge(16)},
        {"a redirect", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2/\r\nContent-Length: 0\r\n\r\n",
         core::RedirectRefusedError(302).text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server(c.answer);
        auto http = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request(server.url());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = http->get(request);
        // Brackets around the exchange's own handlers: Qt calls them in the order made.
        int insideSignals = 0;
        const auto bracket = [&insideSignals, reply](int step) {
            const auto count = [&insideSignals, step] { insideSignals += step; };
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, count);
            QObject::connect(reply, &QNetworkReply::readyRead, reply, count);
            QObject::connect(reply, &QNetworkReply::finished, reply, count);
        };
        bracket(+1);
        auto exchange = core::exchange(reply, 30s, std::nullopt, 16);
        bracket(-1);

        auto caller = [](QCoro::Task<core::HttpAnswer> exchange, std::unique_ptr<QNetworkAccessManager> http,
                         const int* insideSignals) -> QCoro::Task<std::pair<QString, int>> {
            QString failure;
            try {
                co_await std::move(exchange);
            } catch (const zuno::Error& e) {
                failure = e.text();
            }
            const int inside = *insideSignals;
            http.reset(); // what a caller owning its manager does on return
            co_return std::pair{failure, inside};
        };
        const auto [failure, inside] = testsupport::runTask(caller(std::move(exchange), std::move(http), &insideSignals));
        EXPECT_EQ(failure.toStdString(), c.failure.toStdString());
        EXPECT_EQ(inside, 0);
    }
}

TEST(HttpExchange, TheTooLargeTextNamesTheLimitInAUnitItFills) {
    EXPECT_EQ(zuno::texts::serverMessageTooLarge(4 * 1024 * 1024), QStringLiteral("ответ сервера больше 4 МиБ"));
    EXPECT_EQ(zuno::texts::serverMessageTooLarge(64 * 1024), QStringLiteral("ответ сервера больше 64 КиБ"));
    EXPECT_EQ(zuno::texts::serverMessageTooLarge(16), QStringLiteral("ответ сервера больше 16 Б"));
}
