// One stored outbox entry, and the pending media inside one, read as the store
// reads them after a restart.
#include "fuzz_check.h"

#include "core/errors.h"
#include "store/outbox_item.h"

#include <cstdint>
#include <string>

namespace {

using zuno::OrderedJson;

// The store skips an entry for either failure; anything else escapes it.
template <typename T>
std::optional<T> readEntry(const OrderedJson& json) {
    try {
        return T::fromJson(json);
    } catch (const OrderedJson::exception&) {
    } catch (const zuno::DecodeError&) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrderedJson json;
    try {
        json = OrderedJson::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const OrderedJson::exception&) {
        return 0;
    }
    // What is written reads back as it was.
    if (const auto item = readEntry<zuno::OutboxItem>(json))
        ZUNO_FUZZ_CHECK(zuno::OutboxItem::fromJson(item->toJson()) == *item);
    if (const auto media = readEntry<zuno::PendingMedia>(json))
        ZUNO_FUZZ_CHECK(zuno::PendingMedia::fromJson(media->toJson()) == *media);
    return 0;
}
