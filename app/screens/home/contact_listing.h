#pragma once

#include "models/person_row.h"

#include "zuno/v1/model.pb.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace zuno {

// The rows of the contacts tab for what is known and typed: the contacts
// (with the recently added ones first while not searching, or the matching
// ones by relevance while searching) and the directory's people who are not
// contacts yet. Section headings have no account.
struct ContactListing {
    static constexpr int kRecentFrom = 6; // contacts before "recently added" shows
    static constexpr int kRecentCount = 3;

    std::vector<PersonRow> contactRows;
    std::vector<std::optional<v1::Account>> contactAccounts; // beside contactRows
    std::vector<PersonRow> directoryRows;
    std::vector<v1::Account> directoryAccounts; // beside directoryRows
    int matchingContacts = 0;                   // the contacts listed, without headings

    // `query` is the normalised query; `searching` whether the typed text, trimmed, is not empty.
    static ContactListing build(const QList<v1::Account>& contacts, bool searching, const QString& query,
                                const QList<v1::Account>& directory, const std::set<qint64>& adding);
};

// "@anna · bot · recent": the user name with the marks that apply.
QString contactSubtitle(const v1::Account& account, bool recent);
// A contact's or a directory result's row.
PersonRow contactRow(const v1::Account& account, bool recent, bool remote, bool adding);

} // namespace zuno
