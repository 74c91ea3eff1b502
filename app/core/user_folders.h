#pragma once

#include <QString>

namespace core {

// The user's Downloads folder (the desktop's own setting, else ~/Downloads):
// where saved files and updates land unless the user picks another place.
// Not created here.
QString downloadsFolder();

} // namespace core
