#pragma once

#include "zuno/v1/model.pb.h"

#include <QString>

#include <optional>
#include <vector>

namespace zuno {

// How the entities of text being edited follow its changes. Offsets and
// lengths count UTF-16 code units, as QString does and as the wire wants.
namespace formatted_text {

using Entities = std::vector<v1::Entity>;

// A change of `delta` units at `at`: entities that end at or before it stay,
// one that spans it ends there, and those at or after it move by `delta`.
Entities shiftAfter(const Entities& entities, qint64 at, qint64 delta);

// An edit that replaced `removed` units at `position` by `added` units: an
// entity keeps covering the text it covered. One that holds the whole edit
// grows or shrinks with it, one whose part was replaced keeps the rest, one
// wholly replaced goes, and text typed at either edge stays outside it.
Entities followEdit(const Entities& entities, qint64 position, qint64 removed, qint64 added);

} // namespace formatted_text
} // namespace zuno
