/*
 * Keeps the group rights dialog's entries in one list, memberRightsMap, which the other two
 * functions walk. Adding or removing an entry there therefore changes the initial ticks and which
 * old bits survive in the outgoing mask.
 */
#include "domain/member_rights_map.h"

#include "domain/member_rights.h"
#include "l10n/texts_group_admin.h"

namespace zuno {

std::vector<MemberRight> memberRightsMap() {
    return {
        {rights::invite, L::inviteMembers(), L::addPeopleAndCreateLinks()},
        {rights::editProfile, L::editTheGroupProfile(), L::titleAndDescription()},
        {rights::deleteOthers, L::deleteOthersMessages(), L::youCanAlwaysDeleteYourOwn()},
        {rights::pin, L::pinMessages(), L::pinnedMessageInTheChatHeader()},
        {rights::pollsAndTasks, L::createPollsAndTasks(), L::taskListsAndPolls()},
        {rights::locations, L::manageLocation(), L::pointAndLiveSharing()},
        {rights::removeMembers, L::removeMembers(), L::exceptTheOwner()},
    };
}

quint64 memberRightsDialogMask(quint64 oldRights, const std::set<quint64>& chosen) {
    quint64 picked = 0;
    for (quint64 bit : chosen)
        picked |= bit;
    // Offered bits are taken out of the old mask so that unticking one removes it: old 1032 (8 and
    // 1024) with only 16 chosen gives 1040. With nothing chosen, just 1024 and 2048 can remain.
    quint64 editable = 0;
    for (const MemberRight& right : memberRightsMap())
        editable |= right.bit;
    // Chosen bits are sent as given: the dialog only offers editable ones.
    return picked | (oldRights & 0xFF8u & ~editable);
}

std::vector<quint64> memberRightsInitialSelection(quint64 rights) {
    // Only single bits count: a mask of 2, administrator alone, gives an empty selection.
    std::vector<quint64> out;
    for (const MemberRight& right : memberRightsMap())
        if (rights & right.bit)
            out.push_back(right.bit);
    return out;
}

} // namespace zuno
