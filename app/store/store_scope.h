#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace zuno {

// Whose stored data this is: an account id on the server that signed it in.
// Ids are unique only per server, so every per-account store (preferences,
// database file and key, spools) is keyed by both, never by the id alone.
struct StoreScope {
    qint64 accountId = 0;
    QString server; // normalised: see normalisedServer()

    static StoreScope of(qint64 accountId, const QString& loginServer);
    // Scheme and host in lower case, no default port, no trailing slash, no
    // user part: two spellings of one server give one scope.
    static QString normalisedServer(const QString& loginServer);

    // "<id>@<base64url of the server>": fits a preferences key and a file name;
    // no key built on it starts with the id-only form older versions wrote.
    QString tag() const;
    // For binding secrets and deriving keys: id, unit separator, server.
    QByteArray binding() const;

    bool operator==(const StoreScope&) const = default;
};

} // namespace zuno
