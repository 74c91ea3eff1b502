#include "protocol/envelope_limits.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <QVarLengthArray>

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
    bool broken = false;
};

// Whether the parser files this tag under `field` rather than with the unknown
// fields: its own wire type, or the other form of a repeated scalar (packed or not).
bool fitsField(const FieldDescriptor* field, WireFormatLite::WireType wireType) {
    if (wireType == WireFormatLite::WireTypeForFieldType(WireFormatLite::FieldType(field->type())))
        return true;
    return field->is_packable() && wireType == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
}

// Elements in a packed run of `length` bytes; every varint ends in a byte below 0x80.
qint64 packedCount(CodedInputStream& in, const FieldDescriptor* field, int length, bool& broken) {
    switch (WireFormatLite::WireTypeForFieldType(WireFormatLite::FieldType(field->type()))) {
    case WireFormatLite::WIRETYPE_FIXED32:
        broken = !in.Skip(length);
        return length / 4;
    case WireFormatLite::WIRETYPE_FIXED64:
        broken = !in.Skip(length);
        return length / 8;
    default: {
        qint64 count = 0;
        const void* data = nullptr;
        int size = 0;
        while (length > 0 && in.GetDirectBufferPointer(&data, &size)) {
            const int take = std::min(size, length);
            const auto* bytes = static_cast<const quint8*>(data);
            for (int i = 0; i < take; ++i)
                count += bytes[i] < 0x80 ? 1 : 0;
            in.Skip(take);
            length -= take;
        }
        broken = length > 0;
        return count;
    }
    }
}

// The schema has no type that holds itself, so the nesting it allows is bounded.
void walk(Walk& w, const Descriptor* type) {
    // Field number → elements so far; few per message, so on the stack (the walk
    // visits every message of a page).
    QVarLengthArray<std::pair<int, qint64>, 8> counts;
    auto count = [&counts](int number, qint64 more) {
        for (auto& [n, c] : counts) {
            if (n == number)
                return c += more;
        }
        counts.emplace_back(number, more);
        return more;
    };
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
            w.unknownBytes += w.in.CurrentPosition() - start;
            if (w.unknownBytes > kMaxUnknownBytes)
                w.excess = QStringLiteral("больше %1 байт неизвестных полей").arg(kMaxUnknownBytes);
            continue;
        }
        if (!delimited && !field->is_repeated()) {
            w.broken = !WireFormatLite::SkipField(&w.in, tag);
            continue;
        }
        if (!delimited) { // one unpacked element of a repeated scalar
            w.broken = !WireFormatLite::SkipField(&w.in, tag);
            if (field->is_repeated() && count(number, 1) > kMaxRepeated)
                w.excess = QStringLiteral("в поле %1 больше %2 элементов")
                               .arg(QString::fromStdString(field->full_name()))
                               .arg(kMaxRepeated);
            continue;
        }
        quint32 length = 0;
        if (!w.in.ReadVarint32(&length) || length > quint32(INT_MAX)) {
            w.broken = true;
            return;
        }
        qint64 elements = 1;
        if (field->type() == FieldDescriptor::TYPE_MESSAGE) {
            if (++w.messages > kMaxMessages) {
                w.excess = QStringLiteral("больше %1 вложенных сообщений").arg(kMaxMessages);
                return;
            }
            const auto limit = w.in.PushLimit(int(length));
            walk(w, field->message_type());
            // A nested message must use up exactly its length.
            if (!w.excess && !w.broken && w.in.BytesUntilLimit() != 0)
                w.broken = true;
            w.in.PopLimit(limit);
        } else if (field->is_packable()) {
            elements = packedCount(w.in, field, int(length), w.broken);
        } else {
            w.broken = !w.in.Skip(int(length));
        }
        if (field->is_repeated() && count(number, elements) > kMaxRepeated)
            w.excess = QStringLiteral("в поле %1 больше %2 элементов")
                           .arg(QString::fromStdString(field->full_name()))
                           .arg(kMaxRepeated);
    }
}

} // namespace

std::optional<QString> excess(const QByteArray& bytes, const Descriptor* type) {
    CodedInputStream in(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
    Walk w{in};
    walk(w, type);
    return w.excess;
}

} // namespace zuno::envelope_limits
