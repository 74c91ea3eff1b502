// Test main: one QApplication (offscreen unless told otherwise) and a fixed locale
// and time zone, so no user configuration leaks into the results.
#include "support/glib_quark_block.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    testsupport::keepGlibsFirstQuarkBlock();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("zuno-tests"));
    QApplication::setApplicationName(QStringLiteral("zuno-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What is still queued (a connection pass waiting for its next turn) runs
    // to its end, as it would in the app, instead of being dropped unfinished.
    testsupport::processQueuedEvents();
    testsupport::processQueuedEvents();
    // Pooled threads end before OpenSSL's exit handler frees their state, or
    // their own thread-exit cleanup frees it a second time.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
