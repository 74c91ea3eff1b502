#pragma once

#include <QByteArray>
#include <QString>

namespace zuno {

// Whether a received file may run code when the system opens it: launchers,
// scripts, installers and programs of the desktops we run on, web pages and
// drawings, print files, Java launch files and browser add-ons, by the name's
// extension or by the sender's MIME type. Such files are never handed to the
// system's open; the user may save them instead.
bool isRunnableName(const QString& name);
bool isRunnableMime(const QString& mime);
// The same by the first bytes of the file: an ELF or DOS program, a "#!"
// script, a desktop launcher.
bool looksRunnable(const QByteArray& head);

} // namespace zuno
