#include "protocol/envelope_limits.h"

#include "core/wire_limits.h"
#include "protocol/connection.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace v1 = zuno::v1;
namespace limits = zuno::envelope_limits;

QByteArray bytesOf(const v1::Envelope& e) { return QByteArray::fromStdString(e.SerializeAsString()); }

TEST(EnvelopeLimits, CountsAreReadOffTheWire) {
    struct Row {
        const char* name;
        std::function<void(v1::Envelope&)> fill;
        bool refused;
    };
    const Row rows[] = {
        {"nothing", [](v1::Envelope&) {}, false},
        {"updates at the limit",
         [](v1::Envelope& e) {
             for (int i = 0; i < limits::kMaxRepeated; ++i)
                 e.mutable_update_batch()->add_updates();
         },
         false},
        {"updates beyond it",
         [](v1::Envelope& e) {
             for (int i = 0; i < limits::kMaxRepeated + 1; ++i)
                 e.mutable_update_batch()->add_updates();
         },
         true},
        {"two fields each at the limit",
         [](v1::Envelope& e) {
             for (int i = 0; i < limits::kMaxRepeated; ++i) {
                 e.mutable_update_batch()->add_updates();
                 e.mutable_update_batch()->add_presence();
             }
         },
         false},
        {"packed numbers beyond it",
         [](v1::Envelope& e) {
             for (int i = 0; i < limits::kMaxRepeated + 1; ++i)
                 e.mutable_new_message()->mutable_message()->mutable_attachment()->add_waveform(i % 100);
         },
         true},
        {"packed numbers at it, many bytes each",
         [](v1::Envelope& e) {
             for (int i = 0; i < limits::kMaxRepeated; ++i)
                 e.mutable_new_message()->mutable_message()->mutable_attachment()->add_waveform(1 << 20);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v1::Envelope e;
        row.fill(e);
        EXPECT_EQ(limits::excess(bytesOf(e), v1::Envelope::descriptor()).has_value(), row.refused);
    }
}

TEST(EnvelopeLimits, NestedMessagesAreCountedTogether) {
    // Every field within its own limit, yet more objects in all than one envelope may make.
    auto withEntities = [](int perUpdate) {
        v1::Envelope e;
        for (int i = 0; i < limits::kMaxRepeated; ++i) {
            auto* message = e.mutable_update_batch()->add_updates()->mutable_message();
            for (int j = 0; j < perUpdate; ++j)
                message->add_entities();
        }
        return bytesOf(e);
    };
    // The batch, then per update: itself, its message and the entities.
    const int fits = (limits::kMaxMessages - 1 - 2 * limits::kMaxRepeated) / limits::kMaxRepeated;
    EXPECT_FALSE(limits::excess(withEntities(fits), v1::Envelope::descriptor()));
    EXPECT_TRUE(limits::excess(withEntities(fits + 1), v1::Envelope::descriptor()));
}

TEST(EnvelopeLimits, BytesThatDoNotWalkAreLeftToTheParser) {
    for (const QByteArray& bytes : {QByteArray("\xff\xff\xff", 3), QByteArray("\x0a\x7f", 2), QByteArray()}) {
        EXPECT_FALSE(limits::excess(bytes, v1::Envelope::descriptor()));
    }
}

TEST(EnvelopeLimits, ParsingRefusesBeforeAllocating) {
    v1::Envelope e;
    for (int i = 0; i < limits::kMaxRepeated + 1; ++i)
        e.mutable_update_batch()->add_updates();
    EXPECT_THROW(zuno::ZunoConnection::parseServerEnvelope(bytesOf(e)), zuno::TooLargeError);
    EXPECT_THROW(zuno::ZunoConnection::parseServerEnvelope(QByteArray("\xff\xff", 2)), zuno::DecodeError);
}

} // namespace
