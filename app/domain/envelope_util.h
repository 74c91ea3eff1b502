#pragma once

#include "zuno/v1/envelope.pb.h"

#include <google/protobuf/generated_enum_reflection.h>

#include <QString>

#include <optional>

namespace zuno {

// Which body member an envelope holds: the generated case, in field-number
// order, with BODY_NOT_SET standing for `notSet`.
using EnvelopeBody = v1::Envelope::BodyCase;

inline EnvelopeBody whichBody(const v1::Envelope& envelope) { return envelope.body_case(); }

// "Envelope_Body." followed by the member's name ("Envelope_Body.helloAck",
// "Envelope_Body.notSet").
QString bodyName(EnvelopeBody body);
inline QString bodyName(const v1::Envelope& envelope) { return bodyName(envelope.body_case()); }

// The member name alone ("helloAck"; "notSet" for none).
QString memberName(EnvelopeBody body);

// The enum value with that number, or nothing when the enumeration has none.
template <typename E>
std::optional<E> valueOf(int number) {
    const auto* descriptor = google::protobuf::GetEnumDescriptor<E>();
    if (!descriptor->FindValueByNumber(number))
        return std::nullopt;
    return E(number);
}

// An enum field as readers see it: a number the enumeration does not know reads
// as its first value. The stored number itself is kept, so re-encoding the
// message writes it unchanged.
template <typename E>
E readEnum(int number) {
    if (auto known = valueOf<E>(number))
        return *known;
    return E(google::protobuf::GetEnumDescriptor<E>()->value(0)->number());
}

} // namespace zuno
