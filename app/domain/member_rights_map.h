#pragma once

#include <QString>
#include <QtGlobal>

#include <set>
#include <vector>

namespace zuno {

// One right the group rights dialog offers: its bit, title and hint in the current language.
struct MemberRight {
    quint64 bit = 0;
    QString title;
    QString hint;
};

// The seven editable rights in dialog order, with their texts read afresh.
std::vector<MemberRight> memberRightsMap();

// The mask the rights dialog sends: exactly the chosen editable bits, plus the
// old bits from 8 to 2048 that the dialog does not offer (1024 and 2048).
// Owner, administrator, bit 4 and everything from 4096 up are never sent back.
quint64 memberRightsDialogMask(quint64 oldRights, const std::set<quint64>& chosen);

// The dialog's first ticks: the editable bits the member holds, in map order.
std::vector<quint64> memberRightsInitialSelection(quint64 rights);

} // namespace zuno
