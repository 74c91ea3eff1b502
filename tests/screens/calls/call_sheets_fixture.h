#pragma once

// A signed-in session on the loopback service beside a call engine on the
// scripted adapter, with a page standing in for the call screen.
#include "calls/fake_call_env.h"
#include "screens/account/account_fixture.h"
#include "screens/routes.h"
#include "ui/settings_kit.h"

#include "support/scoped_locale.h"

#include <QLabel>

namespace callsheetstest {

using namespace zuno;

// Answers invitations as the server would, with `answer`.
struct InvitingHost : calltest::FakeHost {
    v1::CallInvited answer;
    QCoro::Task<v1::CallInvited> callInvite(qint64 callId, QList<qint64>) override {
        sent.push_back({QStringLiteral("invite"), callId});
        co_return answer;
    }
};

class CallSheetsFixture : public accounttest::AccountFixture {
protected:
    CallSheetsFixture() {
        auto h = std::make_unique<InvitingHost>();
        auto b = std::make_unique<calltest::FakeBackend>();
        host = h.get();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
    }
    ~CallSheetsFixture() override {
        nav.reset();
        calls.reset();
    }

    void settle() {
        for (int i = 0; i < 10; ++i)
            testsupport::processQueuedEvents();
    }
    // Signs in and shows the page the sheets open over.
    QWidget* openScreen(const char* user = "bob", int width = 1280, int height = 720) {
        signIn(user);
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("callScreenStandIn"));
        show(page, width, height);
        screen = page;
        return page;
    }
    // A one-to-one call placed here and answered.
    void goActive() {
        calls->startCall(7);
        settle();
        v1::Envelope env;
        env.mutable_call_accepted()->mutable_call()->set_id(500);
        env.mutable_call_accepted()->set_sdp_answer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
        calls->handlePush(env);
        settle();
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
    }
    CallRoutes::NameOf names() const {
        return [](qint64 id) { return id == 20 ? QStringLiteral("Anna Petrova") : QStringLiteral("?"); };
    }
    // The subtitle a sheet row shows, or "enabled" for a usable row.
    QString rowState(const QString& name) const {
        auto* row = find<SettingsItem>(name);
        if (!row)
            return QStringLiteral("missing");
        if (row->isEnabled())
            return QStringLiteral("enabled");
        for (auto* label : row->findChildren<QLabel*>())
            if (label != row->titleLabel())
                return label->text();
        return QStringLiteral("disabled without a reason");
    }
    bool showsText(const QString& text) const {
        for (auto* label : nav->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    InvitingHost* host = nullptr;
    calltest::FakeBackend* backend = nullptr;
    std::unique_ptr<CallService> calls;
    QPointer<QWidget> screen;
};

} // namespace callsheetstest
