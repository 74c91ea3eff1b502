/*
 * Supplies short composer labels, each with a Russian and an English wording between which pick()
 * chooses. They are functions and not constants, so the choice is made anew at each call and a
 * caller has to set its text again after a language change.
 */
#pragma once

#include "l10n/l10n.h"

#include <QString>

// The composer's texts until the conversation catalogue lands.
namespace zuno::ctext {

inline QString message() { return pick(u"Сообщение", u"Message"); }
inline QString editingAMessage() { return pick(u"Редактирование сообщения", u"Editing a message"); }
inline QString replyTo(const QString& preview) {
    return pick(u"Ответ на: %1", u"Reply to: %1").arg(preview);
}
inline QString media() { return pick(u"(медиа)", u"(media)"); }
inline QString send() { return pick(u"Отправить", u"Send"); }
inline QString cancel() { return pick(u"Отмена", u"Cancel"); }
inline QString link() { return pick(u"Ссылка", u"Link"); }
inline QString done() { return pick(u"Готово", u"Done"); }

} // namespace zuno::ctext
