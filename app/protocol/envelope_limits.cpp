/*
 * Measures serialized protobuf bytes against limits on nested messages and unknown fields without
 * building message objects. A recursive walk reads tags and lengths, asks the descriptor which
 * fields the schema knows, and keeps one tally across all depths. A passed limit or a malformed
 * field ends the walk at every level. A separate scan reads the request id straight from the raw
 * bytes.
 */
#include "protocol/envelope_limits.h"

#include "zuno/v1/envelope.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>


#include <algorithm>
#include <climits>
#include <utility>

namespace zuno::envelope_limits {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

struct Walk {
    CodedInputStream& in;
    int messages = 0;
    qsizetype unknownBytes = 0;
    std::optional<QString> excess = std::nullopt;
    // Not reported by excess(): malformed bytes give nullopt just as acceptable ones do, so
    // nullopt does not mean that they parse.
    bool broken = false;
};

// Whether the parser files this tag under `field` rather than with the unknown
// fields: its own wire type, or the other form of a repeated scalar (packed or not).
bool fitsField(const FieldDescriptor* field, WireFormatLite::WireType wireType) {
    if (wireType == WireFormatLite::WireTypeForFieldType(WireFormatLite::FieldType(field->type())))
        return true;
    // A repeated int64, for example, may come as one varint per element or as a single
    // length-delimited block.
    return field->is_packable() && wireType == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
}

// The schema has no type that holds itself, so the nesting it allows is bounded.
void walk(Walk& w, const Descriptor* type) {
    while (!w.excess && !w.broken) {
        const int start = w.in.CurrentPosition();
        const quint32 tag = w.in.ReadTag();
        if (tag == 0)
            return; // the end of this message
        const int number = int(WireFormatLite::GetTagFieldNumber(tag));
        const auto wireType = WireFormatLite::GetTagWireType(tag);
        const FieldDescriptor* field = type->FindFieldByNumber(number);
        const bool delimited = wireType == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
        if (!field || !fitsField(field, wireType)) {
            w.broken = !WireFormatLite::SkipField(&w.in, tag);
            // Tag and length count too: an unknown 10-byte string with a one-byte tag and a
            // one-byte length adds 12.
            w.unknownBytes += w.in.CurrentPosition() - start;
            if (w.unknownBytes > kMaxUnknownBytes)
                w.excess = QStringLiteral("больше %1 байт неизвестных полей").arg(kMaxUnknownBytes);
            continue;
        }
        if (!delimited) { // a scalar: its bytes bound what it costs
            w.broken = !WireFormatLite::SkipField(&w.in, tag);
            continue;
        }
        quint32 length = 0;
        // A length above INT_MAX would turn negative in the int casts below.
        if (!w.in.ReadVarint32(&length) || length > quint32(INT_MAX)) {
            w.broken = true;
            return;
        }
        if (field->type() == FieldDescriptor::TYPE_MESSAGE) {
            // Exactly kMaxMessages pass and the next one stops the walk; the outermost message is
            // not counted.
            if (++w.messages > kMaxMessages) {
                w.excess = QStringLiteral("больше %1 вложенных сообщений").arg(kMaxMessages);
                return;
            }
            // The limit makes ReadTag return 0 at the nested message's end, which ends the inner
            // walk. Without the PopLimit below, the outer message would end there too.
            const auto limit = w.in.PushLimit(int(length));
            walk(w, field->message_type());
            // A nested message must use up exactly its length.
            if (!w.excess && !w.broken && w.in.BytesUntilLimit() != 0)
                w.broken = true;
            w.in.PopLimit(limit);
        } else {
            w.broken = !w.in.Skip(int(length));
        }
    }
}

} // namespace

std::optional<QString> excess(const QByteArray& bytes, const Descriptor* type) {
    CodedInputStream in(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
    Walk w{in};
    walk(w, type);
    return w.excess;
}

// Yields 0 when the id is absent, zero or unreadable. The first top-level occurrence decides, so
// damage behind it does not matter; nested messages are skipped whole, so the same field number
// inside one is not mistaken for the id.
quint64 requestIdOf(const QByteArray& bytes) {
    CodedInputStream in(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
    for (;;) {
        const quint32 tag = in.ReadTag();
        if (tag == 0)
            return 0;
        if (WireFormatLite::GetTagFieldNumber(tag) == quint32(v1::Envelope::kRequestIdFieldNumber) &&
            WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_VARINT) {
            uint64_t id = 0;
            return in.ReadVarint64(&id) ? quint64(id) : 0;
        }
        if (!WireFormatLite::SkipField(&in, tag))
            return 0;
    }
}

} // namespace zuno::envelope_limits
