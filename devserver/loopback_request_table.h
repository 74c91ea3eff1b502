#pragma once

// The loopback service's dispatcher: every request module adds the request
// kinds it answers, keyed by the envelope's body case, and a request is looked
// up here. What any request must have before its handler sees it (a hello
// first, a sign-in unless the kind is open to anyone) is checked here too.

#include "devserver/loopback_state.h"

#include "zuno/v1/envelope.pb.h"

#include <functional>
#include <map>
#include <vector>

namespace testsupport {

class RequestTable {
public:
    using Client = LoopbackState::Client;
    // Fills `reply` with the answer's member, or throws ServiceError to refuse.
    using Handler = std::function<void(Client& client, const zuno::v1::Envelope& request, zuno::v1::Envelope& reply)>;
    enum class Access {
        signedIn, // refused with ERROR_CODE_UNAUTHORIZED until the connection has signed in
        anyone,
    };

    // One handler per kind: a second one for the same kind is a mistake in the modules (std::logic_error).
    void add(zuno::v1::Envelope::BodyCase kind, Handler handler, Access access = Access::signedIn);
    bool handles(zuno::v1::Envelope::BodyCase kind) const { return _entries.count(kind) > 0; }
    // Runs before each request is answered: work that falls due with time is done by then.
    void beforeEach(std::function<void()> hook) { _beforeEach.push_back(std::move(hook)); }
    // Runs after each request its handler took: work that follows from it (a bot's reply).
    void afterEach(std::function<void()> hook) { _afterEach.push_back(std::move(hook)); }
    std::vector<zuno::v1::Envelope::BodyCase> kinds() const;

    // The answer to one request of the client. Refusals (ServiceError): anything before the hello,
    // a kind that needs a sign-in on a signed-out connection, a kind nobody added
    // (ERROR_CODE_NOT_IMPLEMENTED), and whatever the handler refuses.
    zuno::v1::Envelope dispatch(Client& client, const zuno::v1::Envelope& request) const;

private:
    struct Entry {
        Handler handler;
        Access access = Access::signedIn;
    };
    std::map<zuno::v1::Envelope::BodyCase, Entry> _entries;
    std::vector<std::function<void()>> _beforeEach;
    std::vector<std::function<void()>> _afterEach;
};

} // namespace testsupport
