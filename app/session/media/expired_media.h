#pragma once

#include "session/chat_entry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zuno {

class AccountScope;
class AttachmentUploads;
class ConnectionProvider;
class ModelState;

// One expired message the sender may open from the local cache or send again;
// it holds only while the same message keeps the same media.
struct ExpiredMediaContext {
    qint64 accountId = 0;
    std::optional<qint64> channelChatId;
    qint64 chatId = 0;
    QString fileId;
    QString key;
    std::optional<qint64> postSeq;
    quint64 scope = 0; // the model token when made
    qint64 seq = 0;
    qint64 size = 0;
};

// Decisions about expired media and its resend from the cached original.
class ExpiredMedia {
public:
    // `mayResendTo`: I may publish in the chat, and its peer (if any) is neither banned nor blocked.
    ExpiredMedia(AccountScope& scope, ConnectionProvider& connection, ModelState& state, AttachmentUploads& uploads,
                 std::function<bool(qint64 chatId)> mayResendTo)
        : _scope(scope), _connection(connection), _state(state), _uploads(uploads),
          _mayResendTo(std::move(mayResendTo)) {}

    std::optional<ExpiredMediaContext> contextFor(const ChatEntry& row, std::optional<qint64> channelChatId,
                                                  std::optional<qint64> postSeq) const;
    bool canResend(const ExpiredMediaContext& context) const;
    QCoro::Task<bool> hasLocalOriginal(ExpiredMediaContext context);
    // Queues a new media message from the cached original; its client message id.
    QCoro::Task<QString> resend(ExpiredMediaContext context);

    // The context's message as it stands, none once it no longer matches.
    const v1::Message* message(const ExpiredMediaContext& context) const;

private:
    bool _inThread(const ExpiredMediaContext& context, const v1::Message& message) const;

    AccountScope& _scope;
    ConnectionProvider& _connection;
    ModelState& _state;
    AttachmentUploads& _uploads;
    std::function<bool(qint64)> _mayResendTo;
};

} // namespace zuno
