#pragma once

#include "zuno/v1/model.pb.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zuno::formatting {

// Formatted text is plain text plus entities whose offsets and lengths count
// UTF-16 code units, as on the wire. Nothing here reads the text itself.
//
// Every list these functions return is normalised: no two entries share type,
// offset, length and value (an absent value counts as empty), and entries run
// by offset ascending, the longer first at equal offset. Entities of different
// types may overlap; entities of one type may touch.

using Entities = std::vector<v1::Entity>;

// What the composer's format menu and shortcuts apply; a link carries its
// address as the value.
inline constexpr char bold[] = "bold";
inline constexpr char italic[] = "italic";
inline constexpr char underline[] = "underline";
inline constexpr char strikethrough[] = "strikethrough";
inline constexpr char code[] = "code";
inline constexpr char spoiler[] = "spoiler";
inline constexpr char textLink[] = "text_link";
// What the composer adds by itself around the user's formatting.
inline constexpr char mention[] = "mention";
inline constexpr char customEmoji[] = "custom_emoji";
// A code block; it comes in messages, the composer does not make it.
inline constexpr char pre[] = "pre";

// Toggles `type` over the selection [start, end): an entity of that type over
// exactly the selection is removed; otherwise the selection gets one new entity
// and overlapped entities of the type keep only their parts outside it. A link
// with an empty address only removes links. An empty selection, or one no
// entity can hold, changes nothing.
Entities applyFormat(const Entities& entities, const QString& type, qint64 start, qint64 end,
                     const QString& value = {});

// The base entities plus each added one fitted around them: kept whole when
// what is left of it lies inside one base entity, otherwise cut back so that
// it crosses none; a part that no entity can hold is dropped.
Entities mergeEntities(const Entities& added, const Entities& base);

// The custom emoji of a composed text: the n-th U+FFFC stands for the n-th
// file id (each an entity of length 1 whose value is the id); stand-ins past
// the last id, and ids past the last stand-in, get none.
Entities customEntitiesFromText(const QString& text, const QStringList& fileIds);

// Drops repeats (the later copy wins and keeps the earlier one's place), then
// sorts as above.
Entities _normalize(const Entities& entities);

// An entity with these fields; the value is set only when it is not empty.
v1::Entity _entity(const QString& type, quint32 offset, quint32 length, const QString& value = {});

} // namespace zuno::formatting
