/*
 * Prepares emoji-set data for the panel, for storage and for install requests. Server lists are
 * merged or reduced to a file-id-to-name index, which defaultIndexToJson writes and
 * defaultIndexFromJson reads back. The functions keep no state, and those that can find nothing
 * usable return nullopt rather than an empty index.
 */
#include "domain/emoji_set_rules.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace zuno::emoji_sets {

namespace {

// Gives any JSON value a text, so one odd value in a stored index does not lose the whole index.
QString textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const qint64 whole = value.toInteger();
        // toInteger gives 0 for a number that is not whole, so the comparison sorts them: 3.0
        // becomes "3", while 2.5 fails it and becomes "2.5".
        return double(whole) == number ? QString::number(whole) : QString::number(number);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

} // namespace

QString mimeForFileName(const QString& fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".gif"))
        return QStringLiteral("image/gif");
    if (lower.endsWith(u".png"))
        return QStringLiteral("image/png");
    // Any other extension, or none at all, counts as JPEG.
    return QStringLiteral("image/jpeg");
}

QString offeredName(const QString& fileName) {
    // Only the last extension goes: "cat.v2.png" offers "cat.v2". A leading directory is dropped
    // too.
    return QFileInfo(fileName).completeBaseName();
}

QList<v1::EmojiSet> panelSets(const QList<v1::EmojiSet>& mine, const QList<v1::EmojiSet>& installed) {
    QList<v1::EmojiSet> sets;
    QSet<qint64> seen;
    // Own sets come first, so when an id is in both lists the own copy is kept. Repeats inside one
    // list are dropped as well.
    for (const QList<v1::EmojiSet>* list : {&mine, &installed}) {
        for (const v1::EmojiSet& set : *list) {
            if (!seen.contains(set.id())) {
                seen.insert(set.id());
                sets << set;
            }
        }
    }
    return sets;
}

std::optional<QHash<QString, QString>> defaultSetNames(const QList<v1::EmojiSet>& sets) {
    for (const v1::EmojiSet& set : sets) {
        if (!set.is_default())
            continue;
        QHash<QString, QString> names;
        for (const v1::EmojiItem& item : set.items())
            names.insert(QString::fromStdString(item.file_id()), QString::fromStdString(item.name()));
        // Stops at the first default set even if it has no items; that gives an empty index, which
        // differs from the nullopt for no default set.
        return names;
    }
    return std::nullopt;
}

QList<v1::EmojiSet> setsOf(const v1::EmojiSetList& list) {
    return QList<v1::EmojiSet>(list.sets().begin(), list.sets().end());
}

QString defaultIndexToJson(const QHash<QString, QString>& index) {
    // QJsonObject keeps its keys sorted, so equal indexes give the same text whatever the hash
    // order.
    QJsonObject object;
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<QHash<QString, QString>> defaultIndexFromJson(const QString& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Empty text fails to parse, and a valid array is refused here as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QHash<QString, QString> index;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        index.insert(it.key(), textForm(it.value()));
    return index;
}

v1::InstallEmojiSetRequest installFromSettings(qint64 setId) {
    v1::InstallEmojiSetRequest request;
    request.set_set_id(setId);
    request.set_install_token("");
    return request;
}

v1::InstallEmojiSetRequest installFromLink(const QString& installToken) {
    v1::InstallEmojiSetRequest request;
    request.set_set_id(0);
    request.set_install_token(installToken.toStdString());
    return request;
}

} // namespace zuno::emoji_sets
