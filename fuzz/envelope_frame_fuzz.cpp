// One received WebSocket frame, decoded as the connection decodes it.
#include "fuzz_check.h"

#include "core/errors.h"
#include "core/wire_limits.h"
#include "domain/envelope_util.h"
#include "protocol/connection.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zuno::v1::Envelope envelope;
    try {
        envelope = zuno::ZunoConnection::parseServerEnvelope(bytes);
    } catch (const zuno::DecodeError&) {
        return 0; // the connection fails with this error (beyond the limits too)
    }
    (void)zuno::bodyName(envelope); // what the log lines name a frame by

    // What was read is written back as bytes that read the same; no contract
    // holds a map, so equal messages encode to equal bytes.
    const std::string written = envelope.SerializeAsString();
    const zuno::v1::Envelope reread = zuno::ZunoConnection::parseServerEnvelope(QByteArray::fromStdString(written));
    ZUNO_FUZZ_CHECK(reread.SerializeAsString() == written);
    return 0;
}
