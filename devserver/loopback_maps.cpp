/*
 * Answers two HTTP routes without outside data: map tiles drawn as PNG pictures, and addresses
 * made up from a hash of the position. The constructor registers both handlers on a
 * LoopbackServer. A handler first checks the request and refuses a bad one, then passes the parsed
 * numbers to tilePng or addressOf. Nothing is remembered between requests, so the same request
 * gets the same answer.
 */
#include "devserver/loopback_maps.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>

#include <array>
#include <cmath>

namespace testsupport {

namespace {

// Digits and "/" as 3 × 5 dots, so tiles need no fonts.
constexpr std::array<const char*, 11> kGlyphs = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
    "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111",
    "001001010100100",
};

// A glyph is 15 characters read row by row: index 7 is column 7 % 3 = 1 of row 7 / 3 = 2. A
// character without a glyph draws nothing but still takes up its width.
void drawText(QPainter& p, const QString& text, QPointF at, double dot) {
    double x = at.x();
    for (const QChar c : text) {
        const int glyph = c == u'/' ? 10 : (c.isDigit() ? c.digitValue() : -1);
        if (glyph >= 0)
            for (int i = 0; i < 15; ++i)
                if (kGlyphs[size_t(glyph)][i] == '1')
                    p.fillRect(QRectF(x + (i % 3) * dot, at.y() + (i / 3) * dot, dot, dot), p.pen().color());
        // Three dots of glyph and one of gap.
        x += 4 * dot;
    }
}

LoopbackServer::HttpAnswer badRequest() { return {400, QByteArrayLiteral("bad request")}; }

QByteArray pathOf(const QByteArray& path) {
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

} // namespace

// Both handlers are static, so the routes hold no pointer to this object and do not depend on how
// long it lives.
LoopbackMaps::LoopbackMaps(LoopbackServer& server) {
    server.setHttpRoute("/tiles/", &LoopbackMaps::_tile);
    server.setHttpRoute("/reverse", &LoopbackMaps::_reverse);
}

QByteArray LoopbackMaps::tilePng(int z, int x, int y) {
    QImage image(256, 256, QImage::Format_RGB32);
    // Neighbouring tiles differ a little, so their edges show.
    image.fill((x + y) % 2 ? QColor(0xEC, 0xEE, 0xE4) : QColor(0xE4, 0xE9, 0xDF));
    QPainter p(&image);
    p.setPen(QColor(0xC9, 0xCF, 0xC2));
    for (int i = 32; i < 256; i += 32) {
        p.drawLine(i, 0, i, 255);
        p.drawLine(0, i, 255, i);
    }
    p.setPen(QColor(0x8A, 0x95, 0x80));
    p.drawRect(0, 0, 255, 255);
    p.setPen(QColor(0x5F, 0x6B, 0x56));
    drawText(p, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y), QPointF(8, 8), 3);
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LoopbackServer::HttpAnswer LoopbackMaps::_tile(const LoopbackServer::HttpRequest& request) {
    if (request.method != "GET")
        return {405, QByteArrayLiteral("method not allowed")};
    static const QRegularExpression shape(QStringLiteral("^/tiles/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"));
    const auto match = shape.match(QString::fromLatin1(pathOf(request.path)));
    if (!match.hasMatch())
        return badRequest();
    const int z = match.captured(1).toInt();
    const qint64 x = match.captured(2).toLongLong();
    const qint64 y = match.captured(3).toLongLong();
    // z may have two digits, so it is bounded before the shift: 1 << 99 would be undefined. At z =
    // 2 the range is 0 to 3, and x = 4 is refused. Past this check x and y are below 2^19, so the
    // casts to int lose nothing.
    if (z > 19 || x >= (qint64(1) << z) || y >= (qint64(1) << z))
        return badRequest();
    return {200, tilePng(z, int(x), int(y)), {{"Content-Type", "image/png"}}};
}

QString LoopbackMaps::addressOf(double latitude, double longitude) {
    static const std::array<const char*, 8> streets = {
        "Тверская улица", "улица Арбат", "Пятницкая улица", "Покровка",
        "Лесная улица", "Садовая улица", "Набережная улица", "Школьная улица",
    };
    static const std::array<const char*, 4> districts = {"Тверской район", "район Хамовники", "Басманный район",
                                                         "Пресненский район"};
    // 55.75581 and 55.75584 both become 55.7558 and so share an address.
    const QByteArray key = QString::asprintf("%.4f:%.4f", latitude, longitude).toLatin1();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    // Read as unsigned, since a signed char from 128 up could make the house number negative. A
    // first byte of 130 gives house 1 + 130 % 60 = 11.
    const auto at = [&](int i) { return quint8(hash.at(i)); };
    return QStringLiteral("%1, %2, %3, Москва, Центральный федеральный округ, 101000, Россия")
        .arg(1 + at(0) % 60)
        .arg(QString::fromUtf8(streets[at(1) % streets.size()]))
        .arg(QString::fromUtf8(districts[at(2) % districts.size()]));
}

LoopbackServer::HttpAnswer LoopbackMaps::_reverse(const LoopbackServer::HttpRequest& request) {
    if (request.method != "GET" || pathOf(request.path) != "/reverse")
        return badRequest();
    const qsizetype start = request.path.indexOf('?');
    const QUrlQuery query(start < 0 ? QString() : QString::fromUtf8(request.path.mid(start + 1)));
    bool latOk = false;
    bool lonOk = false;
    const double latitude = query.queryItemValue(QStringLiteral("lat")).toDouble(&latOk);
    const double longitude = query.queryItemValue(QStringLiteral("lon")).toDouble(&lonOk);
    if (!latOk || !lonOk || !std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90
        || std::abs(longitude) > 180)
        return badRequest();
    const QJsonObject answer{{QStringLiteral("display_name"), addressOf(latitude, longitude)}};
    return {200, QJsonDocument(answer).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}}};
}

} // namespace testsupport
