#include "kit/secret_clipboard.h"

#include "core/clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>

namespace kit {

namespace {

// A DWORD of 0 in the byte order Windows reads it.
QByteArray dwordZero() { return QByteArray(4, '\0'); }

// Qt's Windows clipboard registers a format for every MIME type named
// "application/x-qt-windows-mime;value=\"<format>\"", so the marks reach the
// system clipboard under their own names there; elsewhere they are inert.
QString windowsFormat(const char* name) {
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
}

// The one pending clear: a newer copy replaces it.
core::TimerHandle& pendingClear() {
    static core::TimerHandle timer;
    return timer;
}

} // namespace

void copySecret(const QString& secret, qint64 clearAfterMs) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setText(secret);
    data->setData(QString::fromLatin1(secret_marks::kKdePasswordHint), QByteArrayLiteral("secret"));
    data->setData(windowsFormat(secret_marks::kWinExcludeMonitor), QByteArray());
    data->setData(windowsFormat(secret_marks::kWinHistory), dwordZero());
    data->setData(windowsFormat(secret_marks::kWinCloud), dwordZero());
    clipboard->setMimeData(data);
    pendingClear() = core::Clock::I().singleShot(clearAfterMs, [secret] {
        QClipboard* board = QGuiApplication::clipboard();
        // What the user copied since stays.
        if (board && board->text() == secret)
            board->clear();
    });
}

} // namespace kit
