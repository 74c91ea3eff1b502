#pragma once

#include "core/errors.h"

namespace zuno {

// No connection is open, or the session is not online: the one failure with the
// text "нет соединения". Code that treats it apart catches this type.
class NoConnectionError : public StateError {
public:
    NoConnectionError() : StateError(texts::noConnection()) {}
};

} // namespace zuno
