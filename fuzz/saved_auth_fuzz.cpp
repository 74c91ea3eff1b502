// The stored sign-in ("zuno.auth"), read as the store reads it at start-up.
#include "fuzz_check.h"

#include "core/errors.h"
#include "store/prefs_store.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const nlohmann::ordered_json::exception&) {
        return 0; // not JSON: treated as absent
    }
    zuno::SavedAuth auth;
    try {
        auth = zuno::SavedAuth::fromJson(json);
    } catch (const zuno::DecodeError&) {
        return 0; // unreadable: treated as absent
    }
    // What is saved reads back as it was.
    ZUNO_FUZZ_CHECK(zuno::SavedAuth::fromJson(auth.toJson()) == auth);
    return 0;
}
