// Pictures of the call sheets and dialogs in both themes and languages, at
// both window sizes, for looking at; written only with ZUNO_RENDER_DIR set.
#include "call_sheets_fixture.h"

#include "kit/overlay.h"
#include "screens/calls/call_audio_sheet.h"
#include "screens/calls/call_invite_sheet.h"
#include "screens/calls/call_launch.h"
#include "screens/calls/call_menu.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/call_security_sheet.h"
#include "screens/calls/conference_manage.h"

#include "support/render_png.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

namespace callsheetstest {
namespace {

using testsupport::waitUntil;

// Opens the call's sheets and dialogs over an active call and saves pictures of them in light and
// dark, English and Russian, and draws the secure toggle by itself on a dark bar. Both tests skip
// before any setup of their own unless the environment variable is set. `shoot` carries the shared
// cycle of opening, waiting for the named layer, rendering, and closing with Escape until the
// layer is gone, so one sheet never lies over the next. The pictures are not compared with
// anything; only the opening and closing is asserted.
class CallSheetsRender : public CallSheetsFixture {
protected:
    // `layer` must be the name of the overlay that `open` brings up, or the wait runs out. A
    // failed ASSERT here leaves only this helper: the test is marked as failed but goes on to its
    // next sheet.
    void shoot(const QString& name, const QString& layer, const std::function<void()>& open) {
        open();
        ASSERT_TRUE(waitUntil([&] { return overlay(layer) != nullptr; })) << layer.toStdString();
        settle();
        testsupport::renderPngSizes(nav.get(), name);
        // Rendering goes through several window sizes, so the size that openScreen gave the page
        // is put back for the next sheet.
        nav->resize(1280, 720);
        // Escape goes to whichever widget has the focus, as a real key press would; focusWidget()
        // is null when none has it, and the navigator takes the key then.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return overlay(layer) == nullptr; })) << layer.toStdString();
        settle();
    }
    // A measured pair, so the reception section reads as it would in a call.
    void measure() {
        // The service hands its peers out as const, so the cast lets the test write the figures
        // directly. value(0) is null without a peer, hence goActive has to run first. Nothing is
        // notified here, so the figures must be in place before a sheet opens.
        auto* peer = const_cast<CallPeer*>(calls->reads().peers().value(0));
        ASSERT_TRUE(peer);
        peer->qos.received = 4812;
        peer->qos.firstAt = 1200;
        peer->qos.remoteAt = 2400;
        peer->qos.gaps = 1;
        peer->qos.maxGap = 3400;
        peer->qos.lost = 2;
        peer->qos.jitterMs = 8.4;
        peer->qos.rttMs = 36.9;
        peer->qos.route = u"direct"_qs;
        peer->connectionState = u"Connected"_qs;
    }
};

TEST_F(CallSheetsRender, EverySheetAndDialog) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, u"Weekend hike"_qs);
    service.setConferenceAdmission(true);
    openScreen();
    goActive();
    measure();
    // The order matters: the backend gets its outputs, the refresh brings them into the service,
    // and only then is one of them selected by id.
    backend->outputs = {{u"hw:1"_qs, u"USB Headset"_qs}, {u"hw:2"_qs, u"Built-in Audio Analog Stereo"_qs}};
    testsupport::runTask(calls->devices().refreshAudioOutputs());
    testsupport::runTask(calls->devices().selectAudioOutput(u"hw:1"_qs));
    calls->watches().setQuality(CallQuality::voiceScreen, CallQuality::auto_); // receive, send
    v1::ConferencePreview preview;
    preview.mutable_call()->set_id(700);
    preview.mutable_call()->set_chat_id(group);
    preview.set_title("Weekend hike");
    preview.set_occupied(3);
    preview.set_capacity(8);
    // Copied after the shared fields are set, so id, chat, title and capacity carry over.
    // Occupancy goes from 3 to 8, equal to the capacity, and the full flag is set separately.
    v1::ConferencePreview full = preview;
    full.set_occupied(8);
    full.set_full(true);
    std::function<bool()> manageable = [] { return true; };
    for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            zuno::setLocale(lang);
            settle();
            // Gives for example `dark_ru`, so the menu's picture is named `call_menu_dark_ru` and
            // no two combinations share a name.
            const QString look = (b == kit::Brightness::dark ? u"dark_"_qs : u"light_"_qs) + lang;
            shoot(u"call_menu_"_qs + look, u"callMenuSheet"_qs,
                  [&] { showCallMenu(screen, *session, *calls, names()); });
            shoot(u"call_audio_"_qs + look, u"callAudioOutputs"_qs, [&] { showAudioOutputSheet(screen, *calls); });
            shoot(u"call_quality_"_qs + look, u"callQualitySheet"_qs, [&] { showCallQualitySheet(screen, *calls); });
            shoot(u"call_security_"_qs + look, u"callSecuritySheet"_qs,
                  [&] { showCallSecuritySheet(screen, *session, *calls, names()); });
            shoot(u"call_invite_"_qs + look, u"personPicker"_qs, [&] { showCallInviteSheet(screen, *session, *calls); });
            // The link's end is set one hour (3600 s) ahead of the fixture's clock.
            shoot(u"call_link_"_qs + look, u"callLinkDialog"_qs, [&] {
                showConferenceLinkDialog(screen, *calls, u"https://zuno.example/call/Xq2b9LrT0cVf_hike"_qs,
                                         clock->now().addSecs(3600), manageable);
            });
            shoot(u"conference_preview_"_qs + look, u"conferencePreview"_qs,
                  [&] { openConferencePreview(screen, *session, *calls, preview); });
            // Same layer name as the shot before it. This works because `shoot` has waited for the
            // earlier preview to go; otherwise the wait would find that one.
            shoot(u"conference_full_"_qs + look, u"conferencePreview"_qs,
                  [&] { openConferencePreview(screen, *session, *calls, full); });
        }
    }
}

TEST_F(CallSheetsRender, SecureToggleOnTheCallsDarkBar) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    openScreen();
    goActive();
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
        zuno::setLocale(lang);
        for (const bool on : {false, true}) {
            // Set before the toggles are built, so that both are created in the state being drawn.
            calls->media().setSecureScreen(on);
            QWidget bar;
            // A plain widget paints its palette's window colour only with this switched on;
            // without it the dark bar would not be drawn.
            bar.setAutoFillBackground(true);
            QPalette palette = bar.palette();
            palette.setColor(QPalette::Window, QColor(0x1b, 0x1f, 0x26));
            bar.setPalette(palette);
            auto* row = new QHBoxLayout(&bar);
            // The bar owns its layout and both toggles, so each round's widgets go away with the
            // bar at the end of the loop body.
            row->addWidget(new CallSecureToggle(*calls, false, &bar));
            row->addWidget(new CallSecureToggle(*calls, true, &bar));
            row->addStretch(1);
            settle();
            testsupport::renderPng(&bar, u"call_secure_toggle_%1_%2"_qs.arg(on ? u"on"_qs : u"off"_qs, lang), 360, 56);
        }
    }
}

} // namespace
} // namespace callsheetstest
