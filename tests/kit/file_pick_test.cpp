// The save dialog starts in Downloads, not in the folder the program was
// started from, unless the caller names a place.
#include "kit/file_pick.h"

#include "core/user_folders.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = openDialog(QStringLiteral("saveTest"))) != nullptr; }, 10000));
    if (!dialog)
        return {};
    const QString folder = dialog->directory().absolutePath();
    dialog->reject();
    return folder;
}

TEST(FilePick, TheSaveDialogStartsInDownloadsOrWhereTheCallerSays) {
    testsupport::ScopedHome home;
    const QString downloads = core::downloadsFolder();
    ASSERT_TRUE(downloads.startsWith(home.path())) << downloads.toStdString();
    ASSERT_TRUE(QDir().mkpath(downloads));
    ASSERT_NE(QDir::currentPath(), downloads);
    EXPECT_EQ(folderOfSaveDialog(std::nullopt), QDir(downloads).absolutePath());
    const QString elsewhere = QDir(home.path()).filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    EXPECT_EQ(folderOfSaveDialog(elsewhere), elsewhere);
}

} // namespace
