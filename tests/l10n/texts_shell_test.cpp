#include "text_table.h"

using namespace zuno;
using namespace Qt::StringLiterals;
using l10ntest::TextCase;
using l10ntest::TextTableTest;

TEST_F(TextTableTest, ChatBackgroundEditorTexts) {
    const TextCase cases[] = {
        {L::bgBlur, u"Размытие фона"_s, u"Blur background"_s, __LINE__},
        {L::bgColor, u"Цвет фона"_s, u"Background color"_s, __LINE__},
        {L::bgGallery, u"Картинка из галереи"_s, u"Picture from gallery"_s, __LINE__},
        {L::bgPickImage, u"Выбрать из галереи"_s, u"Pick from gallery"_s, __LINE__},
        {L::bgNoImage, u"Картинка не выбрана"_s, u"No picture selected"_s, __LINE__},
        {L::bgWebPickedName, u"картинка из галереи"_s, u"picture from the gallery"_s, __LINE__},
    };
    expectInBoth(cases);
}

TEST_F(TextTableTest, IncomingCallToastTexts) {
    const TextCase cases[] = {
        {L::incomingCall, u"Входящий звонок"_s, u"Incoming call"_s, __LINE__},
        {L::incomingVideoCall, u"Входящий видеозвонок"_s, u"Incoming video call"_s, __LINE__},
    };
    expectInBoth(cases);
}
