#pragma once

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

namespace zuno {

// The answer to one call on a method channel: a value (null included), an
// error with a code and a message, or "not implemented" for a method the
// other side does not know. A side that is not there at all throws
// MissingChannelError instead of answering.
struct ChannelReply {
    enum class Kind { value, error, notImplemented };

    Kind kind = Kind::value;
    QVariant value;
    QString code;
    QString message;

    static ChannelReply ok(QVariant value = {}) { return {Kind::value, std::move(value), {}, {}}; }
    static ChannelReply failure(QString code, QString message) {
        return {Kind::error, {}, std::move(code), std::move(message)};
    }
    static ChannelReply notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }

    bool isValue() const { return kind == Kind::value; }
};

// Nothing answers on the channel (no native side on this platform).
class MissingChannelError : public std::runtime_error {
public:
    explicit MissingChannelError(const QString& channel)
        : std::runtime_error(("no handler on channel " + channel).toStdString()) {}
};

// One side of a named method channel. Arguments and values use the standard
// codec's kinds: null, bool, 64-bit integer, double, text, list, map.
class MethodChannel {
public:
    virtual ~MethodChannel() = default;
    virtual QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant argument) = 0;
};

} // namespace zuno
