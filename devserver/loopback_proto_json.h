#pragma once

// Contract messages to and from their protobuf JSON form as JSON trees, much
// faster than protobuf's own printer and parser, which go through text. Only
// what the state file holds is known here (scalars, enums, nested messages,
// lists, timestamps in UTC); anything else, or anything protobuf might refuse,
// is left to protobuf: reading gives false (and protobuf's parser then says what
// is wrong), writing nullopt.

#include <QJsonObject>

#include <google/protobuf/message.h>

#include <optional>

namespace testsupport {

// False: not taken (`out` is then in some partly filled state).
bool readProtoJson(const QJsonObject& json, google::protobuf::Message& out);

// The object protobuf's printer would give (defaults left out, 64-bit numbers as text,
// enums by name), once parsed.
std::optional<QJsonObject> writeProtoJson(const google::protobuf::Message& message);

} // namespace testsupport
