#pragma once

// Bob and Anna on the loopback service with a public channel of Bob's, and a
// navigator window to push the community screens on.
#include "screens/account/account_fixture.h"

#include "support/scoped_locale.h"
#include "ui/rich_text_view.h"

#include <QLabel>

namespace communitytest {

namespace v1 = zuno::v1;

class CommunityFixture : public accounttest::AccountFixture {
protected:
    ~CommunityFixture() override { nav.reset(); }

    // A public community with an address, run by `owner`.
    qint64 publicCommunity(v1::ChatType type, qint64 owner, const QString& title, const QString& username,
                           bool byRequest = false) {
        const qint64 id = service.addChat(type, {owner}, title);
        service.editChat(id, [&](v1::Chat& chat) {
            chat.set_is_public(true);
            chat.set_username(username.toStdString());
            chat.set_join_requests_required(byRequest);
        });
        return id;
    }
    // The visible label and message texts of the top page.
    QStringList texts() const {
        QStringList out;
        for (auto* label : nav->top()->findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        for (auto* text : nav->top()->findChildren<zuno::RichTextView*>())
            if (text->isVisible())
                out << text->text();
        return out;
    }
    bool shows(const QString& text) const { return texts().contains(text); }
    int sent(Body::BodyCase kind) const { return int(requests(kind).size()); }
    void advance(qint64 ms) {
        clock->advance(ms);
        testsupport::processQueuedEvents();
    }

    testsupport::ScopedLocale english{QStringLiteral("en")};
};

} // namespace communitytest
