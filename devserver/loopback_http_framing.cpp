/*
 * Cuts HTTP requests off the front of a connection's byte buffer and decides from a head whether
 * its sender is served. `takeRequest` has three outcomes: a request, a refusal status, or neither,
 * which means more bytes are needed. It removes bytes from the buffer only when it returns a
 * request, so the caller can append what arrives and call again. Both it and `fromThisMachine`
 * read header lines through `headerOf`, which lowers the names, so they compare against lower-case
 * literals.
 */
#include "devserver/loopback_http_framing.h"

#include <QList>
#include <QRegularExpression>

namespace testsupport::http_framing {

namespace {

// A header's name in lower case and its value, or none for a line without a colon.
std::optional<std::pair<QByteArray, QByteArray>> headerOf(const QByteArray& line) {
    const qsizetype colon = line.indexOf(':');
    // A colon in first place means an empty name, which is skipped like a line with no colon.
    if (colon <= 0)
        return std::nullopt;
    return std::pair{line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()};
}

// Plain decimal digits only: no sign, no blank, no suffix. Read digit by digit and
// stopped once past the cap, so no length can overflow.
int lengthOf(const QByteArray& value, qint64& length) {
    if (value.isEmpty())
        return 400;
    // The whole value is checked for digits before any is added up, so a long number with a stray
    // letter is answered 400 and not 413.
    for (const char c : value) {
        if (c < '0' || c > '9')
            return 400;
    }
    length = 0;
    for (const char c : value) {
        length = length * 10 + (c - '0');
        if (length > kMaxBodyBytes)
            return 413;
    }
    return 0;
}

} // namespace

Taken takeRequest(QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // Without the blank line the head is still arriving, unless the buffer has already outgrown
    // the limit for heads.
    if (headEnd < 0)
        return {.refusal = buffer.size() > kMaxHeadBytes ? 431 : 0};
    if (headEnd > kMaxHeadBytes)
        return {.refusal = 431};
    // Splitting on the line feed leaves a carriage return at the end of lines; the trimming here
    // and in `headerOf` takes it off.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    LoopbackServer::HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    if (request.method.isEmpty() || request.path.isEmpty())
        return {.refusal = 400};
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto header = headerOf(lines[i]);
        if (!header)
            continue;
        const auto& [name, value] = *header;
        if (name == "transfer-encoding")
            return {.refusal = 411}; // bodies come with their length here
        if (name == "content-length") {
            qint64 n = 0;
            if (const int refusal = lengthOf(value, n))
                return {.refusal = refusal};
            // Repeated lengths pass when they agree as numbers: 5 and 05 do, 5 and 6 are refused,
            // since the end of the body would be ambiguous.
            if (length && *length != n)
                return {.refusal = 400};
            length = n;
        }
        request.headers.insert(name, value);
    }
    // The 4 is the blank line's own bytes: a head of 40 with a body of 5 needs 49 in the buffer.
    const qint64 total = headEnd + 4 + length.value_or(0);
    if (buffer.size() < total)
        return {};
    request.body = buffer.mid(headEnd + 4, qsizetype(length.value_or(0)));
    // Bytes past this request stay as the start of the next one.
    buffer.remove(0, qsizetype(total));
    return {.request = std::move(request)};
}

bool fromThisMachine(const QByteArray& head) {
    static const QRegularExpression loopbackPage(
        QStringLiteral(R"(^http://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression loopbackHost(QStringLiteral(R"(^(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?$)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QList<QByteArray> lines = head.split('\n');
    // Starts at 1 to skip the request line, whose target may hold a colon and would read as a
    // header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto header = headerOf(lines[i]);
        if (!header)
            continue;
        const QString value = QString::fromLatin1(header->second);
        // The patterns are anchored at both ends: localhost:8080 passes as a Host,
        // localhost.example.com does not. An Origin of "null" is refused too, while a head with
        // neither header is let through.
        if (header->first == "origin" && !loopbackPage.match(value).hasMatch())
            return false;
        if (header->first == "host" && !loopbackHost.match(value).hasMatch())
            return false;
    }
    return true;
}

} // namespace testsupport::http_framing
