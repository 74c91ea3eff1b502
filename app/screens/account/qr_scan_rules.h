#pragma once

#include "screens/routes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuno {

// What a scanned text asks for, tried in this order: a profile link that is
// the whole text (blanks around it allowed; the user name in lower case), the
// first invitation link anywhere in it, a sign-in link (its token kept, so
// the code can be confirmed here); none for anything else.
std::optional<ScannedCode> scannedCodeOf(const QString& text);

// Every QR code ZXing finds in `image`, in the order it lists them; codes
// without text are left out. CPU-heavy: run it off the UI thread.
QStringList decodeQrTexts(const QImage& image);

// The new device as the confirmation names it: its model and its system, each
// only when given, joined with " • "; the system's family ("Linux") when only
// that is known. Control characters become blanks and each part is cut to a
// sane length, since the other side writes these. Empty when nothing is known.
QString qrDeviceLabel(const QString& type, const QString& model, const QString& osVersion);

} // namespace zuno
