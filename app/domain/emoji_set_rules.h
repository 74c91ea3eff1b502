#pragma once

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zuno::emoji_sets {

// The three tabs of the emoji-set settings, as `ListEmojiSetsRequest.scope`.
inline constexpr char scopeMine[] = "mine";
inline constexpr char scopePublished[] = "published";
inline constexpr char scopeInstalled[] = "installed";

// The upload type of a custom emoji picture, by its file name.
QString mimeForFileName(const QString& fileName);
// The name first offered for an emoji: the file name without its extension.
QString offeredName(const QString& fileName);

// The emoji panel's sets: own ones, then installed ones, each set id once.
QList<v1::EmojiSet> panelSets(const QList<v1::EmojiSet>& mine, const QList<v1::EmojiSet>& installed);
// File id to emoji name, from the first set in the list that is the default
// one (a later item with the same file id wins); none when no set is.
std::optional<QHash<QString, QString>> defaultSetNames(const QList<v1::EmojiSet>& sets);
QList<v1::EmojiSet> setsOf(const v1::EmojiSetList& list);

// The default-set index as it is stored: a JSON object of file id to name.
QString defaultIndexToJson(const QHash<QString, QString>& index);
// None unless `json` is a JSON object; a value that is not a string is taken
// in its JSON text form.
std::optional<QHash<QString, QString>> defaultIndexFromJson(const QString& json);

// Installing names the set from the settings, or leaves it to a link's token.
v1::InstallEmojiSetRequest installFromSettings(qint64 setId);
v1::InstallEmojiSetRequest installFromLink(const QString& installToken);

} // namespace zuno::emoji_sets
