// Typed requests: call signalling, call history, conferences and media transfer.
#include "protocol/request_call.h"

namespace zuno {

using namespace requests;

// ---- calls ----

QCoro::Task<v1::CallStarted> ZunoConnection::callStart(qint64 chatId, QString sdpOffer, QString installationId,
                                                       std::optional<QList<qint64>> participants) {
    // Only one branch of the choice below runs, so only one member is created. No list makes
    // call_start, the list {7, 9} makes call_start_selected with both ids, and a given but empty
    // list makes call_start_selected with no ids.
    v1::Envelope env;
    // The same request; the member tells the server whether to ring everybody.
    auto& r = participants ? *env.mutable_call_start_selected() : *env.mutable_call_start();
    r.set_chat_id(chatId);
    // The type is fixed to audio and does not depend on the arguments; whether video is on is told
    // separately through callMediaState.
    r.set_type(v1::CALL_TYPE_AUDIO);
    r.set_sdp_offer(utf8(sdpOffer));
    r.set_installation_id(utf8(installationId));
    if (participants)
        append(r.mutable_selected_participants()->mutable_account_ids(), *participants);
    // A reply without the member gives an empty CallStarted, so check the call id before relying
    // on it.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::call_started);
}

QCoro::Task<> ZunoConnection::callAccept(qint64 callId, QString sdpAnswer, QString installationId) {
    v1::Envelope env;
    auto& r = *env.mutable_call_accept();
    r.set_call_id(callId);
    r.set_sdp_answer(utf8(sdpAnswer));
    r.set_installation_id(utf8(installationId));
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::callEnd(qint64 callId, v1::CallEndReason reason) {
    v1::Envelope env;
    auto& r = *env.mutable_call_end();
    r.set_call_id(callId);
    r.set_reason(reason);
    co_await send(*this, std::move(env));
}

// Candidates go out one to a request, each waiting for its own reply. The recipient id is passed
// on as given.
QCoro::Task<> ZunoConnection::callIce(qint64 callId, QString candidate, qint64 toId) {
    v1::Envelope env;
    auto& r = *env.mutable_call_ice();
    r.set_call_id(callId);
    r.set_candidate(utf8(candidate));
    r.set_to_id(toId);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64 toId) {
    v1::Envelope env;
    auto& r = *env.mutable_call_renegotiate();
    r.set_call_id(callId);
    r.set_sdp(utf8(sdp));
    // One request serves both halves of a renegotiation, and this flag alone says whether the SDP
    // is an offer or an answer. A wrong value would have the description applied as the wrong
    // kind.
    r.set_is_answer(isAnswer);
    r.set_to_id(toId);
    co_await send(*this, std::move(env));
}

// The full state goes out each time, not just what changed. A caller that mutes the microphone
// must also pass the screen, speaking and video values as they stand, or false will be sent for
// things that are still on.
QCoro::Task<> ZunoConnection::callMediaState(qint64 callId, bool micOn, bool screenOn, bool speaking, bool videoOn,
                                             v1::CallVideoPolicy videoPolicy) {
    v1::Envelope env;
    auto& r = *env.mutable_call_media_state();
    r.set_call_id(callId);
    r.set_mic_on(micOn);
    r.set_screen_on(screenOn);
    r.set_speaking(speaking);
    r.set_video_on(videoOn);
    *r.mutable_video_policy() = std::move(videoPolicy);
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::CallInvited> ZunoConnection::callInvite(qint64 callId, QList<qint64> accounts) {
    v1::Envelope env;
    auto& r = *env.mutable_call_invite();
    r.set_call_id(callId);
    // Adds the ids in the order given, converting each to the generated integer type; duplicates
    // are kept.
    append(r.mutable_accounts(), accounts);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::call_invited);
}

QCoro::Task<v1::CallJoined> ZunoConnection::callJoin(qint64 callId, QString installationId) {
    v1::Envelope env;
    auto& r = *env.mutable_call_join();
    r.set_call_id(callId);
    r.set_installation_id(utf8(installationId));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::call_joined);
}

QCoro::Task<v1::CallStateSnapshot> ZunoConnection::callState(qint64 callId) {
    v1::Envelope env;
    env.mutable_call_state()->set_call_id(callId);
    // The snapshot is an empty default if the reply lacks it, so an empty state alone does not
    // prove that the call has ended.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::call_state_snapshot);
}

// Has three outcomes. Before a handshake the list is empty; when the server cannot refresh, the
// servers from its hello are returned without a request; otherwise a fresh configuration is asked
// for.
QCoro::Task<QList<v1::IceServer>> ZunoConnection::callIceServers() {
    const auto& hello = helloAck();
    if (!hello || !hello->can_refresh_call_ice())
        co_return hello ? toList(hello->ice_servers()) : QList<v1::IceServer>{};
    v1::Envelope env;
    env.mutable_call_ice_config_request();
    // Uses require because a missing configuration would otherwise turn into an empty server list,
    // which looks like a valid answer.
    const v1::CallIceConfig config =
        co_await require(*this, std::move(env), &v1::Envelope::has_call_ice_config, &v1::Envelope::call_ice_config,
                         QStringLiteral("Missing ICE configuration"));
    co_return toList(config.ice_servers());
}

QCoro::Task<v1::CallHistory> ZunoConnection::listCalls() {
    v1::Envelope env;
    auto& r = *env.mutable_list_calls();
    r.set_missed_only(false);
    // Asks for up to 200 entries, missed or not, and sends no page position, so a longer history
    // cannot be read through this method.
    r.set_limit(200);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::call_history);
}

// ---- conferences ----

QCoro::Task<v1::CallJoined> ZunoConnection::admitConference(qint64 callId, QString installationId,
                                                            std::optional<QString> token) {
    v1::Envelope env;
    auto& r = *env.mutable_conference_admission();
    r.set_call_id(callId);
    r.set_installation_id(utf8(installationId));
    // Left out entirely when there is none, so admission without a link token differs from
    // admission with an empty one.
    if (token)
        r.set_token(utf8(*token));
    // Fresh per call, so the server tells a retried request from a new attempt.
    r.set_attempt_id(freshUuid());
    co_return co_await expect(*this, std::move(env), &v1::Envelope::call_joined);
}

QCoro::Task<std::optional<v1::ConferencePreview>> ZunoConnection::activeConference(qint64 chatId) {
    // A server that did not announce conference admission is not asked at all. None therefore
    // means either that or no active conference, and the caller cannot tell which.
    if (!helloAck() || !helloAck()->conference_admission())
        co_return std::nullopt;
    v1::Envelope env;
    env.mutable_active_conference_request()->set_chat_id(chatId);
    const v1::ActiveConference active = co_await expect(*this, std::move(env), &v1::Envelope::active_conference);
    // Without this check the getter would return an empty default preview, and the caller would
    // take it for a running conference.
    if (!active.has_preview())
        co_return std::nullopt;
    co_return active.preview();
}

QCoro::Task<v1::ConferencePreview> ZunoConnection::previewConferenceLink(QString token) {
    v1::Envelope env;
    env.mutable_conference_link_preview()->set_token(utf8(token));
    co_return co_await expect(*this, std::move(env), &v1::Envelope::conference_preview);
}

QCoro::Task<v1::ConferenceLink> ZunoConnection::createConferenceLink(qint64 callId) {
    v1::Envelope env;
    env.mutable_conference_link_create()->set_call_id(callId);
    co_return co_await expect(*this, std::move(env), &v1::Envelope::conference_link);
}

// Names the call and not the link token, so the caller needs only the id that createConferenceLink
// was given.
QCoro::Task<> ZunoConnection::revokeConferenceLink(qint64 callId) {
    v1::Envelope env;
    env.mutable_conference_link_revoke()->set_call_id(callId);
    co_await send(*this, std::move(env));
}

QCoro::Task<> ZunoConnection::kickConferenceMember(qint64 callId, qint64 accountId) {
    v1::Envelope env;
    auto& r = *env.mutable_conference_kick();
    r.set_call_id(callId);
    r.set_account_id(accountId);
    co_await send(*this, std::move(env));
}

// ---- media transfer ----

QCoro::Task<v1::FileUpload> ZunoConnection::requestUpload(qint64 chatId, qint64 size, QString mime, QString sha256,
                                                          QString operationId, bool publicFlag, QString resumeKey) {
    v1::Envelope env;
    auto& r = *env.mutable_upload_file();
    r.set_chat_id(chatId);
    r.set_size(size);
    r.set_mime(utf8(mime));
    r.set_sha256(utf8(sha256));
    // Set for every upload, with or without an operation id. abortMediaUpload names an upload by
    // this key, so the caller should keep it.
    r.set_resume_key(utf8(resumeKey));
    // Only the verified upload flow (one with an operation id) speaks of blobs.
    if (!operationId.isEmpty()) {
        // With an operation id, a private file sends verified_blob true and no public flag, and a
        // public one sends verified_blob false with public_plaintext true. Without an operation id
        // none of these fields is set, whatever publicFlag says.
        r.set_verified_blob(!publicFlag);
        if (publicFlag)
            r.set_public_plaintext(true);
        r.set_operation_id(utf8(operationId));
    }
    // Fails when the upload is missing, since an empty one would let the caller go on with no file
    // to send to.
    co_return co_await require(*this, std::move(env), &v1::Envelope::has_file_upload, &v1::Envelope::file_upload,
                               QStringLiteral("Missing upload response"));
}

QCoro::Task<v1::FileUpload> ZunoConnection::verifiedMedia(QString fileId, bool finishPublic,
                                                          std::optional<QByteArray> proof,
                                                          std::optional<QByteArray> uploadKey) {
    // Replies with the same member as requestUpload but waits up to 135 seconds. Under the default
    // of 15 a long check would be reported as a failure while the server was still working.
    v1::Envelope env;
    auto& r = *env.mutable_verified_media();
    r.set_file_id(utf8(fileId));
    if (finishPublic)
        r.set_finish_public(true);
    // Binary values go through bytes, which copies by length, so zero bytes inside a proof or a
    // key survive.
    if (proof)
        r.set_proof(bytes(*proof));
    if (uploadKey)
        r.set_upload_key(bytes(*uploadKey));
    using namespace std::chrono_literals;
    // The server checks the whole stored file before it answers.
    co_return co_await require(*this, std::move(env), &v1::Envelope::has_file_upload, &v1::Envelope::file_upload,
                               QStringLiteral("Missing verified media response"), 135s);
}

QCoro::Task<v1::MediaUploadStatus> ZunoConnection::mediaUploadStatus(QString fileId, bool complete) {
    v1::Envelope env;
    // The flag picks between finishing the upload and only asking how far it is. Both requests are
    // answered with the same status member, so one require serves either.
    if (complete)
        env.mutable_complete_media_upload()->set_file_id(utf8(fileId));
    else
        env.mutable_media_upload_status_request()->set_file_id(utf8(fileId));
    co_return co_await require(*this, std::move(env), &v1::Envelope::has_media_upload_status,
                               &v1::Envelope::media_upload_status, QStringLiteral("invalid upload status"));
}

QCoro::Task<> ZunoConnection::abortMediaUpload(QString resumeKey) {
    v1::Envelope env;
    env.mutable_abort_media_upload()->set_resume_key(utf8(resumeKey));
    co_await send(*this, std::move(env));
}

QCoro::Task<v1::FileDownload> ZunoConnection::requestDownload(QString fileId, bool normalize,
                                                              std::optional<qint64> openedAtMs) {
    v1::Envelope env;
    auto& r = *env.mutable_get_file();
    r.set_file_id(utf8(fileId));
    if (normalize)
        r.set_normalize(true);
    // A time of 0 or below counts as not given: 0 leaves the field unset, while 1 is sent.
    if (openedAtMs && *openedAtMs > 0)
        r.set_opened_at_ms(*openedAtMs);
    // Uses expect, unlike the upload requests, so a reply without the member gives an empty
    // FileDownload that the caller has to check for.
    co_return co_await expect(*this, std::move(env), &v1::Envelope::file_download);
}

} // namespace zuno
