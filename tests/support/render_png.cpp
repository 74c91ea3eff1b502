#include "support/render_png.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

QString renderPng(QWidget* w, const QString& name, int width, int height) {
    const QString dir = qEnvironmentVariable("ZUNO_RENDER_DIR");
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

} // namespace testsupport
