#pragma once

// What the user reads when the server refuses to show or admit to a conference.

#include <QString>

#include <exception>
#include <optional>

namespace zuno {

// The localised text of a refused conference preview or admission (`byLink`:
// asked with a link's token); none for an error that is not such a refusal.
std::optional<QString> conferenceRefusalText(const std::exception& error, bool byLink);

} // namespace zuno
