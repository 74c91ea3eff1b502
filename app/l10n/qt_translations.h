#pragma once

#include <QString>

namespace zuno {

// Qt's own texts (standard dialogs, context menus, file pickers) follow the
// app's language: installs Qt's catalogue for the current language now and
// again at every switch. Idempotent; a missing catalogue leaves Qt's English.
void followLocaleWithQtTranslations();

// The folder Qt's catalogues are read from.
QString qtTranslationsFolder();

} // namespace zuno
