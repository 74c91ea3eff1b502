// Pictures of every phase of the call screen, the grid, the slide and the
// banner, in both brightnesses and languages. Only with ZUNO_RENDER_DIR set.
#include "call_screen_fixture.h"

#include "calls/video_frame_slot.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/calls/call_grid_view.h"
#include "screens/calls/call_overlay_host.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/call_slide.h"
#include "screens/calls/call_widgets.h"
#include "screens/chat_audio_host.h"
#include "support/render_png.h"

#include <QPainter>

using namespace calltest;

namespace {

// Something that reads as a picture: a gradient, a figure and a caption.
QImage picture(int w, int h, QColor tint, const QString& caption) {
    QImage img(w, h, QImage::Format_RGBX8888);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, tint.darker(220));
    g.setColorAt(1, tint);
    p.fillRect(img.rect(), g);
    p.setBrush(tint.lighter(150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w / 2.0, h * 0.42), h * 0.16, h * 0.16);
    // The figure is measured by the height alone, so it keeps its shape at any width. At 640 × 360
    // the body starts at 223 and would end at 403, so the lower edge of the picture cuts it off.
    p.drawRoundedRect(QRectF(w / 2.0 - h * 0.28, h * 0.62, h * 0.56, h * 0.5), h * 0.2, h * 0.2);
    p.setPen(Qt::white);
    QFont f;
    // The caption grows with the picture: 25 pixels at a height of 360, 17 at 240, and never under
    // 10, which takes over below a height of 140.
    f.setPixelSize(std::max(10, h / 14));
    p.setFont(f);
    p.drawText(QRect(0, 8, w, h / 8), Qt::AlignCenter, caption);
    return img;
}

class CallScreenRender : public CallScreenFixture {
protected:
    // A skip in SetUp keeps the test body from running, so the single tests need no check of their
    // own.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
            GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    }
    // Renders the target four times, light before dark and English before Russian, under names
    // such as call_ended_dark_ru. prepare runs after the theme and language are set and before
    // settle, so what it rebuilds picks up both. The language returns to English at the end, while
    // the theme stays dark.
    template <typename F> void everyLook(const QString& name, QWidget* target, F prepare) {
        for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                zuno::setLocale(lang);
                prepare();
                settle();
                testsupport::renderPngSizes(target, name + (b == kit::Brightness::dark ? QStringLiteral("_dark_") : QStringLiteral("_light_")) + lang);
            }
        }
        zuno::setLocale(QStringLiteral("en"));
    }
    // Notifies without a change in the call, so that widgets built from its state are made again
    // in the current look.
    void rebuild() { calls->notifyListeners(); }
};

TEST_F(CallScreenRender, OneToOnePhases) {
    qputenv("ZUNO_CALLS_TEST_MEDIA", "1"); // a camera source for the self view
    v1::Envelope ring;
    auto* r = ring.mutable_call_ringing();
    r->mutable_call()->set_id(600);
    r->mutable_call()->set_chat_id(7);
    r->mutable_call()->set_caller_id(20);
    r->set_sdp_offer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
    push(ring);
    openScreen();
    everyLook(QStringLiteral("call_incoming"), &window, [&] { rebuild(); });
    calls->decline();
    settle();
    // Lets the hold of the declined call run out, so that its end view is gone before the next
    // call is placed.
    env.clock->advance(1500);
    settle();

    placeCall();
    everyLook(QStringLiteral("call_outgoing"), &window, [&] { rebuild(); });
    answer();
    // The clock stands still while the four pictures are taken, so each of them shows the same
    // call time, 01:05.
    env.clock->advance(65'000);
    everyLook(QStringLiteral("call_active_audio"), &window, [&] { rebuild(); });

    // Video both ways: the remote picture and the self view.
    backend->preview = std::make_shared<rtc::VideoFrameSlot>();
    backend->preview->put(picture(640, 360, QColor(0x2e, 0x7d, 0x32), QStringLiteral("me")));
    auto slot = backend->peers[0]->arriveVideo(QStringLiteral("1"));
    slot->put(picture(1280, 720, QColor(0x1e, 0x5a, 0x9c), QStringLiteral("Bob")));
    calls->media().setCameraEnabled(true);
    media(true, false);
    everyLook(QStringLiteral("call_active_video"), &window, [&] { rebuild(); });

    // The peer presents: the chip, then the slide.
    slot->put(picture(1600, 900, QColor(0x6a, 0x1b, 0x9a), QStringLiteral("Quarterly plan · slide 3")));
    // The frame above came through the same slot as the camera picture. This event is what tells
    // the screen to treat it as a presentation: camera off, screen on.
    media(false, true);
    everyLook(QStringLiteral("call_remote_screen"), &window, [&] { rebuild(); });
    // 20 is the default sender in media, so this is the participant whose screen was just
    // announced.
    screen->openSlide(20);
    everyLook(QStringLiteral("call_slide"), &window, [&] { rebuild(); });
    if (auto* slide = screen->findChild<CallSlide*>()) {
        slide->zoom(2);
        // The name is written by hand for the look that everyLook leaves behind: dark theme,
        // English language.
        testsupport::renderPngSizes(&window, QStringLiteral("call_slide_zoomed_dark_en"));
    }
    screen->closeSlide();

    calls->hangUp();
    settle();
    everyLook(QStringLiteral("call_ended"), &window, [&] { rebuild(); });
    // The variable belongs to the whole process and would change the media of tests that run after
    // this one.
    qunsetenv("ZUNO_CALLS_TEST_MEDIA");
}

TEST_F(CallScreenRender, PresentingOverAWhiteScreenWithTheSelfViewAndTheQualitySheet) {
    placeCall();
    answer();
    env.clock->advance(65'000);
    openScreen();
    // The peer shows a white page while the user presents a screen too.
    auto slot = backend->peers[0]->arriveVideo(QStringLiteral("1"));
    QImage page(1280, 800, QImage::Format_RGBX8888);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the page is put into the slot, so the drawing is
        // finished when the frame is handed over.
        QPainter p(&page);
        p.setPen(QColor(0x30, 0x30, 0x30));
        QFont f;
        f.setPixelSize(28);
        p.setFont(f);
        p.drawText(QRect(80, 120, 1100, 600), Qt::TextWordWrap, QStringLiteral("Quarterly plan\n\nRevenue · Costs · Hiring"));
    }
    slot->put(page);
    media(false, true);
    backend->preview->put(picture(1280, 800, QColor(0x2e, 0x7d, 0x32), QStringLiteral("my screen")));
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    // Choosing the screen as the source only asks for it; the share starts once the fake picker
    // has said yes.
    backend->answerPicker(true);
    settle();
    everyLook(QStringLiteral("call_presenting_white"), &window, [&] { rebuild(); });
    // Opened after the plain pictures and left open, so the next four show the same scene with the
    // sheet over it.
    showCallQualitySheet(QPointer<QWidget>(screen.data()), *calls);
    settle();
    everyLook(QStringLiteral("call_presenting_quality_sheet"), &window, [&] { rebuild(); });
}

TEST_F(CallScreenRender, GroupRingAndGrid) {
    QList<qint64> ids;
    const char* names[] = {"Anna Petrova", "Boris", "Chen Wei", "Dmitri Ivanov-Sokolovsky", "Eva", "Farid", "Galina", "Hugo"};
    for (int i = 0; i < 8; ++i)
        ids.append(env.addPerson(QStringLiteral("member%1").arg(i).toUtf8().constData(), names[i]));
    // Anna is first in the list, so she is the caller; true makes it a video ring.
    push(groupRinging(ids, true));
    openScreen();
    everyLook(QStringLiteral("call_group_incoming"), &window, [&] { rebuild(); });

    // The grid as the call screen draws it, with every kind of tile.
    auto makeTiles = [&](int n, bool withScreen) {
        QList<CallTileData> tiles;
        for (int i = 0; i < n; ++i) {
            CallTileData t;
            t.id = ids[i];
            t.name = QString::fromUtf8(names[i]);
            // Mutes tiles 2 and 5. The flags below are spread over different tiles so that the
            // states can be told apart: 0 speaks, 3 has stale video, 4 reconnects and 5 is still
            // ringing.
            t.micOn = i % 3 != 2;
            t.isSpeaking = i == 0;
            t.ringing = i == 5;
            t.isReconnecting = i == 4;
            t.videoStale = i == 3;
            // Tiles 0, 2, 3, 4 and 6 get a camera picture. Tile 3 is added to the even ones
            // because stale video needs a picture to show; 1, 5 and 7 show a person without video.
            if (i % 2 == 0 || i == 3) {
                t.renderer = std::make_shared<rtc::VideoFrameSlot>();
                t.renderer->put(picture(320, 240, QColor::fromHsv(i * 45, 160, 170), t.name));
            }
            // Tile 1 has no camera picture, so the shared screen replaces nothing there.
            if (withScreen && i == 1) {
                t.renderer = std::make_shared<rtc::VideoFrameSlot>();
                t.renderer->put(picture(1600, 900, QColor(0x6a, 0x1b, 0x9a), QStringLiteral("Shared screen")));
                t.isScreen = true;
            }
            tiles.append(t);
        }
        return tiles;
    };
    // n indexes ids and names, so it must not exceed 8. The last case has five people, one of them
    // sharing a screen.
    for (const auto& [n, withScreen, name] : {std::tuple{8, false, "call_grid8"}, std::tuple{3, false, "call_grid3"},
                                              std::tuple{5, true, "call_stage"}}) {
        // The grid stands in a window of its own here, outside the call screen, so the call's
        // palette and background have to be set by hand.
        QWidget frame;
        frame.setPalette(callTheme().palette());
        frame.setAutoFillBackground(true);
        QPalette pal = frame.palette();
        pal.setColor(QPalette::Window, callColor(kit::ColorRole::surface));
        frame.setPalette(pal);
        auto* box = new QVBoxLayout(&frame);
        box->setContentsMargins(8, 8, 8, 8);
        auto* grid = new CallGridView(makeTiles(n, withScreen), {.session = env.session.get(), .videoCall = true});
        box->addWidget(grid);
        // Nothing to prepare: the tiles are fixed data and do not come from the call, so a
        // notification would not change them.
        everyLook(QString::fromLatin1(name), &frame, [] {});
    }
}

TEST_F(CallScreenRender, MinimisedBanner) {
    // The host is there before the call is placed, so it pushes the screen and takes it out on
    // collapse; openScreen would add a second one.
    new CallOverlayHost(*env.session, *calls, *navigator, &window);
    installChatAudioHost(*static_cast<QVBoxLayout*>(window.layout()), *env.session, *calls);
    window.show();
    placeCall();
    answer();
    // 3'725 seconds are 1:02:05, which puts the longer form of the banner's time, with hours, into
    // the pictures.
    env.clock->advance(3'725'000);
    calls->minimize();
    settle();
    everyLook(QStringLiteral("call_banner"), &window, [&] { rebuild(); });
}

} // namespace
