// The explicit-open records of PrefsZunoStore: "zuno.mediaOpen." + base64url(scope)
// + "." + base64url(file id) + "." + the open time in ms.
#include "store/prefs_store.h"

#include "core/errors.h"
#include "core/preferences.h"

#include <QByteArray>

namespace zuno {

namespace {

// This alphabet has no '.', so encoded parts cannot be confused with the dots that separate them
// in a key.
QString base64Url(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

// Rejects zero, negative, empty and overflowing text as well as anything that is not a number.
std::optional<qint64> positiveMs(QStringView digits) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok && value >= 1 ? std::optional(value) : std::nullopt;
}

} // namespace

QString PrefsZunoStore::_mediaOpenPrefix(const QString& scope) {
    return QStringLiteral("zuno.mediaOpen.") + base64Url(scope) + u'.';
}

QString PrefsZunoStore::_mediaOpenFilePrefix(const QString& scope, const QString& fileId) {
    return _mediaOpenPrefix(scope) + base64Url(fileId) + u'.';
}

// The time is part of the key and the value is only a marker. The new record is written before
// older ones go, so an interruption between the two steps still leaves one.
void PrefsZunoStore::recordMediaOpen(const QString& scope, const QString& fileId, qint64 openedAtMs) {
    if (!core::Preferences::I().setBool(_mediaOpenFilePrefix(scope, fileId) + QString::number(openedAtMs), true))
        throw StateError(QStringLiteral("could not persist media open"));
    // One less than the new time spares the record just written: after opens at 1000 and 2000, the
    // limit of 1999 removes only the first.
    acknowledgeMediaOpen(scope, fileId, openedAtMs - 1);
}

std::map<QString, qint64> PrefsZunoStore::loadMediaOpens(const QString& scope) {
    const QString prefix = _mediaOpenPrefix(scope);
    std::map<QString, qint64> opens;
    for (const QString& key : core::Preferences::I().keys()) {
        if (!key.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(key).mid(prefix.size());
        const qsizetype dot = rest.lastIndexOf(u'.');
        // Covers both a missing dot (-1) and an empty file id (0).
        if (dot <= 0)
            continue;
        const auto ms = positiveMs(rest.mid(dot + 1));
        if (!ms)
            continue;
        const QByteArray encoded = rest.left(dot).toLatin1();
        // Without the abort flag, Qt skips invalid characters and a damaged key would decode to
        // some other file id.
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding |
                                                                         QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        const QString fileId = QString::fromUtf8(*decoded);
        // Bytes that are not UTF-8 do not come back the same.
        if (fileId.isEmpty() || fileId.toUtf8() != *decoded)
            continue;
        // A file can have several records if older ones were not removed; 1000 and 2000 give 2000.
        auto [it, added] = opens.try_emplace(fileId, *ms);
        if (!added)
            it->second = std::max(it->second, *ms);
    }
    return opens;
}

void PrefsZunoStore::acknowledgeMediaOpen(const QString& scope, const QString& fileId, qint64 limitMs) {
    auto& prefs = core::Preferences::I();
    const QString prefix = _mediaOpenFilePrefix(scope, fileId);
    for (const QString& key : prefs.keys()) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 ms = QStringView(key).mid(prefix.size()).toLongLong(&ok);
        // The limit is inclusive, and an open later than it stays recorded. Keys whose time does
        // not parse are left alone.
        if (ok && ms <= limitMs)
            prefs.remove(key);
    }
}

// Matches on the scope's prefix alone, so it also removes malformed records that loadMediaOpens()
// skips.
void PrefsZunoStore::clearMediaOpens(const QString& scope) {
    auto& prefs = core::Preferences::I();
    const QString prefix = _mediaOpenPrefix(scope);
    for (const QString& key : prefs.keys())
        if (key.startsWith(prefix))
            prefs.remove(key);
}

} // namespace zuno
