#include "domain/emoji_set_rules.h"

#include <QFileInfo>
#include <QSet>

namespace zuno::emoji_sets {

QString mimeForFileName(const QString& fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".gif"))
        return QStringLiteral("image/gif");
    if (lower.endsWith(u".png"))
        return QStringLiteral("image/png");
    return QStringLiteral("image/jpeg");
}

QString offeredName(const QString& fileName) {
    return QFileInfo(fileName).completeBaseName();
}

QList<v1::EmojiSet> panelSets(const QList<v1::EmojiSet>& mine, const QList<v1::EmojiSet>& installed) {
    QList<v1::EmojiSet> sets;
    QSet<qint64> seen;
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

QHash<QString, QString> defaultSetNames(const QList<v1::EmojiSet>& sets) {
    QHash<QString, QString> names;
    for (const v1::EmojiSet& set : sets) {
        if (!set.is_default())
            continue;
        for (const v1::EmojiItem& item : set.items())
            names.insert(QString::fromStdString(item.file_id()), QString::fromStdString(item.name()));
        break;
    }
    return names;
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
