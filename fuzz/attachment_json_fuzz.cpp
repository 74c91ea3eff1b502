// The stored text form of an attachment (database column, outbox entry).
#include "fuzz_check.h"

#include "core/errors.h"
#include "store/attachment_json.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Json = nlohmann::ordered_json;
    Json json;
    try {
        json = Json::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Json::exception&) {
        return 0;
    }
    zuno::v1::Attachment attachment;
    try {
        attachment = zuno::attachmentFromJson(json);
    } catch (const zuno::DecodeError&) {
        return 0;
    }
    // The stored text reads back as the same attachment.
    const std::string text = zuno::attachmentJsonText(attachment);
    const zuno::v1::Attachment reread = zuno::attachmentFromJson(Json::parse(text));
    ZUNO_FUZZ_CHECK(reread.SerializeAsString() == attachment.SerializeAsString());
    return 0;
}
