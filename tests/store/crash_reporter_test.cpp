/*
 * Checks how crash reports are queued in preferences, sent later, and captured from critical log
 * messages and uncaught exceptions. Each report is one string of five fields: client name,
 * version, platform, text and time. record() appends to the queue, and flush() hands entries to a
 * sender coroutine oldest first, removing those that were sent and stopping at the first that
 * throws. The fixture reads the queue straight from the store, so the tests see what was
 * persisted, and a manual clock makes the timestamps predictable.
 */
#include "store/crash_reporter.h"

#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zuno {
namespace {

using testsupport::runTask;

const QChar kSep = QChar(u'\0');

class CrashReporterTest : public ::testing::Test {
protected:
    QStringList queue() {
        return scoped.prefs().getStringList(QString::fromLatin1(CrashReporter::kKey)).value_or(QStringList());
    }
    // at() needs a valid index, so an entry must be known to exist before its fields are read.
    QStringList fields(int i) { return queue().at(i).split(kSep); }
    // The text field of each queued report.
    QStringList texts() {
        QStringList out;
        // value(3) yields an empty string for an entry with too few fields, where at(3) would be
        // out of range.
        for (const QString& entry : queue())
            out << entry.split(kSep).value(3);
        return out;
    }

    testsupport::ScopedPreferences scoped;
    testsupport::ScopedManualClock clock;
};

// Puts back the handlers that install() replaced, however the test ends.
struct ScopedInstall {
    ScopedInstall() { CrashReporter::install(); }
    ~ScopedInstall() { CrashReporter::uninstall(); }
};

TEST_F(CrashReporterTest, RecordKeepsTextAndStackCutAndTheNewestTwenty) {
    CrashReporter::record(QStringLiteral("boom"), QStringLiteral("#0 main"));
    // Message and stack share the fourth field, joined by a newline. The time is written with
    // milliseconds and without a zone suffix.
    EXPECT_EQ(fields(0), (QStringList{"qt", "1.0.91", CrashReporter::platformName(), "boom\n#0 main",
                                      "2026-01-01T12:00:00.000"}));
    EXPECT_EQ(CrashReporter::platformName(), u"linux");

    // The cut applies to the joined text and keeps its beginning: 10,000 characters of message
    // fill all 8000 places, so nothing of the stack remains.
    CrashReporter::record(QString(10'000, u'x'), QStringLiteral("lost"));
    EXPECT_EQ(fields(1)[3], QString(8000, u'x'));

    // A separator inside the text must not split the entry.
    CrashReporter::record(QStringLiteral("a") + kSep + QStringLiteral("b"), QString());
    // The separator in the message is replaced by a space, which keeps the count at five. An empty
    // stack still leaves the joining newline.
    EXPECT_EQ(fields(2).size(), 5);
    EXPECT_EQ(fields(2)[3], u"a b\n");

    // Three entries are already queued, so twenty more make 23 and the three oldest fall out,
    // leaving 0 to 19.
    for (int i = 0; i < 20; ++i)
        CrashReporter::record(QString::number(i), QString());
    ASSERT_EQ(queue().size(), 20);
    EXPECT_EQ(texts().first(), u"0\n");
    EXPECT_EQ(texts().last(), u"19\n");
}

TEST_F(CrashReporterTest, FlushSendsTheStoredFieldsInOrderAndStopsAtTheFirstFailure) {
    for (const char* text : {"a", "b", "c"})
        CrashReporter::record(QString::fromLatin1(text), QStringLiteral("stack"));
    std::vector<ZunoConnection::CrashReport> sent;
    int calls = 0;
    runTask(CrashReporter::flush([&](ZunoConnection::CrashReport report) -> QCoro::Task<> {
        ++calls;
        // The co_return below makes this lambda a coroutine, so the exception travels in the task
        // and surfaces where it is awaited. Report a is sent, b fails and c is never tried, hence
        // two calls with b and c still queued.
        if (report.stack.startsWith(u'b'))
            throw std::runtime_error("offline");
        sent.push_back(report);
        co_return;
    }));
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stack, u"a\nstack");
    EXPECT_EQ(sent[0].clientName, u"qt");
    EXPECT_EQ(sent[0].clientVersion, u"1.0.91");
    EXPECT_EQ(sent[0].platform, CrashReporter::platformName());
    // Equality compares instants, so reading the zoneless stored time as local time would fail on
    // a machine that is not on UTC.
    EXPECT_EQ(sent[0].occurredAt, QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(texts(), (QStringList{"b\nstack", "c\nstack"}));
}

TEST_F(CrashReporterTest, MalformedEntriesAreDroppedAndBadTimesSentAsEpoch) {
    // The first entry has a single field and is dropped without a call to the sender. The second
    // has all five, and only its time cannot be parsed.
    scoped.prefs().setStringList(QString::fromLatin1(CrashReporter::kKey),
                                 {QStringLiteral("short"), QStringList{"flutter", "0.9", "windows", "trace", "garbage"}.join(kSep)});
    std::vector<ZunoConnection::CrashReport> sent;
    runTask(CrashReporter::flush([&](ZunoConnection::CrashReport report) -> QCoro::Task<> {
        sent.push_back(report);
        co_return;
    }));
    ASSERT_EQ(sent.size(), 1u);
    // What was stored is sent, not what this build would write.
    EXPECT_EQ(sent[0].clientName, u"flutter");
    EXPECT_EQ(sent[0].clientVersion, u"0.9");
    EXPECT_EQ(sent[0].platform, u"windows");
    EXPECT_EQ(sent[0].stack, u"trace");
    // With no time spec given, this is midnight local time, unlike the UTC value expected for a
    // well-formed entry.
    EXPECT_EQ(sent[0].occurredAt, QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(CrashReporterTest, ReportsRecordedWhileAFlushWaitsSurvive) {
    CrashReporter::record(QStringLiteral("a"), QString());
    CrashReporter::record(QStringLiteral("b"), QString());
    runTask(CrashReporter::flush([&](ZunoConnection::CrashReport report) -> QCoro::Task<> {
        // The queue becomes a, b, new while a is being sent. Removing a must therefore act on the
        // current queue, since writing back a copy taken at the start would lose the new report.
        if (report.stack == u"a\n")
            CrashReporter::record(QStringLiteral("new"), QString());
        if (report.stack == u"b\n")
            throw std::runtime_error("offline");
        co_return;
    }));
    EXPECT_EQ(texts(), (QStringList{"b\n", "new\n"}));
}

TEST_F(CrashReporterTest, CriticalMessagesBecomeReportsAndStillReachTheConsole) {
    testsupport::LogCapture console; // stands for the handler that was there before
    {
        // Installed after the capture, so the reporter finds the capture as the previous handler
        // and passes messages on to it. The inner block ends the installation before the last
        // qCritical.
        ScopedInstall installed;
        qWarning("only a warning");
        qCritical("something broke");
    }
    qCritical("after uninstall");
    // Only the critical message sent while installed counts: the warning is below the level and
    // the last message comes after the uninstall.
    ASSERT_EQ(queue().size(), 1);
    const QString text = fields(0)[3];
    EXPECT_TRUE(text.startsWith(u"something broke\n"));
    EXPECT_GT(text.count(u'\n'), 1) << "a stack trace follows the message";
    EXPECT_TRUE(console.all().contains(u"only a warning"));
    EXPECT_TRUE(console.all().contains(u"something broke"));
}

// An exception that leaves a noexcept function calls std::terminate, which is the path the
// reporter hooks.
[[noreturn]] void throwThroughNoexcept() noexcept { throw std::runtime_error("unexpected state"); }

TEST_F(CrashReporterTest, AnUncaughtExceptionIsRecordedBeforeTheProcessEnds) {
    // The default terminate handler still runs and says what was thrown.
    EXPECT_DEATH(
        {
            CrashReporter::install();
            throwThroughNoexcept();
        },
        "unexpected state");
    // The death test ran in a child process, so its memory is gone and the report can only be
    // found by reading the store again.
    const auto restarted = scoped.reopen();
    const QStringList reports = restarted->getStringList(QString::fromLatin1(CrashReporter::kKey)).value_or(QStringList());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].split(kSep).value(3).startsWith(u"unexpected state\n"));
}

} // namespace
} // namespace zuno
