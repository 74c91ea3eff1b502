#include "domain/formatting.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace zuno::formatting {

namespace {

// Ranges are worked out in 64 bits: offset plus length can pass 2^32.
struct Range {
    qint64 begin = 0;
    qint64 end = 0;
};

Range rangeOf(const v1::Entity& entity) {
    return {qint64(entity.offset()), qint64(entity.offset()) + qint64(entity.length())};
}

constexpr qint64 maxOffset = std::numeric_limits<quint32>::max();

// An entity of `like`'s type and value over [begin, end); nothing when an
// offset cannot hold `begin` (the length always fits: the part is never longer
// than the entity it comes from).
void addPart(Entities& out, const v1::Entity& like, qint64 begin, qint64 end) {
    if (begin > maxOffset || end - begin > maxOffset)
        return;
    v1::Entity part = like;
    part.set_offset(quint32(begin));
    part.set_length(quint32(end - begin));
    if (part.value().empty())
        part.clear_value();
    out.push_back(std::move(part));
}

} // namespace

v1::Entity _entity(const QString& type, quint32 offset, quint32 length, const QString& value) {
    v1::Entity entity;
    entity.set_type(type.toStdString());
    entity.set_offset(offset);
    entity.set_length(length);
    if (!value.isEmpty())
        entity.set_value(value.toStdString());
    return entity;
}

Entities _normalize(const Entities& entities) {
    // Keyed by the fields themselves, not a joined text: a type or value that
    // holds the separator must not collide with another entity.
    using Key = std::tuple<std::string, quint32, quint32, std::string>;
    std::map<Key, std::size_t> placeOf;
    Entities filed;
    filed.reserve(entities.size());
    for (const v1::Entity& entity : entities) {
        const Key key{entity.type(), entity.offset(), entity.length(), entity.value()};
        const auto [it, isNew] = placeOf.try_emplace(key, filed.size());
        if (isNew)
            filed.push_back(entity);
        else
            filed[it->second] = entity;
    }
    std::stable_sort(filed.begin(), filed.end(), [](const v1::Entity& a, const v1::Entity& b) {
        if (a.offset() != b.offset())
            return a.offset() < b.offset();
        return a.length() > b.length();
    });
    return filed;
}

Entities applyFormat(const Entities& entities, const QString& type, qint64 start, qint64 end, const QString& value) {
    if (start < 0 || end <= start || start > maxOffset || end - start > maxOffset)
        return _normalize(entities);
    const std::string wanted = type.toStdString();
    Entities out;
    out.reserve(entities.size() + 2);
    bool exact = false;
    for (const v1::Entity& entity : entities) {
        const Range r = rangeOf(entity);
        if (entity.type() != wanted || start >= r.end || r.begin >= end) {
            out.push_back(entity);
            continue;
        }
        if (r.begin == start && r.end == end)
            exact = true;
        if (r.begin < start)
            addPart(out, entity, r.begin, start);
        if (end < r.end)
            addPart(out, entity, end, r.end);
    }
    if (!exact && !(wanted == textLink && value.isEmpty()))
        out.push_back(_entity(type, quint32(start), quint32(end - start), value));
    return _normalize(out);
}

Entities mergeEntities(const Entities& added, const Entities& base) {
    const Entities fixed = _normalize(base);
    Entities out = fixed;
    for (const v1::Entity& entity : added) {
        Range left = rangeOf(entity);
        bool whole = false;
        for (const v1::Entity& other : fixed) {
            const Range r = rangeOf(other);
            if (left.begin >= r.end || r.begin >= left.end)
                continue;
            if (r.begin <= left.begin && left.end <= r.end) {
                whole = true;
                break;
            }
            // Cut at the base entity's start when it starts inside, else move
            // past its end; either way something is left.
            if (left.begin < r.begin)
                left.end = r.begin;
            else
                left.begin = r.end;
        }
        if (whole)
            out.push_back(entity);
        else if (left.begin < left.end)
            addPart(out, entity, left.begin, left.end);
    }
    return _normalize(out);
}

Entities customEntitiesFromText(const QString& text, const QStringList& fileIds) {
    Entities out;
    qsizetype from = 0;
    for (const QString& fileId : fileIds) {
        const qsizetype hit = text.indexOf(QChar(0xFFFC), from);
        if (hit < 0)
            break;
        out.push_back(_entity(QString::fromLatin1(customEmoji), quint32(hit), 1, fileId));
        from = hit + 1;
    }
    return out;
}

} // namespace zuno::formatting
