/*
 * Server errors are sorted by code and text together, and a table of such pairs is run through all
 * four classifiers at once, so a row also shows which of them must stay silent. A second test
 * walks the range of codes to find whose text may be shown to the user.
 */
#include "protocol/api_error.h"
#include "core/server_errors.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::server_errors;

TEST(ServerErrorTexts, Classification) {
    struct Row {
        v1::ErrorCode code;
        QString message;
        bool mediaExpired;
        std::optional<ConflictField> conflict;
        std::optional<InviteProblem> invite;
        bool callUnavailable;
        // The row's own source line, traced on failure because the loop's line would not tell
        // which row broke.
        int line;
    };
    // Near misses sit beside the matches. The media text counts under two different codes, but not
    // with a trailing space. The username text names a field under CONFLICT and nothing under
    // BAD_REQUEST, while CONFLICT makes a call unavailable whatever its text.
    const Row rows[] = {
        {v1::ERROR_CODE_NOT_FOUND, u"media_expired"_qs, true, {}, {}, false, __LINE__},
        {v1::ERROR_CODE_INTERNAL, u"media_expired"_qs, true, {}, {}, false, __LINE__},
        {v1::ERROR_CODE_NOT_FOUND, u"media_expired "_qs, false, {}, {}, false, __LINE__},
        {v1::ERROR_CODE_CONFLICT, u"email a@b.c уже занят"_qs, false, ConflictField::email, {}, true, __LINE__},
        {v1::ERROR_CODE_CONFLICT, u"username bob уже занят"_qs, false, ConflictField::username, {}, true, __LINE__},
        {v1::ERROR_CODE_BAD_REQUEST, u"username bob уже занят"_qs, false, {}, {}, false, __LINE__},
        {v1::ERROR_CODE_CONFLICT, u"nick bob уже занят"_qs, false, {}, {}, true, __LINE__},
        {v1::ERROR_CODE_CONFLICT, u"username bob занят"_qs, false, {}, {}, true, __LINE__},
        {v1::ERROR_CODE_NOT_FOUND, u"ссылка-приглашение не найдена или недействительна"_qs, false, {},
         InviteProblem::invalid, false, __LINE__},
        {v1::ERROR_CODE_FORBIDDEN, u"срок действия ссылки-приглашения истёк"_qs, false, {}, InviteProblem::expired,
         false, __LINE__},
        {v1::ERROR_CODE_FORBIDDEN, u"лимит использований ссылки-приглашения исчерпан"_qs, false, {},
         InviteProblem::usedUp, false, __LINE__},
        {v1::ERROR_CODE_FORBIDDEN, u"лимит использования ссылки-приглашения исчерпан"_qs, false, {},
         InviteProblem::usedUp, false, __LINE__},
        {v1::ERROR_CODE_BAD_REQUEST, u"звонок 5: не в состоянии звонка"_qs, false, {}, {}, true, __LINE__},
        {v1::ERROR_CODE_UNSPECIFIED, u"что-то ещё"_qs, false, {}, {}, false, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const ZunoApiError error(row.code, row.message);
        EXPECT_EQ(isMediaExpired(error), row.mediaExpired);
        EXPECT_EQ(conflictField(error), row.conflict);
        EXPECT_EQ(inviteProblem(error), row.invite);
        EXPECT_EQ(isCallUnavailable(error), row.callUnavailable);
    }
}

TEST(ServerErrorTexts, OnlyInternalHidesTheServerText) {
    // Running from MIN to MAX takes in a code added to the protocol later without a change here.
    for (int code = v1::ErrorCode_MIN; code <= v1::ErrorCode_MAX; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(showsServerMessage(v1::ErrorCode(code)), code != v1::ERROR_CODE_INTERNAL);
    }
}
