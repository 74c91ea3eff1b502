#pragma once

#include "core/errors.h"

namespace zuno {

// A write the device's own storage refused: the disk is full, another program holds
// the file, or it may not be written. Nothing of the connection's doing.
class StorageRefused : public StateError {
public:
    using StateError::StateError;
};

} // namespace zuno
