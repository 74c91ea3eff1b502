#pragma once

// What the loopback service's tests share: the code a request is refused with,
// a connection signed in as an account, and a fixture of one service on the
// manual clock with its people named once.
#include "session/session_loop_peer.h"

#include "devserver/loopback_service.h"
#include "protocol/connection.h"
#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace devservertest {

// The server's refusal code of the task, or nothing when it succeeded.
template <typename T>
std::optional<zuno::v1::ErrorCode> refusalOf(QCoro::Task<T> task) {
    if (const auto refusal = testsupport::refusalOf(std::move(task)))
        return refusal->code;
    return std::nullopt;
}

// A connection to the service, signed in with a token the service issued to the account.
inline std::unique_ptr<zuno::ZunoConnection> signedIn(testsupport::LoopbackService& service, qint64 accountId) {
    auto c = std::make_unique<zuno::ZunoConnection>(service.wsUrl());
    testsupport::runTask(c->connect());
    testsupport::runTask(c->tokenAuth(service.signIn(accountId).accessToken));
    return c;
}

// One service with scoped preferences and the manual clock; each person's
// login, e-mail and name come from one word, with the loop tests' password.
class LoopbackFixture : public ::testing::Test {
protected:
    qint64 add(const QString& name) {
        return service.addAccount({name, name + QStringLiteral("@example.com"), QString::fromLatin1(zuno::looptest::kPassword), name});
    }
    std::unique_ptr<zuno::ZunoConnection> signedIn(qint64 accountId) {
        return devservertest::signedIn(service, accountId);
    }

    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    testsupport::LoopbackService service;
};

} // namespace devservertest
