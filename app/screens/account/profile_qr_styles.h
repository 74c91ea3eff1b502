#pragma once

#include "ui/qr_code.h"

#include <QColor>
#include <QString>

#include <vector>

class QPainter;

namespace zuno {

// One look of the profile code; the accent look follows the theme's primary colour.
struct QrStyleOption {
    QString id; // also what the device remembers
    QString label;
    QrCodeStyle style;
};

inline const QString kQrProfileStylePref = QStringLiteral("zuno.qr.profile.style");

// "classic", "soft", "accent", "dots", in that order.
std::vector<QrStyleOption> qrStyleOptions(const QColor& primary);
bool isQrStyleId(const QString& id);
// The option with that id, else the first.
const QrStyleOption& selectedQrStyle(const std::vector<QrStyleOption>& options, const QString& id);
// The accent look's eyes: the primary colour 52 % of the way towards a near-black.
QColor qrAccentEyeColor(const QColor& primary);
// "zuno-qr-<user name>.png", safe as one path component whatever the name holds.
QString qrCardFileName(const QString& username);

// The swatch glyph: the corners and the centre of a three-by-three grid in
// white, in the style's module shape; corners in `accent` when the style has
// its own eye colour.
void paintMiniQr(QPainter& painter, qreal side, const QrCodeStyle& style, const QColor& accent);

} // namespace zuno
