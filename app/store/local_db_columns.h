#pragma once

#include "zuno/v1/model.pb.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace zuno::columns {

// The stored text forms of a message's structured columns. Writers give nullopt
// for "nothing to store" (SQL null); readers throw on a damaged value.

qint64 createdMs(const v1::Message& message); // whole ms since 1970, rounded down; 0 without a time

std::optional<std::string> attachmentColumn(const v1::Message& message); // "j" + JSON
std::optional<std::string> entitiesColumn(const v1::Message& message);   // "j" + JSON array
std::optional<std::string> keyboardColumn(const v1::Message& message);   // "j" + proto3 JSON
std::optional<std::string> postMetaColumn(const v1::Message& message);   // JSON object, no prefix

// The "j" form, or the older "file|name|mime|size|width|height|durationMs|key".
v1::Attachment readAttachment(std::string_view stored);
v1::Attachment readLegacyAttachment(std::string_view stored);
// Appends one entity per element; those read before a damaged element stay.
void readEntities(std::string_view json, v1::Message& into);
v1::Keyboard readKeyboard(std::string_view json);
v1::ChannelPostMeta readPostMeta(std::string_view json, qint64 chatId, qint64 seq);

// A failure's text that is safe to log: no stored values, only what went wrong.

} // namespace zuno::columns
