// Uploads: the negotiation requests, answered by the media store.
#include "devserver/loopback_media.h"
#include "devserver/loopback_modules.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

// Routes upload requests to the one media store held in the shared state, creating it here if
// nobody has. Each handler passes the account of the connected client, not an id from the request,
// so the store can judge ownership. The handlers hold `state` by reference, so it must outlive the
// table.
void addMediaStoreRequests(RequestTable& table, LoopbackState& state) {
    if (!state.media)
        state.media = std::make_shared<LoopbackMediaStore>();
    // Expiry has no timer here: due files are dropped as requests come in, before the handler
    // runs.
    table.beforeEach([&state] { state.media->expireDue(); });
    table.add(Envelope::kUploadFile, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_file_upload() = state.media->requestUpload(client.accountId, request.upload_file());
    });
    table.add(Envelope::kVerifiedMedia, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_file_upload() = state.media->verifiedMedia(client.accountId, request.verified_media());
    });
    table.add(Envelope::kMediaUploadStatusRequest, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_media_upload_status() = state.media->status(
            client.accountId, QString::fromStdString(request.media_upload_status_request().file_id()), false);
    });
    // Same call as the status query, but the true flag asks the store to finish the upload.
    table.add(Envelope::kCompleteMediaUpload, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_media_upload_status() = state.media->status(
            client.accountId, QString::fromStdString(request.complete_media_upload().file_id()), true);
    });
    // Abort goes by resume key, not file id.
    table.add(Envelope::kAbortMediaUpload, [&state](Client& client, const Envelope& request, Envelope& reply) {
        state.media->abort(client.accountId, QString::fromStdString(request.abort_media_upload().resume_key()));
        reply.mutable_ok();
    });
}

} // namespace testsupport
