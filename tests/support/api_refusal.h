#pragma once

#include "protocol/api_error.h"
#include "support/run_task.h"

#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace testsupport {

// The code of the server's refusal the task ends with; ERROR_CODE_UNSPECIFIED when it succeeds.
template <typename T>
zuno::v1::ErrorCode refusalCode(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const zuno::ZunoApiError& e) {
        return e.code();
    }
    return zuno::v1::ERROR_CODE_UNSPECIFIED;
}

struct Refusal {
    zuno::v1::ErrorCode code = zuno::v1::ERROR_CODE_UNSPECIFIED;
    QString message;
};

// The server's whole refusal of the task, or nothing when it succeeds.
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
