#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace google::protobuf {
class Descriptor;
}

namespace zuno::envelope_limits {

// Parsing multiplies memory many times over (an empty element takes two bytes on
// the wire and a whole object in memory), so the objects are counted off the wire
// before anything is parsed. A list is not capped by its length: the bytes of the
// frame (core::kMaxServerMessageBytes) and the objects they make bound it, so a
// real account's chat list of tens of thousands of chats passes.
inline constexpr int kMaxMessages = 200'000; // nested messages in one envelope, all fields together
inline constexpr int kMaxBatchFrames = 1'000; // envelopes in one long-poll batch
// Fields the contracts do not know (a newer server's, or a known number in another
// wire type) are kept as they come, and the cheapest on the wire cost dozens of
// times their size in memory.
inline constexpr qsizetype kMaxUnknownBytes = 256 * 1024; // on the wire, all messages together

// What is beyond the limits in `bytes` read as `type`, else none. Bytes that do
// not even walk as protobuf pass: parsing them reports the fault.
std::optional<QString> excess(const QByteArray& bytes, const google::protobuf::Descriptor* type);

// The request id of an envelope read off the wire without parsing it; 0 when it
// has none (a push) or the bytes do not walk.
quint64 requestIdOf(const QByteArray& bytes);

} // namespace zuno::envelope_limits
