#include "text_table.h"

#include "media/chat_audio_player.h"
#include "models/appearance_controller.h"
#include "screens/conversation/feed_accessible.h"
#include "store/dev_server.h"

#include <chrono>

using namespace zuno;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using l10ntest::TextCase;
using l10ntest::TextTableTest;

// Texts that services, models and the feed's accessibility build themselves,
// read where they are built.
TEST_F(TextTableTest, TextsBuiltOutsideTheScreens) {
    auto refusal = [](QString address) {
        return [address] { return DevServerOverride::refusal(address).value_or(u"(accepted)"_s); };
    };
    const TextCase cases[] = {
        {refusal(u"https://chat.example.com/ws"_s),
         u"Адрес должен начинаться с ws:// или wss://, например wss://chat.example.com/ws."_s,
         u"The address must start with ws:// or wss://, for example wss://chat.example.com/ws."_s, __LINE__},
        {refusal(u"wss:///ws"_s), u"В адресе нет имени сервера."_s, u"The address has no server name."_s, __LINE__},
        {refusal(u"wss://me:secret@chat.example.com/ws"_s), u"Имя и пароль в адресе не нужны: вход спросит их сам."_s,
         u"Leave the name and password out of the address: sign-in asks for them."_s, __LINE__},
        {refusal(u"ws://chat.example.com/ws"_s),
         u"Без шифрования (ws:// или http://) можно подключаться только к серверу на этом компьютере "
         u"(localhost, 127.0.0.0/8, ::1). Для другого сервера укажите wss:// или https://."_s,
         u"Unencrypted addresses (ws:// or http://) are allowed only for a server on this computer "
         u"(localhost, 127.0.0.0/8, ::1). For any other server use wss:// or https://."_s,
         __LINE__},
        {[] { return AppearanceController::accentPresets().front().first; }, u"Синий (по умолчанию)"_s,
         u"Blue (default)"_s, __LINE__},
        {[] { return feedPlaybackName(true, 65s); }, u"воспроизводится, 1:05"_s, u"playing, 1:05"_s, __LINE__},
        {[] { return feedPlaybackName(false, 7s); }, u"на паузе, 0:07"_s, u"paused, 0:07"_s, __LINE__},
        {[] { return audioTrackTitle(v1::Attachment()); }, u"🎤 Голосовое сообщение"_s, u"🎤 Voice message"_s,
         __LINE__},
    };
    expectInBoth(cases);
}
