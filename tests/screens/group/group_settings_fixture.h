#pragma once

// A group on the loopback service owned by Bob, with Anna an administrator and
// Carl a plain member, and the settings page of it for whoever signs in.
#include "screens/account/account_fixture.h"
#include "screens/group/group_settings_screen.h"

#include "support/scoped_locale.h"

#include <QLabel>

namespace grouptest {

class GroupFixture : public accounttest::AccountFixture {
protected:
    GroupFixture() {
        carl = addPerson("carl", "Carl");
        group = service.addChat(zuno::v1::CHAT_TYPE_GROUP, {bob}, QStringLiteral("Book Club"));
        service.addMember(group, anna, 2 | 8);
        service.addMember(group, carl, 0);
    }
    ~GroupFixture() override { nav.reset(); }

    // Signs in and opens the page over a root page; waits until its lists have arrived.
    zuno::GroupSettingsScreen* open(const char* user, int width = 1280, int height = 720) {
        signIn(user);
        auto* page = show(new zuno::GroupSettingsScreen(*session, group), width, height);
        EXPECT_TRUE(testsupport::waitUntil([&] { return page->members() && !page->loading(); }));
        testsupport::processQueuedEvents();
        return page;
    }
    int sent(Body::BodyCase kind) const { return int(requests(kind).size()); }
    QStringList texts() const {
        QStringList out;
        for (auto* label : nav->top()->findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    }
    bool shows(const QString& text) const { return texts().contains(text); }
    const zuno::ChatMemberInfo* memberOf(zuno::GroupSettingsScreen* page, qint64 id) const {
        for (const auto& m : *page->members())
            if (m.accountId == id)
                return &m;
        return nullptr;
    }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    qint64 carl = 0;
    qint64 group = 0;
};

} // namespace grouptest
