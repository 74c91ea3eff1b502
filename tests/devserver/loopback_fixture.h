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
#include <vector>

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

// One service on the real clock whose people sign in with a password, each
// connection keeping every push it hears.
class ListeningClientsFixture : public ::testing::Test {
protected:
    static inline const QString kPassword = QStringLiteral("Correct-horse1");

    qint64 person(const char* name) {
        const QString user = QString::fromLatin1(name);
        return service.addAccount({.username = user, .email = user + QStringLiteral("@example.com"),
                                   .password = kPassword, .displayName = user});
    }
    // A signed-in connection; what it hears lands in the matching entry of `pushes`.
    zuno::ZunoConnection& client(const char* name) {
        auto connection = std::make_unique<zuno::ZunoConnection>(service.wsUrl());
        testsupport::runTask(connection->connect());
        zuno::v1::DeviceInfo device;
        device.set_device_type("linux");
        testsupport::runTask(connection->login(device, std::nullopt, QString::fromLatin1(name), kPassword));
        auto& heard = pushes.emplace_back(std::make_unique<std::vector<zuno::v1::Envelope>>());
        QObject::connect(connection.get(), &zuno::ZunoConnection::pushes,
                         [list = heard.get()](const zuno::v1::Envelope& p) { list->push_back(p); });
        clients.push_back(std::move(connection));
        return *clients.back();
    }
    static zuno::v1::ErrorCode refusal(QCoro::Task<> task) { return testsupport::refusalCode(std::move(task)); }

    testsupport::LoopbackService service;
    std::vector<std::unique_ptr<zuno::ZunoConnection>> clients;
    std::vector<std::unique_ptr<std::vector<zuno::v1::Envelope>>> pushes;
};

} // namespace devservertest
