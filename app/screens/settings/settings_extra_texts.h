#pragma once

#include "l10n/l10n.h"

#include <QString>

// Labels of the emoji-set and bot pages that the page texts leave out.
namespace zuno::settings_texts {

inline QString botTokenCopy() { return pick(u"Копировать", u"Copy"); }
inline QString emojiPublish() { return pick(u"Опубликовать", u"Publish"); }
inline QString emojiDeleteHint() { return pick(u"правая кнопка мыши — удалить", u"right-click to delete"); }
inline QString emojiImagesFilter() { return pick(u"Изображения", u"Images"); }
inline QString emojiNotImage() {
    return pick(u"Это не изображение. Выберите файл PNG, JPEG, GIF или WebP.",
                u"This is not an image. Choose a PNG, JPEG, GIF or WebP file.");
}

} // namespace zuno::settings_texts
