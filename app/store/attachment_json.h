#pragma once

#include "zuno/v1/model.pb.h"

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <string>

namespace zuno {

// The one stored text form of an attachment (database column and outbox items).
// Key order is part of the stored form, hence ordered_json.
nlohmann::ordered_json attachmentToJson(const v1::Attachment& attachment);

// Missing or null members read as empty; a member of the wrong JSON type, invalid
// base64 in "thumb" or a non-integer waveform sample throws DecodeError.
v1::Attachment attachmentFromJson(const nlohmann::ordered_json& json);

// Members of stored JSON objects: missing or null read as "" and 0; JSON numbers
// are cut towards zero (12.9 reads as 12); any other type throws DecodeError.
std::string jsonStringMember(const nlohmann::ordered_json& object, const char* key);

// A failure of reading stored JSON, fit for a log line: a syntax error names only
// its byte position, since the parser would quote the stored bytes (which may be a
// key, a token or message text).
QString describeJsonFailure(const std::exception& e);
qint64 jsonIntegerMember(const nlohmann::ordered_json& object, const char* key);

// Compact text of attachmentToJson, non-ASCII characters kept as they are.
std::string attachmentJsonText(const v1::Attachment& attachment);

} // namespace zuno
