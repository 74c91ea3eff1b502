#include "text_table.h"

using namespace zuno;
using namespace Qt::StringLiterals;
using l10ntest::TextCase;
using l10ntest::TextTableTest;

TEST_F(TextTableTest, CommunityCreationTexts) {
    const TextCase cases[] = {
        {[] { return L::chatsNewChannel(); }, u"Новый канал"_s, u"New channel"_s, __LINE__},
        {[] { return L::wzNext(); }, u"Далее"_s, u"Next"_s, __LINE__},
        // Three steps in all, in either wizard.
        {[] { return L::wzStepOf(1); }, u"Шаг 1 из 3"_s, u"Step 1 of 3"_s, __LINE__},
        {[] { return L::wzStepOf(3); }, u"Шаг 3 из 3"_s, u"Step 3 of 3"_s, __LINE__},
        {[] { return L::wzCounter(0, 128); }, u"0 / 128"_s, u"0 / 128"_s, __LINE__},
        {[] { return L::wzCounter(32, 32); }, u"32 / 32"_s, u"32 / 32"_s, __LINE__},
        {[] { return L::wzAddressHint(); }, u"3–32 знака: латиница, цифры и «_», начинается с буквы"_s,
         u"3–32 characters: letters, digits and “_”, starts with a letter"_s, __LINE__},
        // No plural forms: the count stands after a colon.
        {[] { return L::wzMembersSelected(1); }, u"Выбрано: 1"_s, u"Selected: 1"_s, __LINE__},
        {[] { return L::wzMembersCount(0); }, u"Участники: 0"_s, u"Members: 0"_s, __LINE__},
        {[] { return L::wzMembersCount(1234); }, u"Участники: 1234"_s, u"Members: 1234"_s, __LINE__},
        {[] { return L::wzCreateFailed(u"нет прав [403]"_s); }, u"Не удалось создать: нет прав [403]"_s,
         u"Could not create: нет прав [403]"_s, __LINE__},
        {[] { return L::wzCreatedPhotoFailed(u"timeout"_s); },
         u"Создано, но фото не загрузилось: timeout. Добавить можно в настройках."_s,
         u"Created, but the photo was not uploaded: timeout. Add it later in the settings."_s, __LINE__},
        {[] { return L::wzCreatedDescFailed(u""_s); }, u"Создано, но описание не сохранилось: "_s,
         u"Created, but the description was not saved: "_s, __LINE__},
        {[] { return L::theUsernameIsAlreadyTaken(); }, u"username уже занят"_s, u"the username is already taken"_s,
         __LINE__},
    };
    expectInBoth(cases);
}

TEST_F(TextTableTest, CommunityPostTexts) {
    const TextCase cases[] = {
        {[] { return L::requestToJoin(); }, u"Подать заявку"_s, u"Request to join"_s, __LINE__},
        {[] { return L::noCommentsYetNBeTheFirst(); }, u"Пока нет комментариев.\nБудьте первым!"_s,
         u"No comments yet.\nBe the first!"_s, __LINE__},
        {[] { return L::comment2(); }, u"Комментарий…"_s, u"Comment…"_s, __LINE__},
        {[] { return L::forTheCommentSeqESeq(1000); }, u"за комментарий (seq 1000)"_s,
         u"for the comment (seq 1000)"_s, __LINE__},
        {[] { return L::forTheCommentSeqESeq(0); }, u"за комментарий (seq 0)"_s, u"for the comment (seq 0)"_s,
         __LINE__},
        {[] { return L::schedule(); }, u"Отложить…"_s, u"Schedule…"_s, __LINE__},
        // Day, month and year plain; hour and minute with a leading zero.
        {[] { return L::postScheduledPublishAtDayPublishAtMonth(5, 3, 2026, 9, 5); },
         u"Публикация отложена: 5.3.2026 09:05"_s, u"Post scheduled: 5.3.2026 09:05"_s, __LINE__},
        {[] { return L::postScheduledPublishAtDayPublishAtMonth(31, 12, 2026, 23, 0); },
         u"Публикация отложена: 31.12.2026 23:00"_s, u"Post scheduled: 31.12.2026 23:00"_s, __LINE__},
        {[] { return L::thePostWillAppearInThe(); },
         u"Публикация появится в канале у всех подписчиков; комментарии новости сохраняются при правке."_s,
         u"The post will appear in the channel for all subscribers; its comments are kept on edit."_s, __LINE__},
    };
    expectInBoth(cases);
}
