// What the contacts tab lists for a contact list, a query and directory
// results: the recently added section, the order of matches, and which
// directory results are offered.
#include "screens/home/contact_listing.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::ScopedLocale;

// Ids are given by hand because ContactListing tells accounts apart by id: two accounts with one
// id and different names count as the same person.
v1::Account person(qint64 id, const char* username, const char* name = "",
                   v1::AccountType type = v1::ACCOUNT_TYPE_USER) {
    v1::Account a;
    a.set_id(id);
    a.set_username(username);
    a.set_display_name(name);
    a.set_type(type);
    return a;
}

// Ids and names rise together, so user1 comes first and the highest number stands last in the
// list, which is the place the recently added section reads from.
QList<v1::Account> people(int n) {
    QList<v1::Account> out;
    for (int i = 1; i <= n; ++i)
        out << person(i, QStringLiteral("user%1").arg(i).toUtf8().constData(), "");
    return out;
}

// Headings as "#title", people by user name.
QStringList shape(const std::vector<PersonRow>& rows) {
    QStringList out;
    // The "#" keeps a heading from being mistaken for a person, whose subtitle starts with "@" and
    // also carries marks such as "recent".
    for (const PersonRow& r : rows)
        out << (r.kind == PersonRow::Kind::section ? QChar(u'#') + r.title : r.subtitle);
    return out;
}

TEST(ContactListing, RecentlyAddedShowsFromSixContacts) {
    ScopedLocale en(QStringLiteral("en"));
    // The arguments are the contacts, whether a search is on, the query, the directory results and
    // the ids whose addition is under way.
    const auto five = ContactListing::build(people(5), false, {}, {}, {});
    EXPECT_EQ(shape(five.contactRows), (QStringList{"@user1", "@user2", "@user3", "@user4", "@user5"}));
    const auto six = ContactListing::build(people(6), false, {}, {}, {});
    // The last three of the list come first, newest on top, and are not repeated below: 6, 5, 4
    // under the first heading, then 1, 2, 3 under the second.
    EXPECT_EQ(shape(six.contactRows),
              (QStringList{"#Recently added", "@user6 · recent", "@user5 · recent", "@user4 · recent",
                           "#All contacts", "@user1", "@user2", "@user3"}));
    // Headings are left out of this count: eight rows, six people.
    EXPECT_EQ(six.matchingContacts, 6);
    // Accounts run parallel to rows, with an empty optional at each heading, so a row index finds
    // its account directly. The size is asserted first because the lines below index into the
    // vector.
    ASSERT_EQ(six.contactAccounts.size(), six.contactRows.size());
    EXPECT_FALSE(six.contactAccounts[0].has_value());
    EXPECT_EQ(six.contactAccounts[1]->id(), 6);
}

TEST(ContactListing, SearchingListsMatchesByRelevanceThenUserName) {
    const QList<v1::Account> contacts = {
        person(1, "zanna", "Anna Z"),  // display name starts with the query
        person(2, "bob", "Bob"),       // no match
        person(3, "annabel", ""),      // user name starts with it
        person(4, "anna", "Someone"),  // user name equals it
        person(5, "joanna", ""),       // user name contains it
        person(6, "anka", "Anna"),     // display name equals it
        person(7, "annaa", ""),        // starts with it, after "annabel" by name
    };
    // Both sizes reach the six that would bring up the recently added section. The seventh
    // contact, "annaa", is last in the input yet must land before "annabel", so input order cannot
    // explain the result.
    for (const int n : {6, 7}) {
        const auto listing = ContactListing::build(contacts.mid(0, n), true, QStringLiteral("anna"), {}, {});
        QStringList names;
        for (const auto& a : listing.contactAccounts)
            names << QString::fromStdString(a->username());
        const QStringList want = n == 7 ? QStringList{"anna", "anka", "annaa", "annabel", "zanna", "joanna"}
                                        : QStringList{"anna", "anka", "annabel", "zanna", "joanna"};
        EXPECT_EQ(names, want) << n;
        // No recently added section while searching, even with six or more.
        for (const auto& r : listing.contactRows)
            EXPECT_EQ(r.kind, PersonRow::Kind::person);
    }
}

TEST(ContactListing, AnAtAloneMatchesNoContact) {
    // The search flag and the query are separate: with the flag on, a query without text lists
    // nobody, while with the flag off the same query lists all contacts.
    const auto listing = ContactListing::build(people(3), true, QString(), {}, {});
    EXPECT_TRUE(listing.contactRows.empty());
    EXPECT_EQ(listing.matchingContacts, 0);
}

TEST(ContactListing, DirectoryOffersOnlyWhoIsNotAContactYetOnce) {
    const QList<v1::Account> contacts = {person(1, "anna", "Anna")};
    const QList<v1::Account> directory = {person(1, "anna", "Anna"), person(9, "annika", "Annika"),
                                          person(8, "anna_b", ""), person(9, "annika", "Annika again")};
    // Four results shrink to two: id 1 is already a contact and the second id 9 is a duplicate.
    // The set {8} marks an addition still waiting for its answer.
    const auto listing = ContactListing::build(contacts, true, QStringLiteral("anna"), directory, {8});
    ASSERT_EQ(listing.directoryAccounts.size(), 2u);
    // "annika" does not contain "anna" and is still offered, so the query orders directory results
    // but does not filter them.
    EXPECT_EQ(listing.directoryAccounts[0].id(), 8); // starts with the query: before "annika"
    EXPECT_EQ(listing.directoryAccounts[1].id(), 9);
    EXPECT_EQ(listing.directoryRows[1].title, QStringLiteral("Annika")); // the first occurrence wins
    EXPECT_EQ(listing.directoryRows[0].trailing, PersonRow::Trailing::addButton);
    EXPECT_FALSE(listing.directoryRows[0].trailingEnabled) << "its addition is on its way";
    EXPECT_TRUE(listing.directoryRows[1].trailingEnabled);
    // Not searching: no directory rows at all.
    EXPECT_TRUE(ContactListing::build(contacts, false, {}, directory, {}).directoryRows.empty());
}

TEST(ContactListing, RowTexts) {
    // "(no name)", "bot" and "recent" are translated texts, so the language is fixed before the
    // rows are built.
    ScopedLocale en(QStringLiteral("en"));
    const struct {
        v1::Account account;
        bool recent;
        const char* title;
        const char* subtitle;
        const char* avatar;
    } cases[] = {
        {person(1, "anna", "Anna"), false, "Anna", "@anna", "Anna"},
        {person(2, "carl", ""), false, "(no name)", "@carl", "carl"},
        {person(3, "helper", "Helper", v1::ACCOUNT_TYPE_BOT), false, "Helper", "@helper · bot", "Helper"},
        {person(3, "helper", "Helper", v1::ACCOUNT_TYPE_BOT), true, "Helper", "@helper · bot · recent", "Helper"},
    };
    // Without a display name the title becomes a placeholder, but the avatar takes the user name:
    // "carl" gives "(no name)" and "carl". The marks follow the user name in a fixed order, bot
    // before recent.
    for (const auto& c : cases) {
        const PersonRow row = contactRow(c.account, c.recent, false, false);
        EXPECT_EQ(row.title, QString::fromUtf8(c.title));
        EXPECT_EQ(row.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(row.avatarName, QString::fromUtf8(c.avatar));
        EXPECT_EQ(row.trailing, PersonRow::Trailing::menuButton);
    }
}

} // namespace
