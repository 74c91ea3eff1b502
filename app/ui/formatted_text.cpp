#include "ui/formatted_text.h"

#include <algorithm>

namespace zuno::formatted_text {

namespace {

v1::Entity withRange(const v1::Entity& entity, qint64 start, qint64 end) {
    v1::Entity out = entity;
    out.set_offset(quint32(std::max<qint64>(start, 0)));
    out.set_length(quint32(std::max<qint64>(end - start, 0)));
    return out;
}

} // namespace

Entities shiftAfter(const Entities& entities, qint64 at, qint64 delta) {
    if (delta == 0 || entities.empty())
        return entities;
    Entities out;
    out.reserve(entities.size());
    for (const auto& e : entities) {
        const qint64 start = e.offset();
        const qint64 end = start + e.length();
        if (end <= at)
            out.push_back(e);
        else if (start < at)
            out.push_back(withRange(e, start, at));
        else
            out.push_back(withRange(e, start + delta, start + delta + e.length()));
    }
    return out;
}

Entities followEdit(const Entities& entities, qint64 position, qint64 removed, qint64 added) {
    if ((removed == 0 && added == 0) || entities.empty())
        return entities;
    const qint64 editEnd = position + removed;
    const qint64 delta = added - removed;
    Entities out;
    out.reserve(entities.size());
    for (const auto& e : entities) {
        const qint64 start = e.offset();
        const qint64 end = start + e.length();
        if (end <= position) {
            out.push_back(e); // before the edit, or ending where typing starts
            continue;
        }
        if (start >= editEnd) {
            out.push_back(withRange(e, start + delta, end + delta));
            continue;
        }
        // The entity meets the replaced range: its start stays unless replaced
        // (then it begins after the new text); its end follows the text after the edit.
        const qint64 newStart = start < position ? start : position + added;
        const qint64 newEnd = end > editEnd ? end + delta : (start < position ? position : position + added);
        if (start < position && end > editEnd) {
            out.push_back(withRange(e, start, end + delta)); // the whole edit inside: grows with it
            continue;
        }
        if (newEnd > newStart)
            out.push_back(withRange(e, newStart, newEnd));
    }
    return out;
}

} // namespace zuno::formatted_text
