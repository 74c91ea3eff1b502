#pragma once

// A channel on the loopback service owned by Bob, with Anna and Carl
// subscribed, and the settings page of it for whoever signs in.
#include "screens/account/account_fixture.h"
#include "screens/channel/channel_settings_screen.h"

#include "support/scoped_locale.h"

#include <QLabel>

namespace channeltest {

class ChannelFixture : public accounttest::AccountFixture {
protected:
    ChannelFixture() {
        carl = addPerson("carl", "Carl");
        channel = service.addChat(zuno::v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("Daily News"));
        service.addMember(channel, carl, 0);
    }
    ~ChannelFixture() override { nav.reset(); }

    // Signs in and opens the page; waits until its lists have arrived.
    zuno::ChannelSettingsScreen* open(const char* user, int width = 1280, int height = 720) {
        signIn(user);
        auto* page = show(new zuno::ChannelSettingsScreen(*session, channel), width, height);
        EXPECT_TRUE(testsupport::waitUntil([&] { return page->members() && !page->loading(); }));
        testsupport::processQueuedEvents();
        return page;
    }
    int sent(Body::BodyCase kind) const { return int(requests(kind).size()); }
    // Every visible label's text on the page.
    QStringList texts() const {
        QStringList out;
        for (auto* label : nav->top()->findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    }
    bool shows(const QString& text) const { return texts().contains(text); }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    qint64 carl = 0;
    qint64 channel = 0;
};

} // namespace channeltest
