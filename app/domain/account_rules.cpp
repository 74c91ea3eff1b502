/*
 * Stateless rules that turn the server's account, login and session messages into plain values for
 * the screens. Nothing is kept between calls. An unset protobuf field reads as zero or an empty
 * string, so the code tests presence or emptiness where that default could be mistaken for real
 * data.
 */
#include "domain/account_rules.h"

#include <QStringList>

namespace zuno {

bool hidesPhoto(quint32 mask) {
    return mask & privacy::hidePhoto;
}

bool hidesName(quint32 mask) {
    return mask & privacy::hideName;
}

bool hidesBio(quint32 mask) {
    return mask & privacy::hideBio;
}

bool hidesFromSearch(quint32 mask) {
    return mask & privacy::hideFromSearch;
}

// Other bits stay as they are: with mask 5 and bit 4, off gives 1 and on gives 5.
quint32 withPrivacyBit(quint32 mask, quint32 bit, bool on) {
    return on ? (mask | bit) : (mask & ~bit);
}

QString atUsername(const QString& username) {
    return u'@' + username;
}

QString withoutAt(const QString& username) {
    return username.startsWith(u'@') ? username.mid(1) : username;
}

QString chatDisplayTitle(const v1::Chat& chat) {
    const QString title = QString::fromStdString(chat.title());
    if (!title.isEmpty())
        return title;
    return atUsername(QString::fromStdString(chat.username()));
}

bool profilePushIsOwn(const v1::ProfileUpdated& push, qint64 ownAccountId) {
    // An absent account would read as id 0 and could match an own id of 0, so presence is tested
    // first.
    return push.has_account() && push.account().id() == ownAccountId;
}

QString qrLoginDeviceText(const v1::QrLoginPreview& preview) {
    QStringList parts;
    for (const std::string& part : {preview.device_model(), preview.os_version()}) {
        if (!part.empty())
            parts << QString::fromStdString(part);
    }
    return parts.join(QStringLiteral(" • "));
}

bool sessionTimeShown(const v1::SessionInfo& session, bool lastUsed) {
    if (lastUsed)
        return session.has_last_used_at() && session.last_used_at().seconds() > 0;
    return session.has_created_at() && session.created_at().seconds() > 0;
}

AccountSettingsView readAccountSettings(const v1::GetAccountSettingsResult& result) {
    AccountSettingsView view;
    const v1::AccountSettings& settings = result.settings();
    // Presence decides, not the value: a present 0 is kept as 0, and an absent field stays
    // nullopt.
    if (settings.has_auto_session_days())
        view.autoSessionDays = settings.auto_session_days();
    // 0 and absent both mean off for the private-chat lifetime.
    if (settings.has_auto_delete_private_after())
        view.autoDeletePrivateAfter = settings.auto_delete_private_after();
    return view;
}

} // namespace zuno
