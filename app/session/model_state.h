#pragma once

#include "session/read_model.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zuno {

// The read model and what lives and dies with it: the token screens compare
// to see a reset, the account it belongs to, and the small caches beside it.
class ModelState {
public:
    ModelState() : _token(++_lastToken) {}

    ReadModel& model() { return _model; }
    const ReadModel& model() const { return _model; }

    // None while signing out; else changes with every reset.
    std::optional<quint64> token() const { return _token; }
    void dropToken() { _token.reset(); }
    // Empties the model for `accountId`. State kept per account (polls, mutes,
    // pill lines, …) survives unless the account changed.
    void reset(std::optional<qint64> accountId);
    // Kept state belongs to one account: another account starts without it.
    void enterAccountScope(std::optional<qint64> accountId);
    std::optional<qint64> modelAccountId() const { return _modelAccountId; }
    void bindAccount(std::optional<qint64> accountId) { _modelAccountId = accountId; }

    qint64 missedSeenMs() const { return _missedSeenMs; }
    void setMissedSeenMs(qint64 ms) { _missedSeenMs = ms; }

    const std::vector<QString>& expiredFileIds() const { return _expiredFileIds; }
    void noteExpiredFile(const QString& fileId);
    void forgetExpiredFiles() { _expiredFileIds.clear(); }

    const std::optional<v1::CallbackAnswered>& callbackAnswer() const { return _callbackAnswer; }
    void setCallbackAnswer(const v1::CallbackAnswered& answer) {
        _callbackAnswer = answer;
        ++_callbackAnswerCount;
    }
    // Grows with every answer, resets included: two equal answers in a row are still two.
    quint64 callbackAnswerCount() const { return _callbackAnswerCount; }

    const std::optional<qint64>& favoritesChatId() const { return _favoritesChatId; }
    void setFavoritesChatId(std::optional<qint64> id) { _favoritesChatId = id; }

private:
    static inline quint64 _lastToken = 0;

    ReadModel _model;
    std::optional<quint64> _token;
    std::optional<qint64> _modelAccountId;
    std::optional<qint64> _scopeAccountId;
    qint64 _missedSeenMs = 0;
    std::vector<QString> _expiredFileIds;
    std::optional<v1::CallbackAnswered> _callbackAnswer;
    quint64 _callbackAnswerCount = 0;
    std::optional<qint64> _favoritesChatId;
};

} // namespace zuno
