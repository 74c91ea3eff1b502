#pragma once

#include <QCoro/QCoroTask>

namespace core {

// Resumes on the next turn of the event loop, behind what is queued now (input,
// paints, other objects' signals). A coroutine resumed from inside an object's
// signal hops out with it before it may delete that object or its owner.
QCoro::Task<> nextTurn();

} // namespace core
