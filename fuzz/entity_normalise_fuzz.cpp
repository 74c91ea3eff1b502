// Formatting entities as they come from the composer and from peers: a text,
// then (after a 0 byte) records of six bytes — type, value, offset (2), length (2).
// Offsets and lengths are folded into the text; a last byte above 127 moves every
// range up against 2^32, where offset plus length no longer fits 32 bits.
#include "fuzz_check.h"

#include "domain/formatting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

using zuno::formatting::Entities;
namespace v1 = zuno::v1;

namespace {

const char* const kTypes[] = {"bold", "italic", "code", "text_link", "mention", "custom_emoji", "pre", "b:1"};
const char* const kValues[] = {"", "https://a.io", "@bob", "77", "3:"};

struct Bounds {
    qint64 low = 0;
    qint64 high = 0;
};

qint64 endOf(const v1::Entity& e) { return qint64(e.offset()) + qint64(e.length()); }

using Key = std::tuple<std::string, quint32, quint32, std::string>;
Key keyOf(const v1::Entity& e) { return {e.type(), e.offset(), e.length(), e.value()}; }

bool same(const Entities& a, const Entities& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const v1::Entity& x, const v1::Entity& y) {
        return x.SerializeAsString() == y.SerializeAsString();
    });
}

// Sorted by offset, longer first, no key twice, every range inside the bounds,
// and normalising again changes nothing.
void checkNormal(const Entities& list, Bounds bounds) {
    std::set<Key> keys;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const v1::Entity& e = list[i];
        ZUNO_FUZZ_CHECK(qint64(e.offset()) >= bounds.low && endOf(e) <= bounds.high);
        ZUNO_FUZZ_CHECK(keys.insert(keyOf(e)).second);
        if (i > 0) {
            const v1::Entity& before = list[i - 1];
            ZUNO_FUZZ_CHECK(before.offset() < e.offset() || (before.offset() == e.offset() && before.length() >= e.length()));
        }
    }
    ZUNO_FUZZ_CHECK(same(zuno::formatting::_normalize(list), list));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::size_t textBytes = nul ? std::size_t(nul - bytes) : size;
    const QString text = QString::fromUtf8(bytes, qsizetype(textBytes));
    const qint64 n = text.size();
    const bool high = size > 0 && data[size - 1] > 127;
    const qint64 shift = high ? qint64(0xFFFFFFFFu) - n : 0;

    Entities entities;
    for (std::size_t at = textBytes + 1; at + 6 <= size; at += 6) {
        const std::uint8_t* r = data + at;
        const qint64 offset = ((r[2] << 8) | r[3]) % (n + 1);
        const qint64 length = ((r[4] << 8) | r[5]) % (n - offset + 1);
        entities.push_back(zuno::formatting::_entity(QString::fromUtf8(kTypes[r[0] % std::size(kTypes)]),
                                                     quint32(offset + shift), quint32(length),
                                                     QString::fromUtf8(kValues[r[1] % std::size(kValues)])));
    }
    const Bounds bounds{shift, shift + n};

    const Entities normal = zuno::formatting::_normalize(entities);
    checkNormal(normal, bounds);
    // Nothing is made up: every key normalised is a key of the input.
    std::set<Key> inputKeys;
    for (const v1::Entity& e : entities)
        inputKeys.insert(keyOf(e));
    ZUNO_FUZZ_CHECK(normal.size() == inputKeys.size());

    if (!entities.empty()) {
        // The last record names the selection that the composer formats.
        const v1::Entity& pick = entities.back();
        const Entities formatted = zuno::formatting::applyFormat(
            entities, QString::fromStdString(pick.type()), pick.offset(), endOf(pick), QString::fromStdString(pick.value()));
        checkNormal(formatted, bounds);
        // Afterwards only an entity over exactly the selection has its type
        // there; an empty selection changes nothing.
        for (const v1::Entity& e : formatted) {
            if (pick.length() > 0 && e.type() == pick.type() && e.offset() < endOf(pick) && qint64(pick.offset()) < endOf(e))
                ZUNO_FUZZ_CHECK(e.offset() == pick.offset() && e.length() == pick.length());
        }
    }

    // The first half is added around the second; every base entity stays, and
    // every added part lies inside the entity it came from.
    const auto half = entities.begin() + std::ptrdiff_t(entities.size() / 2);
    const Entities added(entities.begin(), half);
    const Entities base(half, entities.end());
    const Entities merged = zuno::formatting::mergeEntities(added, base);
    checkNormal(merged, bounds);
    std::set<Key> mergedKeys;
    for (const v1::Entity& e : merged)
        mergedKeys.insert(keyOf(e));
    std::set<Key> baseKeys;
    for (const v1::Entity& e : base) {
        baseKeys.insert(keyOf(e));
        ZUNO_FUZZ_CHECK(mergedKeys.count(keyOf(e)) == 1);
    }
    for (const v1::Entity& e : merged) {
        if (baseKeys.count(keyOf(e)))
            continue;
        ZUNO_FUZZ_CHECK(std::any_of(added.begin(), added.end(), [&](const v1::Entity& from) {
            return from.type() == e.type() && from.value() == e.value() && from.offset() <= e.offset() &&
                   endOf(e) <= endOf(from);
        }));
    }
    return 0;
}
