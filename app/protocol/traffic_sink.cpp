/*
 * Keeps one process-wide sink pointer, null until install() sets it.
 */
#include "protocol/traffic_sink.h"

namespace zuno {

namespace {
TrafficSink* g_sink = nullptr;
}

TrafficSink* TrafficSink::current() { return g_sink; }

void TrafficSink::install(TrafficSink* sink) { g_sink = sink; }

} // namespace zuno
