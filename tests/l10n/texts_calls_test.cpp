#include "text_table.h"

#include <limits>
#include <optional>

using namespace zuno;
using namespace Qt::StringLiterals;
using l10ntest::TextCase;
using l10ntest::TextTableTest;

TEST_F(TextTableTest, CallTexts) {
    const TextCase cases[] = {
        {[] { return L::callDeclined(); }, u"Звонок отклонён"_s, u"Call declined"_s, __LINE__},
        {[] { return L::noScreenAccess2(); }, u"нет доступа к экрану"_s, u"no screen access"_s, __LINE__},
        {[] { return L::callReconnecting(); }, u"Переподключение…"_s, u"Reconnecting…"_s, __LINE__},
        // No agreement with the count, whatever the count.
        {[] { return L::callParticipantsCount(1); }, u"1 участников"_s, u"1 participants"_s, __LINE__},
        {[] { return L::callParticipantsCount(22); }, u"22 участников"_s, u"22 participants"_s, __LINE__},
        {[] { return L::callParticipantsCount(12345); }, u"12345 участников"_s, u"12345 participants"_s, __LINE__},
        {[] { return L::callPresenter(L::callYou()); }, u"Демонстрация · Вы"_s, u"Presenting · You"_s, __LINE__},
        {[] { return L::callScreenSharing(u"01:05"_s); }, u"01:05 · Идёт демонстрация экрана"_s,
         u"01:05 · Screen sharing"_s, __LINE__},
        {[] { return L::callScreenSharing(L::callRinging()); }, u"Вызов… · Идёт демонстрация экрана"_s,
         u"Calling… · Screen sharing"_s, __LINE__},
        // A second name gives the same text in both languages.
        {[] { return L::permCamera(); }, u"Камера"_s, u"Camera"_s, __LINE__},
        {[] { return L::chatsKindVideo(); }, u"Видео"_s, u"Video"_s, __LINE__},
        {[] { return L::videoIsTemporarilyUnavailable(); }, u"Видео временно недоступно"_s,
         u"Video is temporarily unavailable"_s, __LINE__},
        {[] { return L::callAtCapacity(); }, u"Все 8 мест в звонке заняты"_s, u"All 8 seats in the call are occupied"_s,
         __LINE__},
        {[] { return L::callConfirmRemove(u"Анна (#42)"_s); }, u"Исключить Анна (#42) из звонка?"_s,
         u"Remove Анна (#42) from the call?"_s, __LINE__},
        {[] { return L::callConfirmRemove(u"#42"_s); }, u"Исключить #42 из звонка?"_s, u"Remove #42 from the call?"_s,
         __LINE__},
        {[] { return L::callMemberRemoved(u"#7"_s); }, u"#7 исключён из звонка"_s, u"#7 was removed from the call"_s,
         __LINE__},
        {[] { return L::callLinkExpires(u"05.03.26 09:05"_s); }, u"Действует до 05.03.26 09:05 или до конца звонка"_s,
         u"Valid until 05.03.26 09:05 or until the call ends"_s, __LINE__},
        {[] { return L::conferenceSeats(3, 8); }, u"Занято мест: 3 из 8"_s, u"Seats taken: 3 of 8"_s, __LINE__},
        {[] { return L::conferenceSeats(0, 1000); }, u"Занято мест: 0 из 1000"_s, u"Seats taken: 0 of 1000"_s,
         __LINE__},
        {[] { return L::cancelled(); }, u"Отменённый"_s, u"Cancelled"_s, __LINE__},
        {[] { return L::missed(); }, u"Пропущенный"_s, u"Missed"_s, __LINE__},
    };
    expectInBoth(cases);
}

TEST_F(TextTableTest, CallSheetTexts) {
    const TextCase cases[] = {
        {[] { return L::callRingingUser(u"Bob"_s); }, u"Звоним Bob…"_s, u"Calling Bob…"_s, __LINE__},
        {[] { return L::callAddedAndRinging(u"Анна"_s); }, u"Анна добавлен в группу, звоним…"_s,
         u"Анна added to the group, calling…"_s, __LINE__},
        {[] { return L::callInviteFailed(L::callErrBusy()); }, u"Не удалось пригласить: занят другим звонком"_s,
         u"Could not invite: is busy on another call"_s, __LINE__},
        {[] { return L::callInviteFailed(L::callErrRetry()); }, u"Не удалось пригласить: попробуйте ещё раз"_s,
         u"Could not invite: please try again"_s, __LINE__},
        // A peer's text is inserted as it is, placeholders and all.
        {[] { return L::callInviteFailed(u"{1} %1"_s); }, u"Не удалось пригласить: {1} %1"_s,
         u"Could not invite: {1} %1"_s, __LINE__},
        {[] { return L::callBluetoothPermissionHint(); },
         u"Для Bluetooth-гарнитуры разрешите доступ к устройствам поблизости в настройках приложения."_s,
         u"To use a Bluetooth headset, allow Nearby devices in the app’s permission settings."_s, __LINE__},
        {[] { return L::callQosMs(13); }, u"13 мс"_s, u"13 ms"_s, __LINE__},
        {[] { return L::callQosMs(12.5); }, u"13 мс"_s, u"13 ms"_s, __LINE__},
        {[] { return L::callQosMs(0.4); }, u"0 мс"_s, u"0 ms"_s, __LINE__},
        {[] { return L::callQosMs(std::nullopt); }, u"—"_s, u"—"_s, __LINE__},
        {[] { return L::callQosMs(std::numeric_limits<double>::quiet_NaN()); }, u"—"_s, u"—"_s, __LINE__},
        {[] { return L::callQosMetrics(u"—"_s, L::callQosMs(std::nullopt), L::callQosMs(std::nullopt)); },
         u"Потери — · джиттер — · RTT —"_s, u"Lost — · jitter — · RTT —"_s, __LINE__},
        {[] { return L::callQosMetrics(u"4"_s, L::callQosMs(21), L::callQosMs(180)); },
         u"Потери 4 · джиттер 21 мс · RTT 180 мс"_s, u"Lost 4 · jitter 21 ms · RTT 180 ms"_s, __LINE__},
        {[] { return L::callQosGaps(2, u"00:07"_s, 0); }, u"Пауз ≥3 с 2 · макс. 00:07 · сбросов 0"_s,
         u"Gaps ≥3 s 2 · longest 00:07 · resets 0"_s, __LINE__},
        {[] { return L::callQosReceive(u"1500"_s, u"—"_s); }, u"Получено здесь 1500 · первый приём —"_s,
         u"Received here 1500 · first receipt —"_s, __LINE__},
        {[] { return L::callQosGapSince(u"01:10"_s); }, u"Счётчик без роста с 01:10"_s,
         u"Counter unchanged since 01:10"_s, __LINE__},
        {[] { return L::callQosRecovered(u"01:30"_s); }, u"Рост возобновился в 01:30"_s,
         u"Counter advanced again at 01:30"_s, __LINE__},
        {[] { return L::callQosRemote(u"00:02"_s); }, u"Приём у собеседника по RTCP 00:02"_s,
         u"Peer receipt reported via RTCP 00:02"_s, __LINE__},
        {[] { return L::callQosRoute(u"connected"_s, true); }, u"ICE connected · сигналинг подключён"_s,
         u"ICE connected · signaling online"_s, __LINE__},
        {[] { return L::callQosRoute(u"—"_s, false); }, u"ICE — · сигналинг отключён"_s,
         u"ICE — · signaling offline"_s, __LINE__},
        {[] { return L::callConnection(u"connected"_s); }, u"Соединение: connected"_s, u"Connection: connected"_s,
         __LINE__},
        {[] { return L::callConnecting(); }, u"Соединение: устанавливается…"_s, u"Connection: establishing…"_s,
         __LINE__},
        {[] { return L::callQualityVoiceScreen(); }, u"Голос и экран"_s, u"Voice + screen"_s, __LINE__},
    };
    expectInBoth(cases);
}
