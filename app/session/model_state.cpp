/*
 * Restarts the read model under a fresh token, while state kept per account is cleared only when
 * the account differs.
 */
#include "session/model_state.h"

#include <algorithm>

namespace zuno {

void ModelState::reset(std::optional<qint64> accountId) {
    // From here on, a ReplyGuard or ModelWatch taken earlier no longer matches, so late replies
    // are dropped.
    _token = ++_lastToken;
    _modelAccountId = accountId;
    enterAccountScope(accountId);
    _model.clear();
    _expiredFileIds.clear();
    _callbackAnswer.reset();
}

void ModelState::enterAccountScope(std::optional<qint64> accountId) {
    // Signing out to none counts as a change too.
    if (accountId == _scopeAccountId)
        return;
    _model.clearAccountState();
    _missedSeenMs = 0;
    _scopeAccountId = accountId;
}

void ModelState::noteExpiredFile(const QString& fileId) {
    if (std::find(_expiredFileIds.begin(), _expiredFileIds.end(), fileId) == _expiredFileIds.end())
        _expiredFileIds.push_back(fileId);
}

} // namespace zuno
