#pragma once

#include "screens/home/home_shell.h"

#include <QLabel>

namespace testsupport {

// The other tabs' screens as labels, for tests about the shell and the chat list.
inline zuno::HomeShell::Pages standInTabs() {
    zuno::HomeShell::Pages pages;
    pages.contacts = [] { return new QLabel(QStringLiteral("contacts")); };
    pages.calls = [] { return new QLabel(QStringLiteral("calls")); };
    pages.settings = [] { return new QLabel(QStringLiteral("settings")); };
    return pages;
}

} // namespace testsupport
