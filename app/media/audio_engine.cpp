/*
 * Adapts one libmpv player to the engine interface: commands go through a check that the player
 * still exists, and the player's signals are relayed directly as the engine's own. The commands
 * contain no wait, so their tasks finish as soon as the player has taken the call.
 */
#include "media/audio_engine.h"

#include "media/mpv_player.h"

#include "core/errors.h"

namespace zuno {

namespace {

// One libmpv player; every change it reports is forwarded once.
class MpvAudioEngine final : public AudioEngine {
public:
    MpvAudioEngine() : _player(std::make_unique<MpvPlayer>(MpvPlayer::Output::audio)) {
        // Pitch stays natural at other rates; an older libmpv without it still plays.
        _player->setOption("audio-pitch-correction", "yes");
        connect(_player.get(), &MpvPlayer::playingChanged, this, &AudioEngine::playing);
        connect(_player.get(), &MpvPlayer::positionChanged, this, &AudioEngine::position);
        connect(_player.get(), &MpvPlayer::durationChanged, this, &AudioEngine::duration);
        connect(_player.get(), &MpvPlayer::errorOccurred, this, &AudioEngine::errors);
        connect(_player.get(), &MpvPlayer::endOfFile, this, &AudioEngine::completed);
    }
    ~MpvAudioEngine() override { dispose(); }

    QCoro::Task<> play(MediaRef ref) override {
        _require().open(ref.path());
        co_return;
    }
    QCoro::Task<> pause() override {
        _require().setPaused(true);
        co_return;
    }
    QCoro::Task<> resume() override {
        _require().setPaused(false);
        co_return;
    }
    QCoro::Task<> seek(std::chrono::microseconds position) override {
        _require().seek(position);
        co_return;
    }
    QCoro::Task<> setRate(double rate) override {
        _require().setSpeed(rate);
        co_return;
    }
    void dispose() override {
        // Calling this twice is harmless, which the destructor relies on after an explicit
        // dispose.
        if (!_player)
            return;
        // Disconnecting comes before the reset so that nothing emitted during the player's
        // teardown reaches the engine's listeners.
        _player->disconnect(this);
        _player.reset();
    }

private:
    MpvPlayer& _require() {
        // After dispose a command throws here, inside its coroutine, so the caller sees the
        // StateError when awaiting the task.
        if (!_player)
            throw StateError(QStringLiteral("audio engine disposed"));
        return *_player;
    }
    std::unique_ptr<MpvPlayer> _player;
};

} // namespace

QCoro::Task<std::unique_ptr<AudioEngine>> createAudioEngine() {
    co_return std::make_unique<MpvAudioEngine>();
}

} // namespace zuno
