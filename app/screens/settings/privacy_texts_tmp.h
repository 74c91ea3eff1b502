/*
 * Supplies the wording of the privacy pages as static functions, where each one hands a Russian
 * and an English text to pick and returns the result. No text is stored, so a string is made anew
 * on each call. The functions only word states and outcomes; the limits and behaviour they mention
 * are enforced by the code that shows them and have to agree with it.
 */
#pragma once

// Stand-ins for the privacy pages' texts until they join the catalogue of L.
#include "l10n/l10n.h"

namespace zuno::privacy_tmp {

// Deriving from L lets a caller reach both sets of texts through TL. A name declared here hides
// the same name in L for code that goes through TL, while code that names L directly is
// unaffected.
struct TL : ::zuno::L {
    static QString privacy() { return pick(u"Конфиденциальность", u"Privacy"); }
    static QString profPrivTitle() { return pick(u"Приватность профиля", u"Profile privacy"); }
    static QString privBlacklist() { return pick(u"Чёрный список", u"Blocked list"); }
    // Makes two promises to the user, that messages and calls are stopped and that old history
    // stays, so a change to what blocking does must change this text too.
    static QString privBlacklistNote() { return pick(u"Заблокированные не могут писать вам и звонить. История переписки сохраняется.", u"Blocked users can’t message or call you. Chat history is kept."); }
    static QString privNoBlocked() { return pick(u"Нет заблокированных", u"No blocked users"); }
    static QString privAutoDelete() { return pick(u"Автоудаление для новых личных чатов", u"Auto-delete for new private chats"); }
    static QString privAutoReading() { return pick(u"Читается из настроек аккаунта…", u"Reading account settings…"); }
    // The text invites a tap, so the row that shows it has to start the loading again when tapped.
    static QString privAutoFailed() { return pick(u"Не удалось загрузить — коснитесь, чтобы повторить", u"Couldn’t load — tap to retry"); }
    // Separates the default for new chats from the setting of a single chat. It quotes the chat
    // menu's item by name, so the two labels have to stay the same. By this text the period runs
    // from sending and not from reading: with a limit of one day, a message sent on Monday at noon
    // expires on Tuesday at noon, even if it was read a minute before.
    static QString privAutoDeleteNote() { return pick(u"Дефолт применяется к новым личным перепискам. Срок хранения конкретного чата задаётся в его меню («Автоудаление сообщений»); отсчёт ведёт сервер с момента отправки, история старше срока тоже удаляется.", u"The default applies to new private chats. A specific chat’s retention is set in its menu (“Auto-delete messages”); the server counts from the moment of sending, and history older than the limit is also deleted."); }
    static QString privPinTitle() { return pick(u"Код-пароль приложения", u"App passcode"); }
    static QString privPinSet() { return pick(u"Установить код-пароль", u"Set passcode"); }
    static QString privPinChange() { return pick(u"Сменить код-пароль", u"Change passcode"); }
    static QString privBiometry() { return pick(u"Разблокировка биометрией", u"Biometric unlock"); }
    // Names Android outright, so it suits only a device whose biometrics come from that system.
    static QString privBiometrySystem() { return pick(u"Системная биометрия Android", u"Android system biometrics"); }
    static QString privBiometryNone() { return pick(u"На устройстве биометрия недоступна", u"Biometrics unavailable on this device"); }
    static QString privLockAfter() { return pick(u"Блокировка после бездействия", u"Lock after inactivity"); }
    static QString privLockNow() { return pick(u"Заблокировать сейчас", u"Lock now"); }
    static QString privPinDisable() { return pick(u"Отключить код-пароль", u"Turn off passcode"); }
    // The number goes in after pick has chosen, so both wordings must keep their %1: 5 gives
    // "After 5 min". The short forms of "minutes" don't change with the number, so no plural forms
    // are needed. Zero would read "After 0 min"; privIntervalNow is the wording for no delay.
    static QString privIntervalAfter(int minutes) { return pick(u"Через %1 мин", u"After %1 min").arg(minutes); }
    static QString privIntervalNow() { return pick(u"Немедленно после сворачивания", u"Immediately on backgrounding"); }
    // The range is repeated in words here, and its lower bound again in privCodeTooShort, so a new
    // length limit has to be changed in both texts and in both languages.
    static QString privCodeField() { return pick(u"Код (4–8 цифр)", u"Code (4–8 digits)"); }
    static QString privNext() { return pick(u"Далее", u"Next"); }
    static QString privCodeTooShort() { return pick(u"Код должен быть от 4 цифр", u"The code must be at least 4 digits"); }
    // Says that the change is cancelled, so it fits a flow that ends on a mismatch and leaves the
    // old code in force, not one that asks for the repeat again.
    static QString privCodesDiffer() { return pick(u"Коды не совпадают — смена отменена", u"Codes don’t match — change cancelled"); }
    static QString privWrongCurrent() { return pick(u"Текущий код неверен", u"Current code is wrong"); }
    // Unlike privWrongCurrent, this one also states the result: the passcode is still on after the
    // wrong code.
    static QString privWrongCode() { return pick(u"Код неверен — PIN остался", u"Wrong code — the PIN stays"); }
    static QString privConfirmCurrent() { return pick(u"Подтвердите текущий код", u"Confirm current code"); }
    static QString privCurrentCodeField() { return pick(u"Текущий код для подтверждения", u"Current code to confirm"); }
    static QString privDisableTitle() { return pick(u"Отключить код-пароль?", u"Turn off passcode?"); }
    static QString privNewCode() { return pick(u"Новый код-пароль", u"New passcode"); }
    static QString privRepeatCode() { return pick(u"Повторите новый код", u"Repeat the new code"); }
    static QString privPinDisabled() { return pick(u"Код-пароль отключён", u"Passcode turned off"); }
    static QString privPinInstalled() { return pick(u"Код-пароль установлен", u"Passcode set"); }
    static QString privPinChanged() { return pick(u"Код-пароль изменён", u"Passcode changed"); }
    // Refers to a switch "below", so the note must stand above the switches on the page.
    static QString profPrivNote() { return pick(u"Решите, что о вас видят другие люди, когда открывают ваш профиль. Имя пользователя (@…) видно всегда; из поиска людей можно скрыться переключателем ниже.", u"Choose what other people see when they open your profile. The username (@…) is always visible; you can hide from people search with the switch below."); }
    static QString profPrivHideAvatar() { return pick(u"Скрыть фото профиля", u"Hide profile photo"); }
    static QString profPrivHideAvatarSub() { return pick(u"Вместо вашего фото другие увидят общую заглушку.", u"Others see a generic placeholder instead of your photo."); }
    static QString profPrivHideName() { return pick(u"Скрыть имя", u"Hide name"); }
    static QString profPrivHideNameSub() { return pick(u"Вместо имени — прочерк. Написать вам всё равно можно, если человек знает ваш @username.", u"A dash instead of your name. People can still message you if they know your @username."); }
    static QString profPrivHideBio() { return pick(u"Скрыть «о себе»", u"Hide bio"); }
    static QString profPrivHideBioSub() { return pick(u"Поле «о себе» увидят только вы.", u"Only you will see your bio."); }
    static QString profPrivHideFromSearch() { return pick(u"Скрыть из поиска людей", u"Hide from people search"); }
    // Limits the promise to search: someone who types the exact username can still write, so this
    // switch must not be presented as a block on messages.
    static QString profPrivHideFromSearchSub() { return pick(u"Вас не найдут поиском по имени и @username. Те, кто знает ваш @username точно, всё равно смогут написать.", u"People won’t find you by name or @username. Those who know your exact @username can still reach you."); }
    static QString profPrivNotLoaded() { return pick(u"Профиль ещё не загружен — сохранить настройки нельзя.", u"Profile not loaded yet — settings can’t be saved."); }
    static QString profPrivSaved() { return pick(u"Настройки сохранены", u"Settings saved"); }
    // Asks for another try, so the edited switches should still hold the user's choices when this
    // is shown.
    static QString profPrivSaveFailed() { return pick(u"Не сохранено: проверьте сеть и повторите", u"Not saved: check the connection and retry"); }
    static QString profPrivLeaveTitle() { return pick(u"Уйти без сохранения?", u"Leave without saving?"); }
    static QString profPrivLeaveBody() { return pick(u"Изменения приватности профиля будут потеряны.", u"Profile privacy changes will be lost."); }
    static QString profPrivLeave() { return pick(u"Уйти", u"Leave"); }
};

} // namespace zuno::privacy_tmp
