#pragma once

#include "zuno/v1/auth.pb.h"

#include <QString>
#include <QStringList>

#include <google/protobuf/repeated_ptr_field.h>

#include <optional>
#include <string>
#include <vector>

namespace zuno {

// One ICE candidate as it travels in `candidate` of the call messages: a JSON
// object with "candidate", "sdpMid" and "sdpMLineIndex", in that order.
struct IceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
    // Read from "usernameFragment", else from "ufrag <value>" in the candidate line.
    std::optional<QString> usernameFragment;
};

std::string iceCandidateJson(const IceCandidate& candidate);
// nullopt for a text that is not such an object: the candidate is dropped.
std::optional<IceCandidate> parseIceCandidate(const std::string& json);
// The word after "ufrag" in a candidate line, case-insensitively.
std::optional<QString> ufragOf(const QString& candidateLine);

// One ICE-server entry of a peer connection's configuration.
struct IceServerEntry {
    QStringList urls;
    std::optional<QString> username;   // only when not empty
    std::optional<QString> credential; // only when not empty
};
// Where the server offers none, calls still get this public STUN server.
inline constexpr char fallbackStunUrl[] = "stun:stun.l.google.com:19302";
std::vector<IceServerEntry> iceServerEntries(const google::protobuf::RepeatedPtrField<v1::IceServer>& servers,
                                             const QString& fallbackUrl = QString::fromLatin1(fallbackStunUrl));
// As JSON: {"urls": [...], "username": …, "credential": …}.
std::string iceServersJson(const std::vector<IceServerEntry>& entries);

namespace texts {
inline QString missingIceConfiguration() { return QStringLiteral("Missing ICE configuration"); }
} // namespace texts

} // namespace zuno
