#include "ui/call_event_text.h"

#include "l10n/texts_calls.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"

#include <algorithm>

namespace zuno {

QString callEventTextFor(const QString& text, bool outgoing) {
    if (outgoing)
        return text;
    const QString cancelled = L::cancelled();
    if (!text.startsWith(cancelled))
        return text;
    QString out = text;
    out.replace(0, cancelled.size(), L::missed());
    return out;
}

QString callTimerText(qint64 ms) {
    const qint64 t = std::max<qint64>(0, ms) / 1000;
    const qint64 h = t / 3600;
    const QString mmss = QStringLiteral("%1:%2").arg((t / 60) % 60, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'));
    return h >= 1 ? QString::number(h) + QLatin1Char(':') + mmss : mmss;
}

bool isVideoCallText(const QString& text) { return text.contains(L::videoCall()) || text.contains(L::videoCall2()); }

} // namespace zuno
