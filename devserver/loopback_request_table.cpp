/*
 * Keeps one handler per request kind and takes a request through fixed stages: hello check,
 * before-hooks, sign-in check, handler, after-hooks. A refusal is a thrown ServiceError, so it
 * yields no reply envelope and the after-hooks are skipped.
 */
#include "devserver/loopback_request_table.h"

#include <stdexcept>
#include <string>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;

void RequestTable::add(Envelope::BodyCase kind, Handler handler, Access access) {
    if (!handler)
        throw std::logic_error("request table: no handler for body case " + std::to_string(int(kind)));
    // try_emplace leaves an existing entry as it is, so the first handler stays in place when the
    // clash is thrown.
    if (!_entries.try_emplace(kind, Entry{std::move(handler), access}).second)
        throw std::logic_error("request table: two handlers for body case " + std::to_string(int(kind)));
}

std::vector<Envelope::BodyCase> RequestTable::kinds() const {
    std::vector<Envelope::BodyCase> out;
    out.reserve(_entries.size());
    for (const auto& [kind, entry] : _entries)
        out.push_back(kind);
    return out;
}

Envelope RequestTable::dispatch(Client& client, const Envelope& request) const {
    const Envelope::BodyCase kind = request.body_case();
    if (kind != Envelope::kHello && !client.greeted)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("первым запросом должен быть hello")};
    // These run even for a request that is then refused for want of a sign-in or a handler, but
    // not for one sent before the hello.
    for (const auto& hook : _beforeEach)
        hook();
    const auto it = _entries.find(kind);
    // A kind nobody answers needs a sign-in too: signed out, nothing tells which kinds exist.
    const bool open = it != _entries.end() && it->second.access == Access::anyone;
    if (!open && client.accountId == 0)
        throw ServiceError{v1::ERROR_CODE_UNAUTHORIZED, QStringLiteral("требуется вход")};
    if (it == _entries.end())
        throw ServiceError{v1::ERROR_CODE_NOT_IMPLEMENTED, QStringLiteral("запрос не поддерживается")};
    Envelope reply;
    it->second.handler(client, request, reply);
    for (const auto& hook : _afterEach)
        hook();
    return reply;
}

} // namespace testsupport
