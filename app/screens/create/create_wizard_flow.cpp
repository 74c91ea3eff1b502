/*
 * Handles what follows once a new chat exists: its photo, the stored draft and the switch to the
 * conversation. Setting the avatar takes two awaited calls, an upload and then a group update that
 * carries the uploaded file's id. A failure in either is logged with the exception's type and
 * text, and comes back as a readable note, which the replacing function can post after the
 * wizard's page is gone.
 */
#include "screens/create/create_wizard_flow.h"

#include "core/errors.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "l10n/texts_community.h"
#include "screens/create/create_wizard_kit.h"
#include "session/media/attachment_uploader.h"
#include "session/community/community_options.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "store/community_draft.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace zuno {

namespace {

// Turns a mangled type name such as St13runtime_error into std::runtime_error. The demangler
// allocates its result with malloc, hence free as the deleter; when it reports a failure, the raw
// name is logged.
QString demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                        &std::free);
    return QString::fromLatin1(status == 0 && readable ? readable.get() : name);
}

} // namespace

// Rethrows to get at the type. The pointer must not be null, as rethrowing null is undefined.
QString describeFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return demangled(typeid(e).name()) + QStringLiteral(": ") + e.text();
    } catch (const std::exception& e) {
        return demangled(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// The photo and the log lead are taken by value, so they live in the coroutine across its awaits;
// the session is a reference and must outlive it.
QCoro::Task<std::optional<QString>> setCreatedAvatar(ZunoSession& session, qint64 chatId, QByteArray jpeg,
                                                     QString logLead) {
    std::exception_ptr failure;
    try {
        // The photo was shrunk and re-encoded when it was picked.
        BytesUpload upload;
        upload.chatId = 0;
        upload.bytes = std::move(jpeg);
        upload.mime = QStringLiteral("image/jpeg");
        upload.name = QStringLiteral("avatar.jpg");
        upload.encrypt = false;
        upload.publicPlaintext = true;
        auto uploading = session.uploadMedia(std::move(upload));
        const v1::Attachment attachment = co_await std::move(uploading);
        GroupChanges change;
        change.avatarFileId = QString::fromStdString(attachment.file_id());
        auto saving = session.updateGroup(chatId, change);
        co_await std::move(saving);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcCreate).noquote() << logLead + describeFailure(failure);
    co_return L::wzCreatedPhotoFailed(friendlyError(failure));
}

void clearCreatedDraft(CommunityDraft& draft) {
    if (!draft.clear())
        qCWarning(lcCreate).noquote() << QStringLiteral("the draft %1 was not removed from the preferences store")
                                             .arg(draft.prefix());
}

void replaceWithCreatedChat(QWidget* wizard, qint64 chatId, const OpenCreatedChat& open,
                            const std::optional<QString>& note) {
    // Looked up while the wizard is still on its page; the guarded pointer turns null if the host
    // goes with the pop, and the note is then dropped.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(wizard);
    const OpenCreatedChat openChat = open; // the wizard and its copy go with the pop
    if (kit::Navigator* nav = kit::Navigator::of(wizard))
        nav->popPage(wizard);
    if (openChat)
        openChat(chatId);
    else
        qCWarning(lcCreate) << "nothing opens the new chat";
    if (note && snacks)
        snacks->post(*note);
}

} // namespace zuno
