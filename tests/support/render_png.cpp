/*
 * Saves a picture of a widget as PNG after showing it and letting its layouts settle, and
 * separately polls the running animations of the open windows through waitUntil.
 */
#include "support/render_png.h"

#include "support/run_task.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

QString renderPng(QWidget* w, const QString& name, int width, int height) {
    const QString dir = qEnvironmentVariable("ZUNO_RENDER_DIR");
    // Unset and empty both end here, before the widget is resized or shown.
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    w->resize(width, height);
    w->show();
    // Two rounds: layouts post further layout requests while settling.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    return w->grab().save(path) ? path : QString();
}

void renderPngSizes(QWidget* w, const QString& name) {
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)})
        renderPng(w, QStringLiteral("%1_%2x%3").arg(name).arg(size.width()).arg(size.height()), size.width(), size.height());
}

bool waitForAnimations() {
    return waitUntil([] {
        // The search goes through QObject children, so an animation without a parent in some
        // window is not seen. A negative loop count means endless, which would never let the wait
        // end.
        for (QWidget* window : QApplication::topLevelWidgets())
            for (const QAbstractAnimation* a : window->findChildren<QAbstractAnimation*>())
                if (a->state() == QAbstractAnimation::Running && a->loopCount() >= 0)
                    return false;
        return true;
    });
}

} // namespace testsupport
