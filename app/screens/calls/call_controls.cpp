/*
 * Builds the button rows of a call from its state at that moment. buildCallControls picks the row
 * by phase and by whether the call is a group call, and both rows share the same video, menu and
 * end buttons. Icons, colours and labels are read once while building, so a change of state shows
 * only when the row is built anew. Clicks go back to the CallService, which is held by reference
 * and has to outlive the buttons.
 */
#include "screens/calls/call_controls.h"

#include "calls/call_service.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "screens/calls/call_widgets.h"
#include "screens/routes.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace zuno {

namespace {

// Screen sharing wins over the camera: with both on, the result is screen. Either of the two video
// flags is enough for camera.
VideoSource currentSource(const CallService& calls) {
    if (calls.media().screenSharing())
        return VideoSource::screen;
    if (calls.media().cameraOn() || calls.media().videoOn())
        return VideoSource::camera;
    return VideoSource::off;
}

CallCircleButton* moreControl(const CallControlsContext& c, int size) {
    auto* more = new CallCircleButton(QStringLiteral("more_horiz"), L::callMore(), size);
    more->setObjectName(QStringLiteral("callMore"));
    // The handler copies what it needs out of the context, since the context is only borrowed for
    // the build. A screen that has gone by the time of the click leaves the button without effect.
    QPointer<QWidget> screen = c.screen;
    auto nameOf = c.nameOf;
    QObject::connect(more, &QAbstractButton::clicked, more, [screen, nameOf] {
        if (Routes* routes = screen ? Routes::of(screen) : nullptr)
            routes->openCallMenu(screen, nameOf);
    });
    return more;
}

CallRoundButton* endButton(CallService& calls, int size, const QString& tooltip, bool outgoingCancels) {
    auto* end = new CallRoundButton(callEndColor(), QStringLiteral("call_end"), tooltip, size);
    end->setObjectName(QStringLiteral("callEnd"));
    // The phase is read at the click, not at the build: a button made while the call was outgoing
    // hangs up once the call is active. outgoingCancels matters only in the outgoing phase, where
    // it chooses between cancel and decline.
    QObject::connect(end, &QAbstractButton::clicked, end, [&calls, outgoingCancels] {
        if (calls.reads().phase() == CallPhase::outgoing)
            outgoingCancels ? calls.cancel() : calls.decline();
        else
            calls.hangUp();
    });
    return end;
}

// Spaces its items by the width it is given; scrolls when they still do not fit.
class ConferenceRow : public QScrollArea {
public:
    explicit ConferenceRow(QWidget* parent = nullptr) : QScrollArea(parent) {
        setObjectName(QStringLiteral("callConferenceRow"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
        auto* inner = new QWidget;
        _row = new QHBoxLayout(inner);
        _row->setContentsMargins(8, 8, 8, 8);
        // Two stretches, one at each end, keep the items centred while there is room to spare.
        _row->addStretch(1);
        _row->addStretch(1);
        setWidget(inner);
    }
    // Inserts before the closing stretch, so items keep the order of the calls. With only the two
    // stretches the first item goes to index 1, the next to index 2. A null widget is skipped.
    void add(QWidget* w) {
        if (w)
            _row->insertWidget(_row->count() - 1, w);
    }
    bool dense() const { return _dense; }
    // The height is fixed at 72: 48 for a button, 16 for the upper and lower margins, and 8 more.
    QSize sizeHint() const override { return {widget()->sizeHint().width(), 48 + 16 + 8}; }
    // A minimum width of 0 lets the parent make the row narrower than its buttons, and then it
    // scrolls.
    QSize minimumSizeHint() const override { return {0, 48 + 16 + 8}; }

protected:
    // Tightens the gaps from 12 to 6 when the row is under 520 wide or the body font is taller
    // than 23. At 519 the gap is 6; at 520 with an ordinary font it is 12.
    void resizeEvent(QResizeEvent* e) override {
        const bool bigText = QFontMetricsF(callTheme().font(kit::TextStyle::bodyMedium)).height() > 19 + 4;
        _dense = width() < 520 || bigText;
        _row->setSpacing(_dense ? 6 : 12);
        QScrollArea::resizeEvent(e);
    }

private:
    QHBoxLayout* _row;
    bool _dense = false;
};

} // namespace

// An action that comes while media is busy is dropped, not kept for later.
void runGuarded(const CallService& calls, const std::function<void()>& action) {
    if (!calls.media().mediaBusy())
        action();
}

// The compact form is the bare 48-pixel button; the other is a 56-pixel button wrapped with a
// label that names the current source.
QWidget* buildVideoSourceControl(CallService& calls, bool busy, bool compact) {
    const VideoSource source = currentSource(calls);
    const QString icon = source == VideoSource::screen   ? QStringLiteral("screen_share")
                       : source == VideoSource::camera   ? QStringLiteral("videocam")
                                                         : QStringLiteral("videocam_off");
    const QString label = source == VideoSource::screen   ? L::callSourceScreen()
                        : source == VideoSource::camera   ? L::callSourceCamera()
                                                          : L::callSourceVideo();
    auto* button = new CallCircleButton(icon, L::callVideoSourceHint(), compact ? 48 : 56);
    button->setObjectName(QStringLiteral("callVideoSource"));
    button->setOn(source != VideoSource::off);
    button->setBusy(busy);
    button->setEnabled(!busy);
    // The source is captured as it was at the build, and the menu's check mark follows that value.
    QObject::connect(button, &QAbstractButton::clicked, button, [button, &calls, source] {
        // The call may rebuild its controls while the menu is open: the menu
        // belongs to nobody, and the button is not touched after it closes.
        const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
        QMenu menu;
        menu.setObjectName(QStringLiteral("callVideoSourceMenu"));
        // An action group is exclusive by default, so one entry at a time is checked. The group
        // and the actions belong to the menu and go with it.
        auto* group = new QActionGroup(&menu);
        const std::pair<VideoSource, QString> entries[] = {{VideoSource::off, L::callDisableVideo()},
                                                          {VideoSource::camera, L::callSourceCamera()},
                                                          {VideoSource::screen, L::callShareScreen()}};
        for (const auto& [value, text] : entries) {
            QAction* a = menu.addAction(text);
            a->setCheckable(true);
            a->setChecked(value == source);
            a->setData(int(value));
            group->addAction(a);
        }
        QAction* chosen = menu.exec(at);
        // Closing the menu without a choice gives null and leaves the source alone.
        if (!chosen)
            return;
        const auto picked = VideoSource(chosen->data().toInt());
        // The button was enabled when clicked, but a media operation may have begun while the menu
        // was open, so busy is tested again here.
        runGuarded(calls, [&calls, picked] { calls.media().setVideoSource(picked); });
    });
    if (compact)
        return button;
    return new CallLabeledControl(button, label);
}

// Group calls come here through buildCallControls. The full-screen form leaves out the video
// source button and keeps microphone, menu and end.
QWidget* buildConferenceControls(const CallControlsContext& c, bool fullscreen) {
    CallService& calls = c.calls;
    auto* row = new ConferenceRow;
    auto* mic = new CallCircleButton(calls.media().muted() ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                                     calls.media().muted() ? L::callUnmute() : L::mute(), 48);
    mic->setObjectName(QStringLiteral("callMic"));
    // Only the muted state gets its own colours here, so it stands out in a row without labels.
    if (calls.media().muted())
        mic->setColors(callColor(kit::ColorRole::primaryContainer), callColor(kit::ColorRole::onPrimaryContainer));
    QObject::connect(mic, &QAbstractButton::clicked, mic, [&calls] { calls.media().toggleMic(); });
    row->add(mic);
    if (!fullscreen)
        row->add(buildVideoSourceControl(calls, calls.media().mediaBusy(), true));
    row->add(moreControl(c, 48));
    // Passing false makes the end button decline, not cancel, while the call is outgoing.
    row->add(endButton(calls, 48, calls.reads().isGroup() ? L::callLeave() : L::callFinish(), false));
    return row;
}

// Returns null in every phase but outgoing and active, so a caller has to test the result before
// placing it.
QWidget* buildCallControls(const CallControlsContext& c) {
    const CallPhase phase = c.calls.reads().phase();
    if (phase != CallPhase::outgoing && phase != CallPhase::active)
        return nullptr;
    if (c.calls.reads().isGroup())
        return buildConferenceControls(c, false);
    CallService& calls = c.calls;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("callControls"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(16, 12, 16, 20);
    box->setSpacing(20);
    box->addStretch(1);
    auto* mic = new CallCircleButton(calls.media().muted() ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                                     calls.media().muted() ? L::callUnmute() : L::callMic(), 56);
    mic->setObjectName(QStringLiteral("callMic"));
    // The button is lit while the microphone is live, not while it is muted.
    mic->setOn(!calls.media().muted());
    QObject::connect(mic, &QAbstractButton::clicked, mic, [&calls] { calls.media().toggleMic(); });
    // The labelled controls and the bare end button can differ in height; aligning them to the top
    // keeps their upper edges level.
    box->addWidget(new CallLabeledControl(mic, calls.media().muted() ? L::callUnmute() : L::callMic()), 0, Qt::AlignTop);
    box->addWidget(buildVideoSourceControl(calls, calls.media().mediaBusy(), false), 0, Qt::AlignTop);
    box->addWidget(new CallLabeledControl(moreControl(c, 56), L::callMore()), 0, Qt::AlignTop);
    box->addWidget(endButton(calls, 56, L::callFinish(), true), 0, Qt::AlignTop);
    box->addStretch(1);
    return row;
}

} // namespace zuno
