#include "domain/envelope_util.h"

namespace zuno {

QString memberName(EnvelopeBody body) {
    if (body == v1::Envelope::BODY_NOT_SET)
        return QStringLiteral("notSet");
    const auto* field = v1::Envelope::descriptor()->FindFieldByNumber(int(body));
    // json_name is the lowerCamelCase member name ("hello_ack" → "helloAck").
    return field ? QString::fromStdString(field->json_name()) : QStringLiteral("notSet");
}

QString bodyName(EnvelopeBody body) {
    return QStringLiteral("Envelope_Body.") + memberName(body);
}

} // namespace zuno
