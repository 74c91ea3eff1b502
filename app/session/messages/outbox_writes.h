#pragma once

#include "core/completer.h"
#include "core/life_token.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace zuno {

// Writes of one account's stored outbox lists run one after another, in the
// order they were asked for, whoever asks (sends, echoes, logout).
class OutboxWrites {
public:
    // Runs `write` after the account's earlier writes; its failure is rethrown
    // to this caller only.
    QCoro::Task<> ordered(qint64 accountId, std::function<QCoro::Task<>()> write);

private:
    core::LifeToken _life;
    std::map<qint64, std::shared_ptr<core::Completer<bool>>> _last;
};

} // namespace zuno
