/*
 * Awaits a completer that a queued call on the application object completes, so resuming needs a
 * running event loop.
 */
#include "core/next_turn.h"

#include "core/completer.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace core {

QCoro::Task<> nextTurn() {
    Completer<bool> turned;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [turned]() mutable { turned.complete(true); },
                              Qt::QueuedConnection);
    co_await turned.wait();
}

} // namespace core
