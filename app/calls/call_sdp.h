#pragma once

// Plain text edits of session descriptions: the video codecs are pinned to VP8
// with its redundancy and repair formats, and renegotiation offers carry a tag
// that their answers echo.

#include <QString>

#include <optional>

namespace zuno::callsdp {

// VP8, RED, ULPFEC and the RTX formats that repair them stay in every video
// section that offers VP8; every other video format goes. The input itself
// when nothing had to change.
QString restrictVideoCodecs(const QString& sdp);

// "a=x-zuno-offer:<tag>" before the first media line; unchanged without a tag
// or a media line.
QString tagCallSdp(const QString& sdp, const std::optional<QString>& tag);
std::optional<QString> offerTag(const QString& sdp);

// The answer belongs to the offer: same tag when it has one, and the same
// sections and mids in the same order.
bool matchesCallOffer(const QString& offer, const QString& answer);

// The session id of the "o=" line, when there is one.
std::optional<QString> sdpSessionId(const QString& sdp);

} // namespace zuno::callsdp
