/*
 * Swaps in a Qt message handler that appends to one static list, and puts the former handler back
 * on destruction. Nested captures must end in reverse order.
 */
#pragma once

#include <QMessageLogContext>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Collects every log line ("category: message") for the life of the object.
class LogCapture {
public:
    LogCapture() {
        // The list outlives each capture, so lines left by an earlier one are dropped here.
        lines().clear();
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            lines().append(QString::fromUtf8(ctx.category ? ctx.category : "") + QStringLiteral(": ") + msg);
        });
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    static QString all() { return lines().join(u'\n'); }

private:
    QtMessageHandler _previous;
};

} // namespace testsupport
