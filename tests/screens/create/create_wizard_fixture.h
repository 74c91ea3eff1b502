/*
 * Gives the wizard tests a clean pair of drafts and short helpers for the page on top of the
 * navigator. The drafts are process-wide, so they are emptied both before and after each test.
 * Pages and uploads are torn down before the second clearing, so that nothing they still write
 * survives into the next test.
 */
#pragma once

// Bob signed in against the loopback service, with Anna and Carl to add, the
// two drafts empty, and a wizard pushed over an empty root page; the chat the
// wizard opens on success is recorded.
#include "screens/account/account_fixture.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "media/attachment_upload.h"
#include "screens/create/create_wizard_flow.h"
#include "screens/create/create_wizard_kit.h"
#include "store/community_draft.h"

#include "support/scoped_locale.h"
#include "support/encoded_image.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace createtest {

class WizardFixture : public accounttest::AccountFixture {
protected:
    WizardFixture() {
        carl = addPerson("carl", "Carl Jensen");
        zuno::CommunityDraft::channel().clear();
        zuno::CommunityDraft::group().clear();
    }
    ~WizardFixture() override {
        nav.reset();
        media.reset();
        zuno::CommunityDraft::channel().clear();
        zuno::CommunityDraft::group().clear();
    }

    // The callback captures this fixture, so a wizard holding it must be gone before the fixture
    // is; the destructor resets nav first.
    zuno::OpenCreatedChat recordOpened() {
        return [this](qint64 chatId) { opened.push_back(chatId); };
    }
    zuno::WizardFrame* frame() const { return nav->top()->findChild<zuno::WizardFrame*>(); }
    bool primaryEnabled() const { return frame()->primaryButton()->isEnabled(); }
    void primary() { QTest::mouseClick(frame()->primaryButton(), Qt::LeftButton); }
    void back() { QTest::mouseClick(frame()->backButton(), Qt::LeftButton); }
    zuno::CounterField* field(const char* name) const {
        return nav->top()->findChild<zuno::CounterField*>(QString::fromLatin1(name));
    }
    void type(const char* name, const QString& text) {
        // The text is emptied directly, then the new one goes in as key presses, so it passes the
        // limits and signals that typing does.
        zuno::CounterField* f = field(name);
        f->setText(QString());
        f->editor()->setFocus();
        QTest::keyClicks(f->editor(), text);
    }
    int sent(Body::BodyCase kind) const { return int(requests(kind).size()); }
    // A picture the picker gives, and the uploads it needs.
    void pickerGives(int w, int h) {
        if (!session)
            signIn("bob");
        // Uploads need a session, so signing in comes first; later calls just replace the picture.
        if (!media) {
            media = std::make_unique<zuno::MediaAttachments>(*session);
            media->attach();
        }
        const QByteArray bytes = testsupport::solidImage(w, h, Qt::darkMagenta);
        // The bytes are captured by value, because the handler stays installed after this function
        // returns.
        zuno::AccountPlatform::I().pickImage = [bytes](QWidget*) -> QCoro::Task<std::optional<QByteArray>> {
            co_return bytes;
        };
    }

    // Tests compare English texts, so the locale is fixed for the fixture's lifetime.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    qint64 carl = 0;
    std::vector<qint64> opened;
    std::unique_ptr<zuno::MediaAttachments> media;
};

} // namespace createtest
