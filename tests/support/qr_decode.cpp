/*
 * Converts the picture to 8-bit gray and lets ZXing look for QR codes only, giving back the text
 * and error correction level.
 */
#include "support/qr_decode.h"

#define ZX_USE_UTF8 1 // std::string texts
#include <ZXing/ReadBarcode.h>

namespace testsupport {

std::optional<DecodedQr> decodeQr(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of `gray`, which must outlive it. QImage pads rows to four
    // bytes, so a 21-pixel row takes 24 and the stride is passed.
    ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                          int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const std::string level = result.ecLevel();
    return DecodedQr{QString::fromStdString(result.text()), QString::fromStdString(level)};
}

} // namespace testsupport
