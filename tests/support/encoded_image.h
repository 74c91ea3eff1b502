#pragma once

// Pictures as a file holds them, for tests that hand image bytes in.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace testsupport {

inline QByteArray encodedImage(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A w × h picture of one colour.
inline QByteArray solidImage(int w, int h, QColor color, const char* format = "PNG") {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return encodedImage(image, format);
}

} // namespace testsupport
