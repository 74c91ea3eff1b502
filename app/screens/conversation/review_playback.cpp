#include "screens/conversation/review_playback.h"

#include "screens/qt_multimedia_module.h"

#include <stdexcept>

namespace zuno {

namespace {

// Qt Multimedia's player, from the module that carries it.
class QtReviewPlayback final : public ReviewPlayback {
public:
    // The callbacks capture this without a guard; the player is owned by this object and is
    // destroyed with it.
    explicit QtReviewPlayback(std::unique_ptr<qtmedia::AudioFilePlayer> player) : _player(std::move(player)) {
        _player->onPosition = [this](qint64 ms) { Q_EMIT positionChanged(ms); };
        _player->onDuration = [this](qint64 ms) { Q_EMIT durationChanged(ms); };
        _player->onState = [this](qtmedia::AudioFilePlayer::State state) {
            using From = qtmedia::AudioFilePlayer::State;
            // The two State enums are separate types, so the values are translated one by one.
            switch (state) {
            case From::playing: Q_EMIT stateChanged(State::playing); break;
            case From::paused: Q_EMIT stateChanged(State::paused); break;
            case From::completed: Q_EMIT stateChanged(State::completed); break;
            case From::stopped: Q_EMIT stateChanged(State::stopped); break;
            }
        };
        _player->onFailed = [this](const QString& text) { Q_EMIT failed(text); };
    }
    void play(const QString& path) override { _player->play(path); }
    void pause() override { _player->pause(); }
    void resume() override { _player->resume(); }
    void seek(qint64 ms) override { _player->seek(ms); }

private:
    std::unique_ptr<qtmedia::AudioFilePlayer> _player;
};

// Without the module every play fails, as a file that cannot be played does.
class UnavailableReviewPlayback final : public ReviewPlayback {
public:
    void play(const QString&) override { throw std::runtime_error("the audio player is not installed"); }
    void pause() override {}
    void resume() override {}
    void seek(qint64) override {}
};

} // namespace

std::unique_ptr<ReviewPlayback> createReviewPlayback() {
    if (auto player = qtmedia::makeAudioFilePlayer())
        return std::make_unique<QtReviewPlayback>(std::move(player));
    return std::make_unique<UnavailableReviewPlayback>();
}

} // namespace zuno
