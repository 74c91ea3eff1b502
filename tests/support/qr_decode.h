#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace testsupport {

struct DecodedQr {
    QString text;
    QString ecLevel; // "L", "M", "Q" or "H"
};

// Reads the one QR code in `image` (ZXing), as a phone camera would; none when unreadable.
std::optional<DecodedQr> decodeQr(const QImage& image);

} // namespace testsupport
