/*
 * Turns a session message from the server into the display strings of one device row. fromProto
 * picks a title, then collects the known facts in a fixed order and joins them, with _fmt writing
 * the times.
 */
#include "screens/account/session_row.h"

#include "domain/account_rules.h"
#include "l10n/texts_sign_in.h"

#include <QStringList>

namespace zuno {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QDateTime timeOf(const google::protobuf::Timestamp& stamp) {
    // Whole seconds are enough, as _fmt shows minutes; the stamp's nanoseconds are dropped.
    return QDateTime::fromSecsSinceEpoch(stamp.seconds(), Qt::UTC);
}

// Pads with a zero on the left: 9 becomes "09".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

QString SessionRow::_fmt(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.year()) + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day()) + u' ' +
           twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

SessionRow SessionRow::fromProto(const v1::SessionInfo& info) {
    SessionRow row;
    row.sessionId = text(info.session_id());
    row.current = info.current();
    const QString model = text(info.device_model());
    const QString type = text(info.device_type());
    row.title = !model.isEmpty() ? model : !type.isEmpty() ? type : L::deviceFallbackName();

    QStringList facts;
    // The match is exact: type "android" with version "14" gives "Android 14", while any other
    // type shows the version text as sent.
    if (const QString os = text(info.os_version()); !os.isEmpty())
        facts << (type == u"android" ? QStringLiteral("Android ") + os : os);
    if (const QString version = text(info.client_version()); !version.isEmpty())
        facts << QStringLiteral("Zuno ") + version;
    // The flag has to match the field read below it: true goes with last_used_at, false with
    // created_at.
    if (sessionTimeShown(info, true))
        facts << L::deviceLastUsed(_fmt(timeOf(info.last_used_at())));
    if (sessionTimeShown(info, false))
        facts << L::deviceLoginAt(_fmt(timeOf(info.created_at())));
    row.details = facts.join(QStringLiteral(" · "));
    return row;
}

} // namespace zuno
