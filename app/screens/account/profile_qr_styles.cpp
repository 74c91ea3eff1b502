/*
 * Supplies the looks of the profile code, picks one by id and paints the small swatch glyph. The
 * option list is built from the primary colour passed in, so it has to be built again when that
 * colour changes. The ids stand both in that list and in isQrStyleId, so a new look has to be
 * added in both places.
 */
#include "screens/account/profile_qr_styles.h"

#include "domain/file_names.h"
#include "l10n/texts_sign_in.h"

#include <QPainter>

namespace zuno {

namespace {
const QColor kInk(0xFF0C1722u);
const QColor kDotsInk(0xFF2C3A49u);
const QColor kEyeTarget(0xFF06101Au);
constexpr qreal kEyeBlend = 0.52;
} // namespace

// Blends channel by channel, alpha included, and rounds to the nearest integer: a red of 100 gives
// 100 + (6 - 100) * 0.52 = 51.12, so 51.
QColor qrAccentEyeColor(const QColor& primary) {
    auto mix = [](int from, int to) { return int(std::lround(from + (to - from) * kEyeBlend)); };
    return QColor(mix(primary.red(), kEyeTarget.red()), mix(primary.green(), kEyeTarget.green()),
                  mix(primary.blue(), kEyeTarget.blue()), mix(primary.alpha(), kEyeTarget.alpha()));
}

std::vector<QrStyleOption> qrStyleOptions(const QColor& primary) {
    return {
        {QStringLiteral("classic"), L::qrStyleClassic(), {kInk, std::nullopt, QrModuleShape::square}},
        {QStringLiteral("soft"), L::qrStyleSoft(), {kInk, std::nullopt, QrModuleShape::rounded}},
        {QStringLiteral("accent"), L::qrStyleAccent(), {kInk, qrAccentEyeColor(primary), QrModuleShape::rounded}},
        {QStringLiteral("dots"), L::qrStyleDots(), {kDotsInk, std::nullopt, QrModuleShape::dots}},
    };
}

bool isQrStyleId(const QString& id) {
    return id == u"classic" || id == u"soft" || id == u"accent" || id == u"dots";
}

// `options` must not be empty, because an unknown id falls through to front(). The result refers
// into the list and lasts no longer than it.
const QrStyleOption& selectedQrStyle(const std::vector<QrStyleOption>& options, const QString& id) {
    for (const QrStyleOption& option : options)
        if (option.id == id)
            return option;
    return options.front();
}

QString qrCardFileName(const QString& username) {
    return sanitizeFileNameForOpen(QStringLiteral("zuno-qr-") + username + QStringLiteral(".png"));
}

void paintMiniQr(QPainter& painter, qreal side, const QrCodeStyle& style, const QColor& accent) {
    const qreal cell = side / 3;
    // Mark and two insets fill the cell (0.14 + 0.72 + 0.14 = 1), so the mark sits centred: a side
    // of 30 gives cells of 10 and marks of 7.2.
    const qreal mark = 0.72 * cell;
    const qreal inset = 0.14 * cell;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if ((row + column) % 2 != 0)
                continue;
            // With the odd sums skipped, the middle row holds only the centre, so the row alone
            // tells the corners apart.
            const bool corner = row != 1;
            painter.setBrush(corner && style.eyeColorOverride ? accent : QColor(Qt::white));
            const QRectF square(column * cell + inset, row * cell + inset, mark, mark);
            switch (style.shape) {
            case QrModuleShape::square: painter.drawRect(square); break;
            case QrModuleShape::rounded: painter.drawRoundedRect(square, 0.3 * mark, 0.3 * mark); break;
            case QrModuleShape::dots: painter.drawEllipse(square.center(), 0.46 * mark, 0.46 * mark); break;
            }
        }
    }
    painter.restore();
}

} // namespace zuno
