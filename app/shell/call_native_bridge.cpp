/*
 * Passes the call engine's requests on to BackgroundBridge and adds what the desktop can do
 * itself. The bridge calls are started and left to run, since their failures never come back,
 * except setScreenShare(), whose answer the engine awaits.
 */
#include "shell/call_native_bridge.h"

#include "l10n/texts_call_sheets.h"
#include "shell/background_bridge.h"
#include "shell/screen_saver_inhibit.h"

namespace zuno {

namespace {

class BridgeCallNativeSide final : public CallNativeSide {
public:
    std::optional<QString> secureScreenUnavailable() const override {
#if defined(Q_OS_LINUX)
        // Neither X11 nor Wayland lets a client keep its window out of another
        // client's screenshot or recording.
        return L::callSecureUnavailable();
#else
        return std::nullopt;
#endif
    }
    void setSecureScreen(bool on) override {
        BackgroundBridge::setSecureScreen(on); // not awaited: every failure is ignored
    }
    QCoro::Task<bool> setScreenShare(bool on) override { co_return co_await BackgroundBridge::setScreenShare(on); }
    void updateCall(const NativeCallMirror& call) override {
        // The phase arrives as text and is matched exactly; a word other than the three listed,
        // the empty one included, becomes idle.
        NativeCallState state;
        state.callId = call.callId;
        state.chatId = call.chatId;
        state.phase = call.phase == u"outgoing"   ? NativeCallPhase::outgoing
                      : call.phase == u"incoming" ? NativeCallPhase::incoming
                      : call.phase == u"active"   ? NativeCallPhase::active
                                                  : NativeCallPhase::idle;
        state.isVideo = call.isVideo;
        state.cameraOn = call.cameraOn;
        state.peer = call.peer;
        BackgroundBridge::updateCall(std::move(state)); // not awaited: every failure is ignored
    }
    void keepAwake(bool on) override {
        // Two independent effects: the screen saver is held off on the desktop directly, so that
        // part works even when the bridge has no native side to answer the proximity request.
        _screenSaver.setInhibited(on);
        BackgroundBridge::setProximity(on);
    }

private:
    ScreenSaverInhibit _screenSaver;
};

} // namespace

std::unique_ptr<CallNativeSide> makeBridgeCallNativeSide() { return std::make_unique<BridgeCallNativeSide>(); }

} // namespace zuno
