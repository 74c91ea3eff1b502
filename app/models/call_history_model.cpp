/*
 * Builds the rows of the call history screen from the history the session has cached. refresh()
 * filters the entries, words each through call_format and replaces both `_entries` and the
 * displayed rows, which must keep the same length and order because entryAt() looks entries up by
 * row number.
 */
#include "models/call_history_model.h"

#include "core/clock.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "l10n/texts_sign_in.h"
#include "models/call_format.h"
#include "session/session.h"

namespace zuno {

CallHistoryModel::CallHistoryModel(ZunoSession& session, bool missedOnly, QObject* parent)
    : PersonRowsModel(parent), _session(session), _missedOnly(missedOnly) {}

QString CallHistoryModel::entryTitle(const ZunoSession& session, const v1::CallHistoryEntry& entry) {
    if (entry.is_group()) {
        const QString title = QString::fromStdString(entry.chat_title());
        return title.isEmpty() ? L::callsGroupCall() : title;
    }
    // The chat's title may be unknown to the session; the general word for a call then stands in.
    return session.chatTitle(entry.chat_id()).value_or(L::callsCall());
}

void CallHistoryModel::refresh(const OrderedIdSet& hidden) {
    // Read once, so the rows of one refresh agree on which day is today.
    const QDateTime now = core::Clock::I().now();
    std::vector<v1::CallHistoryEntry> entries;
    std::vector<PersonRow> rows;
    // Without a cached history both vectors stay empty, and the model is emptied rather than left
    // with old rows.
    if (const auto& cached = _session.cachedCallHistory()) {
        for (const v1::CallHistoryEntry& e : *cached) {
            if (hidden.contains(e.call_id()))
                continue;
            const bool missed = callEntryMissed(e);
            if (_missedOnly && !missed)
                continue;
            PersonRow row;
            row.id = e.call_id();
            row.title = entryTitle(_session, e);
            row.subtitle = callStatusLine(e, now);
            row.subtitleLines = 2;
            row.alert = missed;
            row.avatarName = row.title;
            if (e.is_group())
                row.avatarIcon = QStringLiteral("groups");
            const bool video = e.type() == v1::CALL_TYPE_VIDEO;
            row.trailing = video ? PersonRow::Trailing::videoIcon : PersonRow::Trailing::callIcon;
            row.trailingLabel = video ? L::videoCall() : L::contactsAudioCall();
            // Pushed together with the row, after the filters, so index N means the same call in
            // both vectors.
            entries.push_back(e);
            rows.push_back(std::move(row));
        }
    }
    // Replaced before setRows(), so code that reacts to the new rows already finds the matching
    // entries through entryAt().
    _entries = std::move(entries);
    setRows(std::move(rows));
}

} // namespace zuno
