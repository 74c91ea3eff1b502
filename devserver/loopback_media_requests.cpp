// Received files: what a client may fetch, and its reports of explicit opens.
#include "devserver/loopback_media.h"
#include "devserver/loopback_modules.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

QString expiredText() { return QStringLiteral("media_expired"); }

// Avatar pictures are public: any signed-in client may fetch them.
bool isAvatar(const LoopbackState& s, const std::string& fileId) {
    for (const auto* record : s.accounts.records())
        if (record->account.avatar_file_id() == fileId)
            return true;
    for (const auto* chat : s.chats.all())
        if (chat->chat.avatar_file_id() == fileId)
            return true;
    return false;
}

// Custom emoji pictures are anyone's to see: messages carry them to people who
// never installed (or could not list) their set.
bool isEmojiPicture(const LoopbackState& s, const std::string& fileId) {
    for (const auto* set : s.emojiSets.custom())
        for (const auto& item : set->items())
            if (item.file_id() == fileId)
                return true;
    return false;
}

bool isAudio(const v1::Message& message) {
    return message.kind() == v1::MESSAGE_KIND_AUDIO ||
           QString::fromStdString(message.attachment().mime()).trimmed().toLower().startsWith(QStringLiteral("audio/"));
}

// A file is known to the members of a chat holding a message with it. An open
// time is echoed: that is how the client learns the report was taken.
v1::FileDownload file(LoopbackState& s, const Client& client, const v1::GetFileRequest& request) {
    for (const auto* chat : s.chats.chatsOf(client.accountId))
        for (const auto& message : chat->messages)
            if (!message.deleted() && message.has_attachment() &&
                message.attachment().file_id() == request.file_id()) {
                if (message.attachment().expired())
                    throw ServiceError{v1::ERROR_CODE_NOT_FOUND, expiredText()};
                v1::FileDownload download;
                download.set_file_id(request.file_id());
                download.set_mime(message.attachment().mime());
                download.set_size(message.attachment().size());
                if (request.opened_at_ms() > 0)
                    download.set_opened_at_ms(request.opened_at_ms());
                if (s.media)
                    if (const auto url = s.media->downloadUrl(request.file_id().c_str()))
                        download.set_download_url(url->toString().toStdString());
                // The loudness-normalised copy of audio: here the same blob under an id of its own.
                if (request.normalize() && isAudio(message))
                    download.set_file_id(request.file_id() + ".normalized");
                return download;
            }
    // The uploader may fetch its own file before any message names it; avatars and emoji pictures are public.
    if (s.media && (s.media->ownedBy(QString::fromStdString(request.file_id()), client.accountId) ||
                    isAvatar(s, request.file_id()) || isEmojiPicture(s, request.file_id()))) {
        bool expired = false;
        s.media->downloadUrl(QString::fromStdString(request.file_id()), &expired);
        if (expired)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, expiredText()};
        if (auto download = s.media->describe(QString::fromStdString(request.file_id()))) {
            if (request.opened_at_ms() > 0)
                download->set_opened_at_ms(request.opened_at_ms());
            return *download;
        }
    }
    throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("файл не найден")};
}

} // namespace

void addMediaRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kGetFile, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_file_download() = file(state, client, request.get_file());
    });
}

} // namespace testsupport
