#include "screens/conversation/review_playback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace zuno {

namespace {

class QtReviewPlayback final : public ReviewPlayback {
public:
    QtReviewPlayback() {
        _player.setAudioOutput(&_output);
        connect(&_player, &QMediaPlayer::positionChanged, this, &ReviewPlayback::positionChanged);
        connect(&_player, &QMediaPlayer::durationChanged, this, &ReviewPlayback::durationChanged);
        connect(&_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState)
                Q_EMIT stateChanged(State::playing);
            else if (s == QMediaPlayer::PausedState)
                Q_EMIT stateChanged(State::paused);
            else
                Q_EMIT stateChanged(_player.mediaStatus() == QMediaPlayer::EndOfMedia ? State::completed : State::stopped);
        });
        connect(&_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { Q_EMIT failed(text); });
    }
    void play(const QString& path) override {
        _player.setSource(QUrl::fromLocalFile(path));
        if (_player.error() != QMediaPlayer::NoError)
            throw std::runtime_error(_player.errorString().toStdString());
        _player.play();
    }
    void pause() override { _player.pause(); }
    void resume() override { _player.play(); }
    void seek(qint64 ms) override { _player.setPosition(ms); }

private:
    QMediaPlayer _player;
    QAudioOutput _output;
};

} // namespace

std::unique_ptr<ReviewPlayback> createReviewPlayback() { return std::make_unique<QtReviewPlayback>(); }

} // namespace zuno
