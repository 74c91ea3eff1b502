#include "runner/first_paint_mark.h"

#include "session/session.h"
#include "shell/entry_point.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>

#include <cstdio>

namespace zuno::runner {

void FirstPaintMark::installIfAsked() {
    if (qEnvironmentVariableIntValue("ZUNO_MARK_FIRST_PAINT") != 1)
        return;
    qApp->installEventFilter(new FirstPaintMark);
}

FirstPaintMark::FirstPaintMark() : QObject(qApp) {}

bool FirstPaintMark::eventFilter(QObject* watched, QEvent* event) {
    if (_seen || event->type() != QEvent::Paint)
        return false;
    const auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
    if (!view || view->viewport() != watched || view->objectName() != QLatin1String("chatList") || !view->model() ||
        !view->window()->isVisible()) // not the first frame's off-screen rendering: the one shown
        return false;
    const int rows = view->model()->rowCount();
    if (rows == 0)
        return false;
    _seen = true;
    qApp->removeEventFilter(this);
    const ForegroundRun* run = EntryPoint::foreground();
    const bool historyPending = run && run->session() && run->session()->storedHistoryPending();
    // The rows are painted here and now, inside this frame, so the line follows
    // their painting before anything queued behind the frame runs.
    QCoreApplication::sendEvent(watched, event);
    std::fprintf(stderr, "zuno.runner: chat list painted with %d rows, stored history %s\n", rows,
                 historyPending ? "still loading" : "loaded");
    std::fflush(stderr);
    deleteLater();
    return true;
}

} // namespace zuno::runner
