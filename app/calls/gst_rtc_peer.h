#pragma once

// The webrtcbin peer connection of GstRtcBackend (internal to the backend).

#include "calls/rtc.h"

namespace zuno::rtc {

class GstRtcBackend;

std::unique_ptr<IPeerConnection> makeGstPeer(GstRtcBackend& backend, const PeerConfig& config,
                                             IPeerObserver* observer);

// mids of an SDP's media sections, in order ("" where a section has none).
QStringList sdpMids(const QString& sdp);

// A STUN or TURN URL of the WebRTC form ("stun:host:port", "turn:host?transport=udp")
// as libnice takes it ("stun://host:port", "turn://user:pass@host:port"); empty
// when the URL is neither.
QString niceServerUri(const QString& url, const QString& username, const QString& credential);

} // namespace zuno::rtc
