#pragma once

// What the loopback service answered a request with when it refused it.

#include "protocol/api_error.h"
#include "support/run_task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace testsupport {

struct Refusal {
    zuno::v1::ErrorCode code = zuno::v1::ERROR_CODE_UNSPECIFIED;
    QString message;
};

// The server's refusal of the task, or nothing when it succeeded.
template <typename T>
std::optional<Refusal> refusalOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const zuno::ZunoApiError& e) {
        return Refusal{e.code(), e.message()};
    }
    return std::nullopt;
}

} // namespace testsupport
