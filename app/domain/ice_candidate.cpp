/*
 * Converts ICE data between the call messages' JSON, the protobuf server list and the client's own
 * structs. Candidates go out through iceCandidateJson and come in through parseIceCandidate, which
 * falls back to ufragOf when the object names no fragment. Servers pass through iceServerEntries
 * first, and iceServersJson then writes the resulting entries as text. Nothing is kept between
 * calls.
 */
#include "domain/ice_candidate.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <limits>

namespace zuno {

namespace {
std::string utf8(const QString& s) {
    return s.toStdString();
}
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

std::string iceCandidateJson(const IceCandidate& candidate) {
    nlohmann::ordered_json json;
    json["candidate"] = utf8(candidate.candidate);
    // An absent value is written as an explicit null, so the key is there either way;
    // parseIceCandidate reads null and a missing key alike. The username fragment is not written.
    json["sdpMid"] = candidate.sdpMid ? nlohmann::ordered_json(utf8(*candidate.sdpMid)) : nullptr;
    json["sdpMLineIndex"] = candidate.sdpMLineIndex ? nlohmann::ordered_json(*candidate.sdpMLineIndex) : nullptr;
    return json.dump();
}

std::optional<IceCandidate> parseIceCandidate(const std::string& text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends at the next check.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    const auto line = json.find("candidate");
    if (line == json.end() || !line->is_string())
        return std::nullopt;
    IceCandidate out;
    out.candidate = qs(line->get<std::string>());

    if (const auto mid = json.find("sdpMid"); mid != json.end() && !mid->is_null()) {
        if (!mid->is_string())
            return std::nullopt;
        out.sdpMid = qs(mid->get<std::string>());
    }
    if (const auto index = json.find("sdpMLineIndex"); index != json.end() && !index->is_null()) {
        if (!index->is_number_integer())
            return std::nullopt;
        // An unsigned number too large for qint64 turns negative in this conversion, so the test
        // for values below 0 rejects it as well.
        const auto value = index->get<std::int64_t>();
        if (value < 0 || value > std::numeric_limits<int>::max())
            return std::nullopt;
        out.sdpMLineIndex = int(value);
    }
    // Unlike the two fields above, a fragment of the wrong type or an empty one does not reject
    // the candidate; the candidate line is searched instead.
    if (const auto frag = json.find("usernameFragment");
        frag != json.end() && frag->is_string() && !frag->get<std::string>().empty()) {
        out.usernameFragment = qs(frag->get<std::string>());
    } else {
        out.usernameFragment = ufragOf(out.candidate);
    }
    return out;
}

std::optional<QString> ufragOf(const QString& candidateLine) {
    // The word must start the line or follow white space, so "xufrag" does not match. "typ host
    // ufrag Ab3 network-cost 10" gives "Ab3".
    static const QRegularExpression ufrag(QStringLiteral("(?:^|\\s)ufrag\\s+(\\S+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto match = ufrag.match(candidateLine);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::vector<IceServerEntry> iceServerEntries(const google::protobuf::RepeatedPtrField<v1::IceServer>& servers,
                                             const QString& fallbackUrl) {
    std::vector<IceServerEntry> entries;
    for (const v1::IceServer& server : servers) {
        IceServerEntry entry;
        for (const std::string& url : server.urls())
            entry.urls << qs(url);
        if (!server.username().empty())
            entry.username = qs(server.username());
        if (!server.credential().empty())
            entry.credential = qs(server.credential());
        entries.push_back(std::move(entry));
    }
    // The fallback depends on the number of entries, not of addresses: a server without urls still
    // yields an entry and keeps it out.
    if (entries.empty())
        entries.push_back(IceServerEntry{{fallbackUrl}, std::nullopt, std::nullopt});
    return entries;
}

std::string iceServersJson(const std::vector<IceServerEntry>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const IceServerEntry& entry : entries) {
        nlohmann::ordered_json server;
        server["urls"] = nlohmann::ordered_json::array();
        for (const QString& url : entry.urls)
            server["urls"].push_back(utf8(url));
        // Absent login fields are left out here, not written as null.
        if (entry.username)
            server["username"] = utf8(*entry.username);
        if (entry.credential)
            server["credential"] = utf8(*entry.credential);
        list.push_back(std::move(server));
    }
    return list.dump();
}

} // namespace zuno
