/*
 * Turns critical and fatal Qt messages and terminating exceptions into stored reports and later
 * sends them. The two handlers collect a text and a stack and pass them through recordGuarded to
 * record, which appends one joined entry to a queue in preferences. flush awaits the given send
 * for one entry at a time, then takes the finished ones out of the queue. The saved handlers and
 * the installed flag are process-wide, the recursion guard is per thread.
 */
#include "store/crash_reporter.h"

#include "core/logging.h"
#include "store/pref_queue.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define ZUNO_HAS_BACKTRACE 1
#endif

namespace zuno {

namespace {

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;
// Recording may itself log; that must not become another report.
thread_local bool t_recording = false;

// The caller's stack, one frame a line, without this function's own frame.
QString stackTrace() {
#ifdef ZUNO_HAS_BACKTRACE
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 1; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // The symbols come as one allocated block: the array is freed, its strings are not freed one
    // by one.
    std::free(symbols);
    return lines.join(u'\n');
#else
    return {};
#endif
}

bool onAppThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the answer is yes, so onMessage records directly and does not
    // post to a null instance.
    return !app || QThread::currentThread() == app->thread();
}

void recordGuarded(const QString& text, const QString& stack) {
    if (t_recording)
        return;
    t_recording = true;
    CrashReporter::record(text, stack);
    t_recording = false;
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        // Taken before any hop to the app's thread, where the stack would show the event loop and
        // not the place of the error.
        const QString stack = stackTrace();
        // The preferences belong to the app's thread. A fatal message ends the
        // process right after this, so it is recorded where it happens.
        if (type == QtFatalMsg || onAppThread())
            recordGuarded(message, stack);
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [message, stack] { recordGuarded(message, stack); },
                                      Qt::QueuedConnection);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

[[noreturn]] void onTerminate() {
    QString text = QStringLiteral("unknown exception");
    // Terminate can also run with no exception in flight, for instance when a joinable std::thread
    // is destroyed; the text then stays as set above.
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    recordGuarded(text, stackTrace()); // the process ends next: no later chance
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

void CrashReporter::install() {
    // A second install would save onMessage as its own predecessor, and forwarding a message would
    // then recurse without end.
    if (g_installed)
        return;
    g_installed = true;
    g_previousHandler = qInstallMessageHandler(onMessage);
    g_previousTerminate = std::set_terminate(onTerminate);
}

void CrashReporter::uninstall() {
    if (!g_installed)
        return;
    g_installed = false;
    qInstallMessageHandler(g_previousHandler);
    std::set_terminate(g_previousTerminate);
}

void CrashReporter::record(const QString& text, const QString& stack) {
    try {
        QStringList entries = prefqueue::read(kKey);
        // Text and stack share the limit: a text of 100 characters and the line break leave 7899
        // for the stack.
        QString body = (text + u'\n' + stack).left(kMaxText);
        body.replace(prefqueue::kFieldSeparator, u' '); // would split the entry
        // flush reads these five fields by position: name, version, platform, body, time.
        entries.append(prefqueue::join({QString::fromLatin1(kClientName), QString::fromLatin1(core::kClientVersion),
                                        platformName(), body, prefqueue::now()}));
        prefqueue::trim(entries, kMaxEntries);
        // A warning, not a critical message, so it does not itself become a report.
        if (!prefqueue::write(kKey, entries))
            qCWarning(lcSession) << "crash report not stored";
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "crash report lost:" << e.what();
    }
}

QCoro::Task<> CrashReporter::flush(Send send) {
    try {
        const QStringList stored = prefqueue::read(kKey);
        QStringList done; // sent, or malformed and dropped unsent
        for (const QString& entry : stored) {
            const QStringList fields = prefqueue::fields(entry);
            if (fields.size() < 5) {
                done.append(entry);
                continue;
            }
            ZunoConnection::CrashReport report;
            report.clientName = fields[0];
            report.clientVersion = fields[1];
            report.platform = fields[2];
            report.stack = fields[3];
            report.occurredAt = prefqueue::timeOrEpoch(fields[4]);
            try {
                co_await send(report);
            } catch (...) {
                // This entry and those after it stay queued for the next flush, in their order.
                break;
            }
            done.append(entry);
        }
        if (done.isEmpty())
            co_return;

        // Reports recorded while we waited for replies are in the queue as it
        // stands now; only what is done is taken out of it.
        QStringList current = prefqueue::read(kKey);
        // Takes out one equal entry per report done, so a second identical report recorded
        // meanwhile stays; an entry already trimmed away is simply not found.
        for (const QString& entry : done)
            current.removeOne(entry);
        prefqueue::write(kKey, current);
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "crash report flush stopped:" << e.what();
    }
}

QString CrashReporter::platformName() { return prefqueue::operatingSystemName(); }

} // namespace zuno
