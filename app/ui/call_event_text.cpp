#include "ui/call_event_text.h"

#include "l10n/l10n.h"

namespace zuno {

QString callEventTextFor(const QString& text, bool outgoing) {
    if (outgoing)
        return text;
    const QString cancelled = pick(u"Отменённый", u"Cancelled");
    if (!text.startsWith(cancelled))
        return text;
    QString out = text;
    out.replace(0, cancelled.size(), pick(u"Пропущенный", u"Missed"));
    return out;
}

bool isVideoCallText(const QString& text) { return text.contains(L::videoCall()) || text.contains(L::videoCall2()); }

} // namespace zuno
