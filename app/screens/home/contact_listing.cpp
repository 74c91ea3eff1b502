/*
 * Turns contacts, search results and running additions into rows for two lists, without touching a
 * widget. build has two shapes: while searching, the matching contacts and the directory's other
 * people, both by relevance; otherwise the contacts in their order, with the latest ones first in
 * a section of their own when there are enough. A contact row and its account are added together,
 * and a heading adds an empty account, so one index fits both vectors.
 */
#include "screens/home/contact_listing.h"

#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "ui/people/person_ranking.h"

#include <algorithm>

namespace zuno {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

PersonRow section(const QString& title, bool accent = false) {
    PersonRow row;
    row.kind = PersonRow::Kind::section;
    row.title = title;
    row.accent = accent;
    return row;
}

// By relevance, then by user name.
void sortByRelevance(std::vector<v1::Account>& accounts, const QString& query) {
    // The lower rank is the better match and comes first. Accounts equal in rank and user name
    // keep the order they came in.
    std::stable_sort(accounts.begin(), accounts.end(), [&](const v1::Account& a, const v1::Account& b) {
        const int ra = personRelevance(a, query), rb = personRelevance(b, query);
        if (ra != rb)
            return ra < rb;
        return text(a.username()) < text(b.username());
    });
}

} // namespace

QString contactSubtitle(const v1::Account& account, bool recent) {
    QStringList parts{QChar(u'@') + text(account.username())};
    if (account.type() == v1::ACCOUNT_TYPE_BOT)
        parts << L::srchBot();
    if (recent)
        parts << L::contactsRecent();
    return parts.join(QStringLiteral(" · "));
}

PersonRow contactRow(const v1::Account& account, bool recent, bool remote, bool adding) {
    const QString name = text(account.display_name());
    PersonRow row;
    row.id = account.id();
    row.title = name.isEmpty() ? L::contactsNoName() : name;
    row.subtitle = contactSubtitle(account, recent);
    // Without a display name the title says so, but the avatar is still drawn from the user name.
    row.avatarName = name.isEmpty() ? text(account.username()) : name;
    if (remote) {
        row.trailing = PersonRow::Trailing::addButton;
        row.trailingEnabled = !adding;
        row.trailingLabel = L::addToContacts();
    } else {
        row.trailing = PersonRow::Trailing::menuButton;
    }
    return row;
}

ContactListing ContactListing::build(const QList<v1::Account>& contacts, bool searching, const QString& query,
                                     const QList<v1::Account>& directory, const std::set<qint64>& adding) {
    ContactListing out;
    auto addContact = [&](const v1::Account& a, bool recent) {
        out.contactRows.push_back(contactRow(a, recent, false, false));
        out.contactAccounts.emplace_back(a);
        ++out.matchingContacts;
    };
    if (searching) {
        std::vector<v1::Account> matching;
        // "@" alone normalises to nothing, which no contact matches.
        if (!query.isEmpty())
            for (const v1::Account& a : contacts)
                if (personRelevance(a, query) < kNoMatch)
                    matching.push_back(a);
        sortByRelevance(matching, query);
        for (const v1::Account& a : matching)
            addContact(a, false);

        // Holds all contacts, not just the matching ones, so that nobody already known is offered
        // for adding. The insert below also drops a person the directory lists twice.
        std::set<qint64> known;
        for (const v1::Account& a : contacts)
            known.insert(a.id());
        std::vector<v1::Account> remote;
        for (const v1::Account& a : directory)
            if (known.insert(a.id()).second)
                remote.push_back(a);
        sortByRelevance(remote, query);
        for (const v1::Account& a : remote) {
            out.directoryRows.push_back(contactRow(a, false, true, adding.contains(a.id())));
            out.directoryAccounts.push_back(a);
        }
        return out;
    }
    const int n = int(contacts.size());
    const bool recent = n >= kRecentFrom;
    if (recent) {
        out.contactRows.push_back(section(L::contactsRecentSection()));
        out.contactAccounts.emplace_back();
        // Walks back from the end of the list. With 7 contacts it adds 6, 5, 4, and the loop below
        // adds 0 to 3, so nobody is listed twice and matchingContacts is 7.
        for (int i = n - 1; i >= n - kRecentCount; --i)
            addContact(contacts[i], true);
        out.contactRows.push_back(section(L::contactsAllSection()));
        out.contactAccounts.emplace_back();
    }
    for (int i = 0; i < (recent ? n - kRecentCount : n); ++i)
        addContact(contacts[i], false);
    return out;
}

} // namespace zuno
