#pragma once

#include <QFont>

namespace zuno {

// The sign-in and registration fields' text: the large body style in the
// JetBrains Mono family at weight 450.
QFont authInputStyle();

} // namespace zuno
