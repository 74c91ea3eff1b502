// The QR-login client takes its answers from the server it asked, and only of a
// sane size: the poll's answer carries the new sign-in's tokens.
#include "session/auth/qr_login_client.h"

#include "core/http_exchange.h"
#include "core/wire_limits.h"

#include "devserver/loopback_qr.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackQr;
using testsupport::LoopbackServer;
using testsupport::runTask;

namespace {

const QString kToken = QStringLiteral("AbCdEfGh_-012345");

struct QrLoginLimits : ::testing::Test {
    testsupport::ScopedManualClock clock;
    LoopbackServer server;
    LoopbackServer elsewhere; // records whatever a followed redirect would bring
    LoopbackQr qr{server};
    // Serves the same QR routes, so a followed redirect would get a proper answer there; the test
    // then fails on the missing exception and on the recorded request.
    LoopbackQr elsewhereQr{elsewhere};
    QrLoginClient client{server.wsUrl().toString()};

    // Drops the result, so both routes share one return type and a loop can run either.
    QCoro::Task<> call(LoopbackQr::Route route) {
        if (route == LoopbackQr::Route::request)
            co_await client.request();
        else
            co_await client.poll(kToken);
    }
    // Builds valid JSON of exactly size bytes. The opening takes 27 and the closing quote and
    // brace 2, so size 100 gets 71 bytes of padding. size has to be at least 29, or the padding
    // length turns negative.
    static QByteArray bigJson(qint64 size) {
        QByteArray body = R"({"status":"pending","pad":")";
        body += QByteArray(size - body.size() - 2, 'x');
        return body + "\"}";
    }
};

} // namespace

TEST_F(QrLoginLimits, RedirectsAreRefusedAndReachNobodyElse) {
    for (const auto route : {LoopbackQr::Route::request, LoopbackQr::Route::poll}) {
        for (const int status : {301, 302, 303, 307, 308}) {
            SCOPED_TRACE(testing::Message() << "route " << int(route) << ", HTTP " << status);
            QUrl target = elsewhere.wsUrl();
            target.setScheme(QStringLiteral("http"));
            target.setPath(route == LoopbackQr::Route::request ? QStringLiteral("/qr/login")
                                                               : QStringLiteral("/qr/login/") + kToken);
            LoopbackServer::HttpAnswer redirect;
            redirect.status = status;
            redirect.headers.insert("Location", target.toEncoded());
            qr.scriptNext(route, redirect);
            try {
                runTask(call(route));
                ADD_FAILURE() << "a redirect was followed";
            } catch (const core::RedirectRefusedError& e) {
                EXPECT_EQ(e.status(), status);
            }
            // The record is not cleared between rounds, so one request in any of the ten fails the
            // test.
            EXPECT_TRUE(elsewhere.httpRequests().empty());
        }
    }
}

TEST_F(QrLoginLimits, AnAnswerBeyondTheCapIsCutOff) {
    struct Row {
        const char* name;
        qint64 size;
        bool closeDelimited; // no length given: the cap applies while reading
        bool refused;
    };
    // The cap itself is still allowed and one byte more is not, with or without a length.
    const Row rows[] = {
        {"at the cap, with its length", core::kMaxServerMessageBytes, false, false},
        {"beyond it, with its length", core::kMaxServerMessageBytes + 1, false, true},
        {"at the cap, length unknown", core::kMaxServerMessageBytes, true, false},
        {"beyond it, length unknown", core::kMaxServerMessageBytes + 1, true, true},
        {"far beyond it, length unknown", 8 * core::kMaxServerMessageBytes, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackServer::HttpAnswer answer;
        answer.body = bigJson(row.size);
        // Without a length, the body ends where the connection closes, so the client cannot refuse
        // up front and has to count as it reads.
        answer.closeDelimited = row.closeDelimited;
        qr.scriptNext(LoopbackQr::Route::poll, answer);
        // Reading pending also proves that the body arrived whole: JSON cut short would not parse
        // and would read as expired.
        if (row.refused)
            EXPECT_THROW(runTask(client.poll(kToken)), TooLargeError);
        else
            EXPECT_EQ(runTask(client.poll(kToken)).status, u"pending");
    }
}
