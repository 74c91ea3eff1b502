// The signed-in account's own profile and settings, and the QR sign-in it confirms for another device.
#include "devserver/loopback_modules.h"

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// Compared with QString::size(), so it counts UTF-16 units: a character outside the basic plane
// takes two.
constexpr int kMaxBioLength = 500;
// The mask is 15. A value of 5 passes, while 16 has a bit outside the mask and is refused.
constexpr quint32 kPrivacyBits = 1 | 2 | 4 | 8; // Account.privacy
constexpr quint32 kMaxSessionDays = 366;
// The default goes to new chats, so it keeps to the periods a chat may have.
constexpr quint32 kShortestAutoDeleteSecs = 3600;
// 30 days of 86400 seconds; the shortest period is one hour.
constexpr quint32 kLongestAutoDeleteSecs = 2592000;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

ServiceError badRequest(const char* why) { return {v1::ERROR_CODE_BAD_REQUEST, QString::fromUtf8(why)}; }

// Answers the requests on one LoopbackState, held by reference, so the state must outlive this
// object. A refusal is thrown as a ServiceError, and a normal return means the request was carried
// out.
class ProfileRequests {
public:
    explicit ProfileRequests(LoopbackState& state) : _s(state) {}

    v1::GetAccountSettingsResult settings(const Client& client) const {
        v1::GetAccountSettingsResult result;
        // Reading uses find(), and an account without a record gets empty settings.
        // mutable_settings() still marks the field as present in the reply.
        if (const auto* ties = _s.social.find(client.accountId))
            *result.mutable_settings() = ties->settings;
        else
            result.mutable_settings();
        return result;
    }

    // Only the settings the request carries change. A limit or default period of
    // 0 turns it off: the settings then leave it out, as they do before one was set.
    void setSettings(const Client& client, const v1::AccountSettings& change) {
        // Both values are checked before either is written, so a request with a good session limit
        // and a bad period changes nothing.
        if (change.has_auto_session_days() && change.auto_session_days() > kMaxSessionDays)
            throw badRequest("срок неактивных сеансов некорректен");
        // 0 skips the range check because it means off. 1800 is refused as under an hour, 86400 is
        // accepted.
        if (const quint32 after = change.auto_delete_private_after(); change.has_auto_delete_private_after()
            && after != 0 && (after < kShortestAutoDeleteSecs || after > kLongestAutoDeleteSecs))
            throw badRequest("срок автоудаления некорректен");
        auto& settings = _s.social.of(client.accountId).settings;
        if (change.has_auto_session_days() && change.auto_session_days() == 0)
            settings.clear_auto_session_days();
        else if (change.has_auto_session_days())
            settings.set_auto_session_days(change.auto_session_days());
        if (change.has_auto_delete_private_after() && change.auto_delete_private_after() == 0)
            settings.clear_auto_delete_private_after();
        else if (change.has_auto_delete_private_after())
            settings.set_auto_delete_private_after(change.auto_delete_private_after());
    }

    // Everything is checked before anything changes; the peers of private chats
    // hear of the new account with the chat.
    v1::Account updateProfile(const Client& client, const v1::UpdateProfileRequest& request) {
        auto* record = _s.accounts.find(client.accountId);
        if (!record)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("аккаунт не найден")};
        // The name is checked and written on each update, while the other fields change only when
        // present. A request that alters just the bio has to carry the current name too.
        const QString displayName = LoopbackAccounts::checkedDisplayName(text(request.display_name()));
        // Measured before trimming: 498 letters with three trailing spaces make 501 and are
        // refused, though 498 would be stored.
        if (request.has_bio() && text(request.bio()).size() > kMaxBioLength)
            throw badRequest("описание слишком длинное");
        if (request.has_privacy() && (request.privacy() & ~kPrivacyBits))
            throw badRequest("неизвестные биты приватности");
        // Placed after the other checks and before the first write below, so if the username is
        // refused with an exception, the rest of the profile stays as it was.
        if (request.has_new_username())
            _s.accounts.changeUsername(client.accountId, text(request.new_username()));
        v1::Account& account = record->account;
        account.set_display_name(displayName.toStdString());
        if (request.has_bio())
            account.set_bio(text(request.bio()).trimmed().toStdString());
        // An absent field keeps the avatar, a present but empty one removes it.
        if (request.has_avatar_file_id()) {
            if (request.avatar_file_id().empty())
                account.clear_avatar_file_id();
            else
                account.set_avatar_file_id(request.avatar_file_id());
        }
        if (request.has_privacy())
            account.set_privacy(request.privacy());
        // Comes after the last write, so the chats sent to peers are built from the finished
        // account.
        _tellPeers(account);
        return account;
    }

    // Only describes the waiting device so that the user can decide; nothing is approved here.
    v1::QrLoginPreview qrPreview(const QString& token) const {
        const auto pending = _pendingCode(token);
        v1::QrLoginPreview preview;
        preview.set_device_type(pending.device.device_type());
        preview.set_device_model(pending.device.device_model());
        preview.set_os_version(pending.device.os_version());
        preview.set_client_version(pending.device.client_version());
        setTimestamp(preview.mutable_requested_at(), pending.requestedAt);
        return preview;
    }

    // A new sign-in of the confirming account, for the device that shows the code.
    void qrConfirm(const Client& client, const QString& token) {
        // The code is looked up again, not remembered from the preview. If it has gone in the
        // meantime, this throws before a session is opened.
        const auto pending = _pendingCode(token);
        // The session belongs to the confirming account but carries the description of the waiting
        // device. Its tokens go into the approval, and the confirming client gets a plain ok.
        auto& session = _s.accounts.openSession(client.accountId, pending.device);
        const auto tokens = _s.accounts.issue(session, _s.epoch);
        _s.qrApprovals->approve(token, session.sessionId, tokens.accessToken, tokens.refreshToken);
    }

private:
    // No approval store, an empty token and an unknown code all end in the same not-found error.
    QrApprovals::Pending _pendingCode(const QString& token) const {
        std::optional<QrApprovals::Pending> pending;
        if (_s.qrApprovals && !token.isEmpty())
            pending = _s.qrApprovals->pending(token);
        if (!pending)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("код входа не найден или устарел")};
        return *pending;
    }

    void _tellPeers(const v1::Account& account) {
        for (const auto* chat : _s.chats.chatsOf(account.id())) {
            if (chat->chat.type() != v1::CHAT_TYPE_PRIVATE)
                continue;
            for (qint64 peer : chat->memberIds()) {
                if (peer == account.id())
                    continue;
                // chatAdded builds the chat for this one peer, so it is called anew for each. The
                // kind is then replaced before logging, as the peer already has the chat and
                // should see a change to it.
                v1::Update update = _s.chatAdded(*chat, peer);
                update.set_kind(v1::UPDATE_KIND_CHAT_UPDATED);
                _s.logAndPush(peer, std::move(update));
            }
        }
    }

    LoopbackState& _s;
};

} // namespace

// The handlers share one ProfileRequests through copies of the shared_ptr, so it lives as long as
// any of them. The state is not kept alive that way and has to outlast the table.
void addProfileRequests(RequestTable& table, LoopbackState& state) {
    auto requests = std::make_shared<ProfileRequests>(state);
    table.add(Envelope::kGetAccountSettings, [requests](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_get_account_settings_result() = requests->settings(client);
    });
    table.add(Envelope::kSetAccountSettings, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->setSettings(client, request.set_account_settings().settings());
        // Reached only when setSettings did not throw, so a refused change never gets an ok.
        reply.mutable_ok();
    });
    table.add(Envelope::kUpdateProfile, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_profile_updated()->mutable_account() = requests->updateProfile(client, request.update_profile());
    });
    table.add(Envelope::kQrLoginPreview, [requests](Client&, const Envelope& request, Envelope& reply) {
        *reply.mutable_qr_login_preview_result() = requests->qrPreview(text(request.qr_login_preview().token()));
    });
    table.add(Envelope::kQrLoginConfirm, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->qrConfirm(client, text(request.qr_login_confirm().token()));
        reply.mutable_ok();
    });
}

} // namespace testsupport
