/*
 * Both overloads build the same string, such as "5:12:yes". The callback data comes last, so a ":"
 * inside it causes no ambiguity.
 */
#include "domain/bot_keys.h"

namespace zuno::bot_keys {

QString callbackKey(qint64 chatId, qint64 seq, const QString& callbackData) {
    return QString::number(chatId) + u':' + QString::number(seq) + u':' + callbackData;
}

QString callbackKey(const v1::CallbackAnswered& answer) {
    return callbackKey(answer.chat_id(), answer.message_seq(), QString::fromStdString(answer.callback_data()));
}

} // namespace zuno::bot_keys
