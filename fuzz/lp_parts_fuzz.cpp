// One long-poll answer: cut into its parts, each part decoded as a frame.
#include "fuzz_check.h"

#include "core/errors.h"
#include "core/wire_limits.h"
#include "protocol/connection.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    zuno::LpParts batch;
    try {
        batch = zuno::splitLpParts(body);
    } catch (const zuno::DecodeError&) {
        return 0; // too many parts: refused whole
    }

    // The parts are the body's own bytes, in order, each behind its length.
    qsizetype offset = 0;
    for (const QByteArray& part : batch.parts) {
        ZUNO_FUZZ_CHECK(body.size() - offset >= 4 + part.size());
        ZUNO_FUZZ_CHECK(qFromLittleEndian<quint32>(body.constData() + offset) == quint32(part.size()));
        ZUNO_FUZZ_CHECK(std::memcmp(body.constData() + offset + 4, part.constData(), size_t(part.size())) == 0);
        offset += 4 + part.size();
    }
    // Either the next length runs past the end, or fewer bytes than a length are left.
    if (batch.broken)
        ZUNO_FUZZ_CHECK(body.size() - offset >= 4
                        && quint64(qFromLittleEndian<quint32>(body.constData() + offset)) > quint64(body.size() - offset - 4));
    else
        ZUNO_FUZZ_CHECK(body.size() - offset < 4);

    for (const QByteArray& part : batch.parts) {
        try {
            (void)zuno::ZunoConnection::parseServerEnvelope(part);
        } catch (const zuno::DecodeError&) {
            // the poll ends with this failure (beyond the limits too)
        }
    }
    return 0;
}
