#pragma once

#include "zuno/v1/envelope.pb.h"

#include <QString>

#include <optional>

namespace zuno {

// What a few exact server texts of an `error` reply mean to the client. Codes
// decide most handling; these texts single out the cases that need their own
// localised wording or behaviour.
namespace server_errors {

inline constexpr char16_t mediaExpiredText[] = u"media_expired";
inline constexpr char16_t inviteInvalidText[] = u"ссылка-приглашение не найдена или недействительна";
inline constexpr char16_t inviteExpiredText[] = u"срок действия ссылки-приглашения истёк";
inline constexpr char16_t inviteUsedUpText[] = u"лимит использований ссылки-приглашения исчерпан";
// The server has sent both spellings.
inline constexpr char16_t inviteUsedUpAltText[] = u"лимит использования ссылки-приглашения исчерпан";
inline constexpr char16_t notInCallText[] = u"не в состоянии звонка";
// Refusals of a conference preview or admission.
inline constexpr char16_t callOverText[] = u"звонок завершён";
inline constexpr char16_t seatsTakenText[] = u"все места заняты";
inline constexpr char16_t busyInCallText[] = u"уже на звонке";

enum class ConflictField { email, username };
enum class InviteProblem { invalid, expired, usedUp };

// The whole text, whatever the code.
bool isMediaExpired(const QString& message);
// A registration or profile field already taken: only with ERROR_CODE_CONFLICT,
// "email …"/"username …" and ending in "уже занят".
std::optional<ConflictField> conflictField(v1::ErrorCode code, const QString& message);
std::optional<InviteProblem> inviteProblem(const QString& message);
// The call engine treats both as "the call is no longer there".
bool isCallUnavailable(v1::ErrorCode code, const QString& message);
// ERROR_CODE_INTERNAL gets the localised service-unavailable text instead of
// the server's own text.
bool showsServerMessage(v1::ErrorCode code);

} // namespace server_errors
} // namespace zuno
