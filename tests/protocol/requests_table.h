#pragma once

// One row per typed request of ZunoConnection: a call with sample arguments,
// the request the server must receive, and what the call yields for a scripted
// reply and for a reply that holds some other member.

#include "protocol/connection.h"

#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace requeststest {

using Body = zuno::v1::Envelope::BodyCase;

struct RequestRow {
    std::string name{}; // the method, with a suffix where one method has several rows
    // Calls the method; yields its result in printed form ("" for nothing).
    std::function<QCoro::Task<std::string>(zuno::ZunoConnection&)> call{};
    Body request = Body::BODY_NOT_SET;
    std::string requestText{}; // every field the request must carry, in text format; "<uuid>" for a fresh id
    Body reply = Body::BODY_NOT_SET; // the member the server answers with (none: ok)
    std::string replyText{};           // that member in text format
    std::string result{};              // the printed result for that reply
    std::string emptyResult{};         // the printed result for a reply with another member
    std::string missingError{};        // ...or the state error such a reply gives
    std::string helloText{};           // the handshake reply of the connection (HelloAck)
    std::string uuidField{};           // the request field that must hold a fresh UUID
};

const std::vector<RequestRow>& requestRows();

// Failing rows are reported by name.
inline void PrintTo(const RequestRow& row, std::ostream* out) { *out << row.name; }

// Printed results, so that every row compares one string.
std::string print(const google::protobuf::Message& message);
std::string print(qint64 value);
std::string print(const std::optional<zuno::v1::ConferencePreview>& preview);
std::string print(const zuno::ZunoConnection::AccountSearch& search);
template <typename M>
std::string print(const QList<M>& list) {
    std::string out = "[";
    for (const M& m : list)
        out += "{" + print(m) + "}";
    return out + "]";
}

} // namespace requeststest
