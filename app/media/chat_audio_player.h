#pragma once

#include "media/audio_engine.h"
#include "media/player_share.h"

#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuno {

class ZunoSession;

enum class AudioRepeatMode { off, all, one };
QString audioRepeatModeText(AudioRepeatMode mode); // "AudioRepeatMode.off"

// The display title of a chat track: the attachment's name, else the given
// label, else "🎤 Голосовое сообщение" / "🎤 Voice message".
QString audioTrackTitle(const v1::Attachment& attachment, const QString& voiceMessageLabel = {});

// The one player of chat audio per session: voice messages and audio files,
// one track at a time, for every view that shows or controls audio. Views
// read its state and connect to changed(). It plays each track on a fresh
// AudioEngine, walks the chat's audio playlist through the server, follows
// the app-wide rate and shows MP3 cover art.
class ChatAudioPlayer : public QObject, public PlaybackHolder {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;
    using EngineFactory = std::function<QCoro::Task<std::unique_ptr<AudioEngine>>()>;

    // The session's player, made on first use; it lives as a child of the session.
    static ChatAudioPlayer& forSession(ZunoSession& session);
    // Stops and ends the session's player; completes when its engine is closed.
    static QCoro::Task<> shutdownSession(ZunoSession& session);
    // Where engines come from; empty puts libmpv back. Tests and benchmarks only.
    static void setEngineFactory(EngineFactory factory);

    ~ChatAudioPlayer() override;

    // ---- commands ----
    QCoro::Task<> toggleTrack(v1::Attachment attachment, qint64 chatId, qint64 seq, QString title,
                              std::function<void()> onOpened = {});
    QCoro::Task<> playTrack(v1::Attachment attachment, qint64 chatId, qint64 seq, QString title,
                            std::function<void()> onOpened = {});
    bool matches(qint64 chatId, qint64 seq, const v1::Attachment& attachment) const;
    QCoro::Task<> toggle();
    QCoro::Task<> resume();
    QCoro::Task<> pause();
    QCoro::Task<> seek(Duration target);
    QCoro::Task<> stop();
    QCoro::Task<> next();
    QCoro::Task<> previous();
    void cycleRepeatMode();
    void toggleShuffle();
    QCoro::Task<> normalizeTrack(v1::Attachment attachment);
    void dispose();

    // ---- state ----
    std::optional<qint64> chatId() const { return _chatId; }
    std::optional<qint64> seq() const { return _seq; }
    const std::optional<v1::Attachment>& attachment() const { return _attachment; }
    const std::optional<QString>& title() const { return _title; }
    const std::optional<QString>& error() const { return _error; }
    bool playing() const { return _playing; }
    bool loading() const { return _loading; }
    bool completed() const { return _completed; }
    bool wantsPlay() const { return _wantsPlay; }
    Duration position() const { return _position; }
    Duration duration() const { return _duration; }
    const std::optional<QByteArray>& artwork() const { return _artwork; }
    AudioRepeatMode repeatMode() const { return _repeatMode; }
    bool shuffle() const { return _shuffleSeed.has_value(); }
    double rate() const;
    bool normalized() const;
    bool isNormalized(const v1::Attachment& attachment) const;
    bool isNormalizing(const v1::Attachment& attachment) const;
    std::optional<QString> normalizeError(const v1::Attachment& attachment) const;
    bool isDisposed() const { return _disposed; }

    void yieldPlayback() override;

Q_SIGNALS:
    void changed();

private:
    class Binding;
    struct StartOptions {
        std::function<void()> onOpened;
        std::optional<QString> prepared;
    };

    explicit ChatAudioPlayer(ZunoSession& session);

    bool _current(quint64 generation) const;
    QCoro::Task<> _start(StartOptions options);
    QCoro::Task<> _command(std::function<QCoro::Task<>(AudioEngine&)> command);
    QCoro::Task<> _detach();
    void _listen(Binding& binding, quint64 generation);
    void _failed(const QString& error);
    void _rateChanged();
    QCoro::Task<> _selectTrack(qint64 chatId, qint64 seq, v1::Attachment attachment, QString title,
                               std::function<void()> onOpened);
    QCoro::Task<> _replay();
    QCoro::Task<> _advanceAfterCompletion();
    void _resetShuffleOrigin(std::optional<qint64> seq);
    void _modeChanged();
    QCoro::Task<> _neighbor(bool forward, bool automatic = false);
    QCoro::Task<std::optional<v1::Message>> _adjacent(qint64 chatId, qint64 from, bool forward, bool wrap,
                                                      std::optional<qint64> seed, quint64 generation, quint64 revision);
    QCoro::Task<> _loadArtwork(quint64 generation, v1::Attachment attachment, std::optional<QString> path);
    void _onSessionChanged();
    void _onCompleted(quint64 generation);
    void _notify() { Q_EMIT changed(); }

    ZunoSession& _session;
    std::optional<QString> _scope;
    bool _disposed = false;
    quint64 _generation = 0;
    quint64 _revision = 0;
    QRandomGenerator _random;
    std::optional<qint64> _shuffleSeed;
    std::optional<qint64> _shuffleOrigin;
    AudioRepeatMode _repeatMode = AudioRepeatMode::off;
    std::optional<quint64> _manualNeighborRevision;
    std::optional<quint64> _autoNeighborRevision;
    std::shared_ptr<Binding> _binding;
    std::shared_ptr<Binding> _closingBinding; // the last one closed, until its close is done
    std::function<void()> _onOpened;
    bool _completed = false;
    bool _wantsPlay = false;
    QSet<QString> _normalizedIds;
    QHash<QString, std::shared_ptr<int>> _normalizing; // a fresh token per switch
    QHash<QString, QString> _normalizeErrors;
    std::optional<qint64> _chatId;
    std::optional<qint64> _seq;
    std::optional<v1::Attachment> _attachment;
    std::optional<QString> _title;
    std::optional<QString> _error;
    bool _playing = false;
    bool _loading = false;
    Duration _position{0};
    Duration _duration{0};
    std::optional<QByteArray> _artwork;
};

} // namespace zuno
