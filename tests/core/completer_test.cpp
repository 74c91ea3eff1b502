#include "core/completer.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace {

QCoro::Task<> collect(core::Completer<std::optional<QString>>& completer, std::optional<QString>& into) {
    into = co_await completer.wait();
}

} // namespace

// Every waiter, before completion and after it, gets the whole value: none is
// left a moved-from one.
TEST(Completer, EveryWaiterGetsTheValue) {
    core::Completer<std::optional<QString>> completer;
    std::optional<QString> first, second, late;
    auto a = collect(completer, first);
    auto b = collect(completer, second);
    completer.complete(QStringLiteral("picture"));
    testsupport::runTask(std::move(a));
    testsupport::runTask(std::move(b));
    testsupport::runTask(collect(completer, late));
    EXPECT_EQ(first, QStringLiteral("picture"));
    EXPECT_EQ(second, QStringLiteral("picture"));
    EXPECT_EQ(late, QStringLiteral("picture"));
}
