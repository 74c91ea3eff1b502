#pragma once

#include "zuno/v1/envelope.pb.h"

#include <QtGlobal>

namespace zuno {

// Where the connection reports the size of every frame it sends or receives.
// The traffic meter installs itself; without one nothing is counted.
class TrafficSink {
public:
    virtual ~TrafficSink() = default;
    // Called for every frame: must be cheap and must not throw.
    virtual void countFrame(const v1::Envelope& envelope, qint64 bytes) = 0;

    static TrafficSink* current();
    // nullptr removes the sink.
    static void install(TrafficSink* sink);
};

} // namespace zuno
