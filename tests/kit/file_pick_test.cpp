// The save dialog starts in Downloads, not in the folder the program was
// started from, unless the caller names a place.
#include "kit/file_pick.h"

#include "core/user_folders.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QDir>
#include <QAbstractProxyModel>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Goes through the application's top-level widgets and takes only a visible match, so a dialog
// that was rejected earlier but still exists is skipped. Null means not open yet, which lets
// callers poll it.
QFileDialog* openDialog(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->objectName() == name && dialog->isVisible())
            return dialog;
    return nullptr;
}

QString folderOfSaveDialog(std::optional<QString> directory) {
    auto picking = kit::pickSaveFile(nullptr, {.title = QStringLiteral("Save"), .objectName = QStringLiteral("saveTest"),
                                               .nameFilter = {}, .directory = std::move(directory)},
                                     QStringLiteral("report.pdf"));
    QFileDialog* dialog = nullptr;
    // The condition also stores the dialog it finds. EXPECT_TRUE is used because ASSERT_TRUE
    // returns without a value and would not compile in a function returning a QString; the null
    // check below ends the function instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = openDialog(QStringLiteral("saveTest"))) != nullptr; }, 10000));
    if (!dialog)
        return {};
    const QString folder = dialog->directory().absolutePath();
    // Hides the dialog, so the next call, which uses the same object name, cannot find this one.
    dialog->reject();
    return folder;
}

TEST(FilePick, TheSaveDialogStartsInDownloadsOrWhereTheCallerSays) {
    testsupport::ScopedHome home;
    const QString downloads = core::downloadsFolder();
    // Must hold before mkpath, or the folder would be created outside the scoped home.
    ASSERT_TRUE(downloads.startsWith(home.path())) << downloads.toStdString();
    ASSERT_TRUE(QDir().mkpath(downloads));
    // If both were the same folder, a dialog opening in the working directory would pass the next
    // check too.
    ASSERT_NE(QDir::currentPath(), downloads);
    EXPECT_EQ(folderOfSaveDialog(std::nullopt), QDir(downloads).absolutePath());
    const QString elsewhere = QDir(home.path()).filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    EXPECT_EQ(folderOfSaveDialog(elsewhere), elsewhere);
}

// What the dialog's list shows for `file` in one column, once it has read it.
QString shownColumn(QFileDialog* dialog, const QString& file, int column) {
    auto* files = dialog->findChild<QFileSystemModel*>();
    QAbstractProxyModel* shown = dialog->proxyModel();
    if (!files || !shown)
        return {};
    // The path belongs to the file system model, while the view shows the proxy's rows, so the
    // index has to be mapped. A file that is not listed gives an invalid index and so an empty
    // string, and the caller can keep polling.
    const QModelIndex source = files->index(file, column);
    return shown->mapFromSource(source).data(Qt::DisplayRole).toString();
}

TEST(FilePick, TheListWritesSizesAndDatesInTheAppsLanguage) {
    testsupport::ScopedHome home;
    const QString file = QDir(home.path()).filePath(QStringLiteral("notes.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(69, 'x'));
    out.close();
    // Read after close(), when the buffered bytes are written and the time no longer changes.
    const QDateTime modified = QFileInfo(file).lastModified();

    for (const auto& [code, language] : {std::pair{QStringLiteral("ru"), QLocale::Russian},
                                         std::pair{QStringLiteral("en"), QLocale::English}}) {
        SCOPED_TRACE(code.toStdString());
        testsupport::ScopedLocale chosen(code);
        EXPECT_EQ(QLocale().language(), language) << "the application's locale follows the chosen language";
        auto picking = kit::pickExistingFile(nullptr, {.title = QStringLiteral("Open"),
                                                       .objectName = QStringLiteral("openTest"),
                                                       .nameFilter = {}, .directory = home.path()});
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openDialog(QStringLiteral("openTest"))) != nullptr; }, 10000));
        const QLocale app(language);
        // Column 1 is the size and column 3 the modification date. QFileSystemModel reads folders
        // in the background, hence the wait; 69 bytes is below the first larger unit, so the text
        // is a plain byte count.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownColumn(dialog, file, 1) == app.formattedDataSize(69); }, 10000))
            << shownColumn(dialog, file, 1).toStdString();
        EXPECT_EQ(shownColumn(dialog, file, 3), app.toString(modified, QLocale::ShortFormat));
        // Both languages use the name openTest: a dialog left visible here could be taken for the
        // one of the next pass.
        dialog->reject();
    }
}

} // namespace
