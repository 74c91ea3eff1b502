/*
 * Turns pictures into QR texts, texts into something the app can act on, and a new device's
 * self-description into one short label. An image goes through decodeQrTexts, and each text it
 * yields can then be given to scannedCodeOf, which tries the link kinds in a fixed order and takes
 * the first match. The functions keep no state between calls.
 */
#include "screens/account/qr_scan_rules.h"

#include "domain/link_classify.h"
#include "domain/login_links.h"
#include "domain/message_links.h"

// Must stay above the ZXing include, since the header reads it to settle what text() returns.
#define ZX_USE_UTF8 1 // std::string texts
#include <ZXing/ReadBarcode.h>

namespace zuno {

namespace {

constexpr qsizetype kMaxLabelPart = 64;

QString cleanPart(const QString& raw) {
    QString text;
    text.reserve(std::min(raw.size(), kMaxLabelPart + 1));
    for (QChar c : raw) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        text.append(control ? QChar(u' ') : c);
    }
    text = text.simplified();
    // The result never exceeds 64 characters: 70 letters become the first 63 plus the ellipsis.
    // Trimming avoids a blank before the ellipsis.
    if (text.size() > kMaxLabelPart)
        text = text.left(kMaxLabelPart - 1).trimmed() + u'…';
    return text;
}

QString familyName(const QString& type) {
    const QString t = type.trimmed().toLower();
    if (t == u"windows")
        return QStringLiteral("Windows");
    if (t == u"macos")
        return QStringLiteral("macOS");
    if (t == u"linux")
        return QStringLiteral("Linux");
    if (t == u"android")
        return QStringLiteral("Android");
    if (t == u"ios")
        return QStringLiteral("iOS");
    return cleanPart(type);
}

} // namespace

std::optional<ScannedCode> scannedCodeOf(const QString& text) {
    if (const auto link = classifyLink(text); link && link->kind == TextLinkKind::profile)
        return ScannedCode{ScannedCode::Kind::profile, link->value};
    if (const auto invite = firstLinkOf(text, TextLinkKind::invite))
        return ScannedCode{ScannedCode::Kind::invite, invite->value()};
    if (const auto token = loginTokenFromLink(text))
        return ScannedCode{ScannedCode::Kind::signIn, *token};
    return std::nullopt;
}

QStringList decodeQrTexts(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into `gray`, which therefore has to outlive the ReadBarcodes call. The
    // stride is passed because QImage pads rows to 4 bytes: a 641-pixel row takes 644.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        QString text = QString::fromStdString(result.text());
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

QString qrDeviceLabel(const QString& type, const QString& model, const QString& osVersion) {
    QStringList parts;
    if (QString m = cleanPart(model); !m.isEmpty())
        parts << m;
    // The family is a fallback for a missing version: model "X1", type "linux" and no version give
    // "X1 • Linux".
    if (QString os = cleanPart(osVersion); !os.isEmpty())
        parts << os;
    else if (QString family = familyName(type); !family.isEmpty())
        parts << family;
    return parts.join(QStringLiteral(" • "));
}

} // namespace zuno
