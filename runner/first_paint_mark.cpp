#include "runner/first_paint_mark.h"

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
    if (!view || view->viewport() != watched || view->objectName() != QLatin1String("chatList") || !view->model())
        return false;
    const int rows = view->model()->rowCount();
    if (rows == 0)
        return false;
    _seen = true;
    qApp->removeEventFilter(this);
    // Queued: the line goes out once this paint is through.
    QMetaObject::invokeMethod(
        this,
        [this, rows] {
            std::fprintf(stderr, "zuno.runner: chat list painted with %d rows\n", rows);
            std::fflush(stderr);
            deleteLater();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace zuno::runner
