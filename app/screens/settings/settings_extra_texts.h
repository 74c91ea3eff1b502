#pragma once

#include "l10n/texts_channel_admin.h"
#include "l10n/texts_settings_pages.h"
#include "l10n/texts_sign_in.h"

#include <QString>

// Labels of the emoji-set and bot pages, by the names those pages use.
namespace zuno::settings_texts {

inline QString botTokenCopy() { return L::copy(); }
inline QString emojiPublish() { return L::emojiPublish(); }
inline QString emojiDeleteHint() { return L::rightClickToDelete(); }
inline QString emojiImagesFilter() { return L::images(); }
inline QString emojiNotImage() { return L::thisIsNotAnImage(); }

} // namespace zuno::settings_texts
