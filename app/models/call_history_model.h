#pragma once

#include "domain/id_list.h"
#include "models/person_rows_model.h"

#include "zuno/v1/calls.pb.h"

#include <QList>

#include <vector>

namespace zuno {

class ZunoSession;

// The session's cached call history without the hidden entries, in the
// server's order; with `missedOnly` only the missed ones. Rows are rebuilt
// by refresh(), which the screen calls on every change of the session.
class CallHistoryModel : public PersonRowsModel {
    Q_OBJECT
public:
    CallHistoryModel(ZunoSession& session, bool missedOnly, QObject* parent = nullptr);

    void refresh(const OrderedIdSet& hidden);
    const v1::CallHistoryEntry& entryAt(int row) const { return _entries[size_t(row)]; }
    // The title of a history row: a group's own title, else the chat's.
    static QString entryTitle(const ZunoSession& session, const v1::CallHistoryEntry& entry);

private:
    ZunoSession& _session;
    bool _missedOnly;
    std::vector<v1::CallHistoryEntry> _entries;
};

} // namespace zuno
