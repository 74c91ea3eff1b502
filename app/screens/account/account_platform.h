#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

// What the account screens ask of the desktop: a picture for the avatar, a
// place for saved files, and the share facility. Each has a desktop default;
// tests put their own in and `reset()` restores the defaults.
struct AccountPlatform {
    // The bytes of one picked picture; none when the user picked nothing.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget* context)> pickImage;
    // The user's documents folder.
    std::function<QString()> documentsDir;
    // Hands the text and the file to the system and tells the user what happened.
    std::function<QCoro::Task<>(QWidget* context, QString text, QString filePath)> share;

    static AccountPlatform& I();
    void reset();
};

} // namespace zuno
