#pragma once

// L's texts of texts_accessibility.inc, one area of the catalogue; l10n/l10n.h has them all.
#include "l10n/language.h"

namespace zuno::L {
#define ZUNO_TEXTS "l10n/texts_accessibility.inc"
#include "l10n/declare_texts.inc"
#undef ZUNO_TEXTS
} // namespace zuno::L
