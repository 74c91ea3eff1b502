#pragma once

#include "zuno/v1/auth.pb.h"
#include "zuno/v1/model.pb.h"

#include <QString>

#include <array>
#include <optional>

namespace zuno {

// The privacy mask of `Account.privacy`, also sent by the profile update.
namespace privacy {
inline constexpr quint32 hidePhoto = 1;
inline constexpr quint32 hideName = 2;
inline constexpr quint32 hideBio = 4;
inline constexpr quint32 hideFromSearch = 8;
} // namespace privacy

bool hidesPhoto(quint32 mask);
bool hidesName(quint32 mask);
bool hidesBio(quint32 mask);
bool hidesFromSearch(quint32 mask);
quint32 withPrivacyBit(quint32 mask, quint32 bit, bool on);

// "@" and the user name, as screens show it.
QString atUsername(const QString& username);
// Strips one leading "@" that a user may type before a user name.
QString withoutAt(const QString& username);
// A group or channel's title, or "@username" where the title is empty.
QString chatDisplayTitle(const v1::Chat& chat);

// An `accountUpdated` push replaces the own account only when it is about it.
bool profilePushIsOwn(const v1::ProfileUpdated& push, qint64 ownAccountId);

// The device line of the QR-login confirmation: the non-empty ones of model and
// OS version joined by " • ".
QString qrLoginDeviceText(const v1::QrLoginPreview& preview);
// Session times are shown only when present with seconds above 0.
bool sessionTimeShown(const v1::SessionInfo& session, bool lastUsed);

// Server-side account settings as the screens see them: nullopt is "not set".
struct AccountSettingsView {
    std::optional<quint32> autoSessionDays;
    std::optional<quint32> autoDeletePrivateAfter;
};
AccountSettingsView readAccountSettings(const v1::GetAccountSettingsResult& result);
inline constexpr std::array<quint32, 4> autoSessionDayOptions = {7, 30, 90, 180};
inline constexpr std::array<quint32, 8> autoDeletePrivateOptions = {3600,   21600,  43200,   86400,
                                                                    259200, 604800, 1209600, 2592000};

} // namespace zuno
