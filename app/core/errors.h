#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace zuno {

// Base of the failures this app raises itself; text() is the exact, user-facing form.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
    const QString& text() const { return _text; }

private:
    QString _text;
};

// A failure with a fixed text ("нет соединения", "соединение закрыто", …).
class StateError : public Error {
public:
    using Error::Error;
};

// Nothing arrived in time.
class TimeoutError : public Error {
public:
    TimeoutError() : Error(QStringLiteral("TimeoutException")) {}
    explicit TimeoutError(const QString& text) : Error(text) {}
};

// A caller passed arguments that cannot be sent; nothing went out.
class ArgumentError : public Error {
public:
    using Error::Error;
};

// Bytes that do not decode as the expected message.
class DecodeError : public Error {
public:
    using Error::Error;
};

// The platform's socket or HTTP client failed; its own text is kept.
class TransportError : public Error {
public:
    TransportError(int code, const QString& text) : Error(text), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// A failure in its own words: the server's "[CODE] message", a state error's
// fixed text, a platform error's message; `unknown` for anything else.
inline QString failureText(std::exception_ptr failure, const QString& unknown = QStringLiteral("unknown error")) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return unknown;
    }
}

namespace texts {
inline QString noConnection() { return QStringLiteral("нет соединения"); }
inline QString connectionClosed() { return QStringLiteral("соединение закрыто"); }
inline QString notHelloAck() { return QStringLiteral("рукопожатие: сервер ответил не HelloAck"); }
} // namespace texts

} // namespace zuno
