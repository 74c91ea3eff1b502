/*
 * Plays the audio attachments of a session's chats, one track at a time, and moves through them as
 * a playlist. Commands update the player's state and send work to the engine through a Binding,
 * which runs it in order; engine signals come back through _listen and update the same state. A
 * start closes the old binding, obtains the file, creates a new engine and plays from the stored
 * position. `_generation` marks which start the engine callbacks belong to and `_revision` marks
 * the latest user intent, so code resumed after an await compares its own copy before touching
 * anything. A new await in these methods needs the same check after it.
 */
#include "media/chat_audio_player.h"

#include "media/audio_artwork.h"
#include "media/playback_speed.h"

#include "core/completer.h"
#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_session.h"
#include "session/friendly_error.h"
#include "session/session.h"

#include <QPointer>

#include <vector>

namespace zuno {

namespace {

using Duration = ChatAudioPlayer::Duration;

// One factory is shared by the players of all sessions. While it is empty, newEngine() falls back
// to createAudioEngine().
ChatAudioPlayer::EngineFactory& engineFactory() {
    static ChatAudioPlayer::EngineFactory factory;
    return factory;
}

QCoro::Task<std::unique_ptr<AudioEngine>> newEngine() {
    if (auto& factory = engineFactory())
        co_return co_await factory();
    co_return co_await createAudioEngine();
}

QString fileIdOf(const v1::Attachment& attachment) { return QString::fromStdString(attachment.file_id()); }

} // namespace

QString audioRepeatModeText(AudioRepeatMode mode) {
    switch (mode) {
    case AudioRepeatMode::off: return QStringLiteral("AudioRepeatMode.off");
    case AudioRepeatMode::all: return QStringLiteral("AudioRepeatMode.all");
    case AudioRepeatMode::one: return QStringLiteral("AudioRepeatMode.one");
    }
    return {};
}

// Picks the first usable title. A name made of blanks is trimmed to nothing and counts as missing,
// so the given label comes next and the general voice message text last.
QString audioTrackTitle(const v1::Attachment& attachment, const QString& voiceMessageLabel) {
    const QString name = QString::fromStdString(attachment.name()).trimmed();
    if (!name.isEmpty())
        return name;
    if (!voiceMessageLabel.isEmpty())
        return voiceMessageLabel;
    return L::voiceMessage();
}

// One engine with its subscriptions and a serial command queue: a command
// runs when the one before has finished, whatever its outcome, unless the
// binding was closed by then.
class ChatAudioPlayer::Binding {
public:
    explicit Binding(std::unique_ptr<AudioEngine> engine) : _engine(std::move(engine)) {
        // The initial tail counts as finished, so the first command has nothing to wait for.
        _tail->complete(true);
    }

    AudioEngine& engine() { return *_engine; }
    void addSubscription(QMetaObject::Connection c) { _subscriptions.push_back(std::move(c)); }

    // Static with a shared pointer, so the binding lives as long as a queued command. Each call
    // waits for the completer it found as the tail and leaves its own there: A waits for the
    // initial one, B for A's, C for B's.
    static QCoro::Task<> run(std::shared_ptr<Binding> self, std::function<QCoro::Task<>(AudioEngine&)> command) {
        auto previous = self->_tail;
        auto mine = std::make_shared<core::Completer<bool>>();
        // Must happen before the first await. Otherwise two calls could find the same tail and run
        // side by side.
        self->_tail = mine;
        co_await previous->wait();
        std::exception_ptr failure;
        if (!self->_closed) {
            try {
                // `command` is held by value in this coroutine. A lambda that is itself a
                // coroutine reads its captures through the lambda object, which therefore has to
                // exist until the await ends.
                co_await command(*self->_engine);
            } catch (...) {
                // The error is kept until the own completer is done; rethrowing at once would
                // leave the next command waiting forever.
                failure = std::current_exception();
            }
        }
        mine->complete(true); // the next command runs whatever became of this one
        if (failure)
            std::rethrow_exception(failure);
    }

    // Queued commands are skipped; one already running finishes first.
    static QCoro::Task<> close(std::shared_ptr<Binding> self) {
        // A second caller does not close again but waits for the same end. A command must not
        // await close() from within, because close() waits for that very command.
        if (self->_closed) {
            co_await self->_done.wait();
            co_return;
        }
        // Set before waiting for the tail, so queued commands see it when their turn comes and
        // skip the engine, which is gone after reset().
        self->_closed = true;
        // Signals are cut off first, so whatever the engine emits while it shuts down no longer
        // reaches the player.
        for (const auto& c : self->_subscriptions)
            QObject::disconnect(c);
        self->_subscriptions.clear();
        auto tail = self->_tail;
        co_await tail->wait();
        self->_engine->dispose();
        self->_engine.reset();
        self->_done.complete(true);
    }

    QCoro::Task<> closed() {
        // Waits on a copy, so nothing of the binding itself is used after the coroutine resumes.
        auto done = _done;
        co_await done.wait();
    }

private:
    std::unique_ptr<AudioEngine> _engine;
    std::vector<QMetaObject::Connection> _subscriptions;
    std::shared_ptr<core::Completer<bool>> _tail = std::make_shared<core::Completer<bool>>();
    bool _closed = false;
    core::Completer<bool> _done;
};

// ---- the session's player ----------------------------------------------------

ChatAudioPlayer& ChatAudioPlayer::forSession(ZunoSession& session) {
    // A child of the session: it goes with it and never keeps it alive.
    if (auto* player = session.findChild<ChatAudioPlayer*>(QString(), Qt::FindDirectChildrenOnly))
        if (!player->_disposed)
            return *player;
    // The constructor makes the player a child of the session, which is how the next call finds it
    // and why no other owner is needed.
    return *new ChatAudioPlayer(session);
}

QCoro::Task<> ChatAudioPlayer::shutdownSession(ZunoSession& session) {
    auto* player = session.findChild<ChatAudioPlayer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!player || player->_disposed)
        co_return;
    // Taken off the session first, so forSession() no longer finds this player and the session's
    // destruction cannot delete it during the await below.
    player->setParent(nullptr);
    // A QCoro task starts running at the call, so stop() has cleared the state before dispose()
    // sets `_disposed`. In the opposite order stop() would take its short path and leave the track
    // fields filled.
    auto stopped = player->stop();
    player->dispose();
    co_await std::move(stopped);
    player->deleteLater();
}

void ChatAudioPlayer::setEngineFactory(EngineFactory factory) { engineFactory() = std::move(factory); }

ChatAudioPlayer::ChatAudioPlayer(ZunoSession& session)
    : QObject(&session), _session(session), _random(QRandomGenerator::securelySeeded()) {
    // The baseline that _current() and _onSessionChanged() compare with to notice a change of
    // scope.
    _scope = session.mediaOpenScope();
    connect(&session, &ZunoSession::changed, this, &ChatAudioPlayer::_onSessionChanged);
}

ChatAudioPlayer::~ChatAudioPlayer() {
    PlayerShare::deactivate(this);
    if (_binding)
        Binding::close(std::move(_binding)); // not awaited: nobody is left to wait
}

double ChatAudioPlayer::rate() const { return PlaybackSpeed::I().rate(); }

bool ChatAudioPlayer::normalized() const { return _attachment && isNormalized(*_attachment); }

bool ChatAudioPlayer::isNormalized(const v1::Attachment& a) const { return _normalizedIds.contains(fileIdOf(a)); }

bool ChatAudioPlayer::isNormalizing(const v1::Attachment& a) const { return _normalizing.contains(fileIdOf(a)); }

std::optional<QString> ChatAudioPlayer::normalizeError(const v1::Attachment& a) const {
    const auto it = _normalizeErrors.constFind(fileIdOf(a));
    if (it == _normalizeErrors.constEnd())
        return std::nullopt;
    return *it;
}

// Tells a resumed coroutine or an engine callback whether it still speaks for the present
// playback. A start that took generation 4 finds 5 after a pause during loading and gives up. The
// scope is asked from the session directly, so stale work is stopped even before the change signal
// has been handled.
bool ChatAudioPlayer::_current(quint64 generation) const {
    return !_disposed && generation == _generation && _scope == _session.mediaOpenScope();
}

// ---- commands ------------------------------------------------------------------

QCoro::Task<> ChatAudioPlayer::toggleTrack(v1::Attachment attachment, qint64 chatId, qint64 seq, QString title,
                                           std::function<void()> onOpened) {
    if (matches(chatId, seq, attachment))
        co_await toggle();
    else
        co_await playTrack(std::move(attachment), chatId, seq, std::move(title), std::move(onOpened));
}

// Starts the given track, or resumes it if it is already selected but not meant to play. When it
// is already playing or loading, no new start happens, and `onOpened` is used just for a newly
// selected track.
QCoro::Task<> ChatAudioPlayer::playTrack(v1::Attachment attachment, qint64 chatId, qint64 seq, QString title,
                                         std::function<void()> onOpened) {
    if (_disposed)
        co_return;
    // Cancels a next or previous search still under way, so its late result cannot replace the
    // track chosen here.
    ++_revision;
    _resetShuffleOrigin(seq);
    if (!matches(chatId, seq, attachment))
        co_await _selectTrack(chatId, seq, std::move(attachment), std::move(title), std::move(onOpened));
    else if (!_wantsPlay)
        co_await resume();
}

bool ChatAudioPlayer::matches(qint64 chatId, qint64 seq, const v1::Attachment& attachment) const {
    // The file id is compared too, so a message whose attachment has changed counts as a different
    // track.
    return _chatId == chatId && _seq == seq && _attachment && _attachment->file_id() == attachment.file_id();
}

QCoro::Task<> ChatAudioPlayer::toggle() {
    // `_wantsPlay` is already true while a track loads and `_playing` is not, so toggling during
    // loading pauses.
    if (_wantsPlay || _playing)
        co_await pause();
    else
        co_await resume();
}

// Goes on with the existing engine if there is one. Without a binding, as after a failure or a
// pause during loading, or after the track has ended, a full start is made from `_position`, which
// is 0 for a finished track.
QCoro::Task<> ChatAudioPlayer::resume() {
    if (_disposed || !_attachment || _wantsPlay)
        co_return;
    ++_revision;
    if (_completed)
        _position = Duration(0);
    if (!_binding || _completed) {
        StartOptions fresh;
        co_await _start(std::move(fresh));
        co_return;
    }
    _wantsPlay = true;
    // Resuming asks for a new reporter, since pause() dropped the old one.
    _onOpened = _session.mediaOpenReporter(*_attachment);
    PlayerShare::activate(this);
    auto command = [](AudioEngine& engine) { return engine.resume(); };
    co_await _command(command);
}

QCoro::Task<> ChatAudioPlayer::pause() {
    if (_disposed || !_attachment)
        co_return;
    ++_revision;
    _playing = false;
    _wantsPlay = false;
    // A paused track must not report an open any more, even if a late position signal arrives.
    _onOpened = {};
    PlayerShare::deactivate(this);
    if (_loading) {
        // Abandons the start: the next resume loads afresh.
        ++_generation;
        _loading = false;
        // The old engine starts closing at this call and listeners are told right after it,
        // without waiting for the close to finish. `_position` is left alone, so a later resume
        // begins where this start was meant to.
        auto closing = _detach();
        _notify();
        co_await std::move(closing);
        co_return;
    }
    auto command = [](AudioEngine& engine) { return engine.pause(); };
    auto paused = _command(command);
    _notify();
    co_await std::move(paused);
}

QCoro::Task<> ChatAudioPlayer::seek(Duration target) {
    // Ignored while loading, because _start has already taken the offset it will seek to.
    if (_disposed || !_attachment || _loading)
        co_return;
    ++_revision;
    if (target < Duration(0))
        target = Duration(0);
    // A duration of 0 means it is not known, and then there is no upper bound. With 180 s known, a
    // target of 200 s becomes 180 s and -5 s becomes 0.
    if (_duration > Duration(0) && target > _duration)
        target = _duration;
    _position = target;
    // Without this, resume() would treat the track as finished and begin at 0 instead of at the
    // chosen position. If there is no engine now, the stored position becomes the offset of the
    // next start.
    _completed = false;
    _notify();
    auto command = [target](AudioEngine& engine) { return engine.seek(target); };
    co_await _command(command);
}

QCoro::Task<> ChatAudioPlayer::stop() {
    if (_disposed) {
        // A disposed player has no state left to clear, but callers may still need to know when
        // its engine is closed, so that end is awaited.
        if (_closingBinding) {
            auto closing = _closingBinding;
            co_await closing->closed();
        }
        co_return;
    }
    // Makes pending downloads, starts and engine callbacks stale before the fields they would
    // write are cleared.
    ++_generation;
    ++_revision;
    _normalizing.clear(); // their results are dropped
    _shuffleOrigin.reset();
    _chatId.reset();
    _seq.reset();
    _title.reset();
    _error.reset();
    _attachment.reset();
    _artwork.reset();
    _position = _duration = Duration(0);
    _onOpened = {};
    _playing = _loading = _wantsPlay = _completed = false;
    // Fields are cleared and the binding is detached before listeners hear of it, so they see a
    // finished state and not a half-cleared one.
    auto closing = _detach();
    _notify();
    co_await std::move(closing);
}

QCoro::Task<> ChatAudioPlayer::next() { co_await _neighbor(true); }

QCoro::Task<> ChatAudioPlayer::previous() { co_await _neighbor(false); }

void ChatAudioPlayer::cycleRepeatMode() {
    if (_disposed)
        return;
    _repeatMode = _repeatMode == AudioRepeatMode::off   ? AudioRepeatMode::all
                  : _repeatMode == AudioRepeatMode::all ? AudioRepeatMode::one
                                                        : AudioRepeatMode::off;
    _modeChanged();
}

void ChatAudioPlayer::toggleShuffle() {
    if (_disposed)
        return;
    if (_shuffleSeed)
        _shuffleSeed.reset();
    else
        _shuffleSeed = qint64(_random.bounded(2147483646)) + 1;
    // Comes after the seed has changed, because _resetShuffleOrigin looks at it. The present track
    // becomes the start of the new cycle, or the origin is cleared when shuffle goes off.
    _resetShuffleOrigin(_seq);
    _modeChanged();
}

void ChatAudioPlayer::dispose() {
    if (_disposed)
        return;
    // From here on _current() is false, so suspended work ends at its next check.
    _disposed = true;
    disconnect(&_session, nullptr, this, nullptr);
    _detach(); // not awaited: stop() hands out the close to whoever waits
}

void ChatAudioPlayer::yieldPlayback() {
    pause(); // not awaited: the player that took over carries on at once
}

// ---- engine generations -------------------------------------------------------

QCoro::Task<> ChatAudioPlayer::_command(std::function<QCoro::Task<>(AudioEngine&)> command) {
    // Remembers the generation at the time of the call. A failure that arrives after another
    // start, a stop or the player's end is swallowed, since it concerns an engine no longer in
    // use.
    const quint64 generation = _generation;
    auto binding = _binding;
    // With no engine the command is dropped. The fields set by the caller remain and take effect
    // at the next start.
    if (!binding)
        co_return;
    QPointer<ChatAudioPlayer> self(this); // the player may be gone when the command ends
    try {
        co_await Binding::run(binding, std::move(command));
    } catch (...) {
        if (self && _current(generation))
            _failed(failureText(std::current_exception()));
    }
}

// Runs up to its first wait at the call itself, so afterwards `_binding` is empty and the close
// has begun. Callers can therefore change state or notify first and await the returned task later.
QCoro::Task<> ChatAudioPlayer::_detach() {
    PlayerShare::deactivate(this);
    if (_binding) {
        auto binding = std::move(_binding);
        _binding.reset();
        // _start connects this signal again for the next engine; keeping the old connection would
        // deliver each rate change twice.
        disconnect(&PlaybackSpeed::I(), &PlaybackSpeed::changed, this, nullptr);
        // Remembered after `_binding` is empty, so a later stop() or start can still wait for this
        // engine to end.
        _closingBinding = binding;
        Binding::close(binding); // runs on; its end is awaited below
    }
    if (auto closing = _closingBinding)
        co_await closing->closed();
}

// Loads and plays the selected track from `_position`, replacing any engine in use. The generation
// is raised first, and every await is followed by a check that the player exists and the
// generation still holds. Errors go to _failed unless the start has been superseded.
QCoro::Task<> ChatAudioPlayer::_start(StartOptions options) {
    if (!_attachment)
        co_return;
    const quint64 g = ++_generation;
    ++_revision;
    // Copies are taken now, because the fields may belong to another track after the first await.
    const Duration offset = _position;
    const v1::Attachment attachment = *_attachment;
    const bool normal = isNormalized(attachment);
    auto closing = _detach(); // awaited before the new engine is made
    _onOpened = options.onOpened ? options.onOpened : _session.mediaOpenReporter(attachment);
    _completed = _playing = false;
    _error.reset();
    _wantsPlay = _loading = true;
    PlayerShare::activate(this);
    _notify();
    QPointer<ChatAudioPlayer> self(this); // every await may outlive the player
    try {
        QString path;
        // A path prepared by normalizeTrack saves a second request. Otherwise the normalised or
        // the original file is fetched, depending on the variant chosen for this attachment.
        if (options.prepared)
            path = *options.prepared;
        else if (normal)
            path = co_await _session.downloadNormalizedAudio(attachment);
        else
            path = co_await _session.downloadAttachment(attachment);
        if (!self || !_current(g))
            co_return;
        // Skipped when a thumbnail or earlier artwork is present. For a normalised track no path
        // is passed, so _loadArtwork fetches the original file and looks for the picture there.
        if (!_artwork)
            _loadArtwork(g, attachment, normal ? std::nullopt : std::optional<QString>(path)); // not awaited
        // libmpv tells formats by their content, so the cache file plays under its own name.
        co_await std::move(closing);
        if (!self || !_current(g))
            co_return;
        std::unique_ptr<AudioEngine> engine = co_await newEngine();
        if (!self || !_current(g)) {
            // No binding owns this engine yet, so nobody else would dispose of it.
            engine->dispose();
            co_return;
        }
        auto binding = std::make_shared<Binding>(std::move(engine));
        _binding = binding;
        // Signals are connected before the play command is queued, so the first reports of the
        // engine are not missed.
        _listen(*binding, g);
        connect(&PlaybackSpeed::I(), &PlaybackSpeed::changed, this, &ChatAudioPlayer::_rateChanged);
        // One queue entry covers play, rate and seek, so a pause or seek issued meanwhile runs
        // after them. The rate is read when it is applied, which picks up a change made during
        // loading.
        auto first = [self, g, path, offset](AudioEngine& engine) -> QCoro::Task<> {
            co_await engine.play(MediaRef(path));
            if (self && self->_current(g))
                co_await engine.setRate(PlaybackSpeed::I().rate());
            if (offset > Duration(0) && self && self->_current(g))
                co_await engine.seek(offset);
        };
        co_await Binding::run(binding, first);
        if (self && _current(g)) {
            _loading = false;
            _notify();
        }
    } catch (...) {
        if (self && _current(g))
            _failed(failureText(std::current_exception()));
    }
}

// Connects the engine's signals to the player's state. The callbacks carry the generation they
// were made for, and the binding owns the connections, so closing it ends them.
void ChatAudioPlayer::_listen(Binding& binding, quint64 g) {
    AudioEngine* engine = &binding.engine();
    binding.addSubscription(connect(engine, &AudioEngine::playing, this, [this, g](bool value) {
        if (!_current(g))
            return;
        // The engine may still report playing after a pause was requested; the user's wish wins
        // until the engine catches up.
        _playing = value && _wantsPlay;
        _notify();
    }));
    binding.addSubscription(connect(engine, &AudioEngine::position, this, [this, g](Duration p) {
        if (!_current(g))
            return;
        // The position has to move forward while playing. After a start at 30 s, a report of 30 s
        // does not count as an open, while 30.2 s does.
        if (_playing && _wantsPlay && _position < p && _onOpened) {
            // The open is reported once, when sound really advances.
            auto opened = std::move(_onOpened);
            // A moved-from std::function has no specified content, so it is emptied explicitly.
            // That happens before the call, which could lead back into the player.
            _onOpened = {};
            opened();
        }
        _position = p;
        _notify();
    }));
    binding.addSubscription(connect(engine, &AudioEngine::duration, this, [this, g](Duration d) {
        if (!_current(g))
            return;
        // An unknown duration from the engine does not overwrite the one given by the attachment.
        if (d > Duration(0))
            _duration = d;
        _notify();
    }));
    binding.addSubscription(connect(engine, &AudioEngine::errors, this, [this, g](const QString& text) {
        if (_current(g))
            _failed(text);
    }));
    binding.addSubscription(
        connect(engine, &AudioEngine::completed, this, [this, g] { _onCompleted(g); }));
}

void ChatAudioPlayer::_onCompleted(quint64 g) {
    // Ignores an end that arrives after a pause or a second time for the same playback.
    if (!_current(g) || !_wantsPlay || _completed)
        return;
    _completed = true;
    _playing = _wantsPlay = false;
    _position = _duration;
    _onOpened = {};
    // Both values are taken before _notify(), because a listener may issue a command. The
    // comparison below then sees the changed revision and leaves the choice of track to that
    // command.
    const quint64 r = _revision;
    const auto manual = _manualNeighborRevision;
    _notify();
    if (manual == r)
        return; // a user's next/previous of this revision decides what plays
    if (_current(g) && _revision == r)
        _advanceAfterCompletion(); // not awaited: it checks the generation itself
}

void ChatAudioPlayer::_failed(const QString& error) {
    qCDebug(lcMedia).noquote() << QStringLiteral("Audio playback failed: ") + error;
    // Silences the failed engine and the rest of its start. The attachment and position stay, so a
    // later resume tries again from the same place.
    ++_generation;
    // Listeners get a general message, while the engine's own text goes just to the debug log.
    _error = L::doesNotPlay();
    _loading = _playing = _wantsPlay = false;
    _onOpened = {};
    _detach(); // not awaited: the next start waits for it
    _notify();
}

void ChatAudioPlayer::_rateChanged() {
    const double value = PlaybackSpeed::I().rate();
    auto command = [value](AudioEngine& engine) { return engine.setRate(value); };
    _command(command); // not awaited: a failure ends in _failed
    _notify();
}

// Replaces the track's fields in one go, without an await in between, and then starts it. The
// previous track's position and artwork must go here, because _start uses the former as its offset
// and skips loading a picture when the latter is set.
QCoro::Task<> ChatAudioPlayer::_selectTrack(qint64 chatId, qint64 seq, v1::Attachment attachment, QString title,
                                            std::function<void()> onOpened) {
    _chatId = chatId;
    _seq = seq;
    _title = title;
    // A negative length is taken as 0, which stands for unknown until the engine reports one.
    _duration = std::chrono::milliseconds(std::max<qint64>(0, attachment.duration_ms()));
    _position = Duration(0);
    if (!attachment.thumb().empty())
        _artwork = QByteArray::fromStdString(attachment.thumb());
    else
        _artwork.reset();
    // Moved last, since the duration and thumbnail above are still read from the parameter.
    _attachment = std::move(attachment);
    StartOptions options;
    options.onOpened = std::move(onOpened);
    co_await _start(std::move(options));
}

QCoro::Task<> ChatAudioPlayer::_replay() {
    // After a completion the position equals the duration, and _start would otherwise seek to the
    // end.
    _position = Duration(0);
    StartOptions fresh;
    co_await _start(std::move(fresh));
}

QCoro::Task<> ChatAudioPlayer::_advanceAfterCompletion() {
    if (_repeatMode == AudioRepeatMode::one)
        co_await _replay();
    else
        co_await _neighbor(true, true);
}

// The origin is the track at which the shuffled cycle began. _neighbor uses it to see when the
// cycle has gone round, and it stays empty without shuffle.
void ChatAudioPlayer::_resetShuffleOrigin(std::optional<qint64> seq) {
    _shuffleOrigin = _shuffleSeed ? seq : std::nullopt;
}

void ChatAudioPlayer::_modeChanged() {
    // Worked out before the revision changes. If the automatic search of revision 7 is running,
    // the change to 8 cancels it, and without a new search under the new mode playback would
    // simply end here.
    const bool pending = _completed && _autoNeighborRevision == _revision;
    const quint64 r = ++_revision; // cancels any running navigation
    _notify();
    // A listener may have issued a command during _notify(), which then takes precedence.
    if (pending && _revision == r)
        _advanceAfterCompletion(); // not awaited, as after a completion
}

// ---- the playlist -----------------------------------------------------------------

QCoro::Task<std::optional<v1::Message>> ChatAudioPlayer::_adjacent(qint64 chatId, qint64 from, bool forward, bool wrap,
                                                                   std::optional<qint64> seed, quint64 g,
                                                                   quint64 r) {
    const std::optional<qint64> none;
    QPointer<ChatAudioPlayer> self(this);
    QList<v1::Message> page;
    // Asks for one message next to `from`: going forward it is passed as the fourth argument,
    // going back as the third.
    if (forward)
        page = co_await _session.audioPage(chatId, 1, none, from, seed);
    else
        page = co_await _session.audioPage(chatId, 1, from, none, seed);
    // The second request is made just for a search that still counts. If the page stays empty, the
    // caller gets no neighbour.
    if (page.isEmpty() && wrap && self && _current(g) && _revision == r) {
        // Round again: from the top going forward, from the far end going back.
        const std::optional<qint64> firstOnes = qint64(0);
        if (forward)
            page = co_await _session.audioPage(chatId, 1, none, none, seed);
        else
            page = co_await _session.audioPage(chatId, 1, firstOnes, none, seed);
    }
    if (page.isEmpty())
        co_return std::nullopt;
    co_return page.first();
}

// Finds and plays the track before or after the present one. Each call raises the revision, so of
// two quick presses with revisions 5 and 6 the first gives up when its page arrives. `automatic`
// marks the search that follows a completed track.
QCoro::Task<> ChatAudioPlayer::_neighbor(bool forward, bool automatic) {
    if (_disposed || !_chatId || !_seq || *_seq <= 0)
        co_return;
    const quint64 g = _generation;
    const quint64 r = ++_revision;
    (automatic ? _autoNeighborRevision : _manualNeighborRevision) = r;
    QPointer<ChatAudioPlayer> self(this);
    auto stillCurrent = [this, self, g, r] { return self && _current(g) && _revision == r; };
    // The search works on the settings as they were at the call; the members may change, or the
    // player may be gone, while a page loads.
    const qint64 chatId = *_chatId;
    const qint64 currentSeq = *_seq;
    const auto seed = _shuffleSeed;
    const auto origin = _shuffleOrigin;
    const bool repeatAll = _repeatMode == AudioRepeatMode::all;
    try {
        // A shuffled cycle cannot go back past its start.
        const bool blocked = !repeatAll && origin && !forward && currentSeq == *origin;
        // A shuffled cycle may begin anywhere in the shuffled order, so it has to run past the end
        // of the list even without repeat. The origin then marks where it stops.
        const bool wrap = repeatAll || seed.has_value();
        std::optional<v1::Message> candidate;
        if (!blocked)
            candidate = co_await _adjacent(chatId, currentSeq, forward, wrap, seed, g, r);
        bool play = false;
        // An unplayable neighbour ends the search; it is not skipped in favour of the one behind
        // it.
        if (candidate && stillCurrent() && candidate->has_attachment() && !candidate->deleted() &&
            !_session.mediaExpired(candidate->attachment())) {
            const qint64 m = candidate->seq();
            if (repeatAll) {
                play = true;
            } else if (origin) {
                // Take the shuffled order A, B, C, D with origin C. Forward runs C, D, A, B, and
                // the step from B back to C is refused here, because the cycle is complete.
                if (!(forward && m == *origin)) {
                    // The track before the origin is the last of the cycle, B in that example.
                    // Going forward from it or back onto it would cross the cycle's border.
                    const auto last = co_await _adjacent(chatId, *origin, false, true, seed, g, r);
                    play = stillCurrent() && last && last->seq() != (forward ? currentSeq : m);
                }
            } else {
                play = true;
            }
            // The empty callback makes _start ask the session for an open reporter. The selection
            // also raises the generation, so this search no longer counts as current afterwards.
            if (play && m != currentSeq) {
                const QString label = candidate->kind() == v1::MESSAGE_KIND_AUDIO ? L::voiceMessage() : L::audio();
                const QString title = audioTrackTitle(candidate->attachment(), label);
                co_await _selectTrack(chatId, m, candidate->attachment(), title, {});
            } else if (play && repeatAll) {
                co_await _replay(); // a one-track playlist repeats
            }
        }
    } catch (...) {
        // A failed page request shows an error but does not touch the engine, so a track that is
        // playing goes on.
        if (stillCurrent()) {
            _error = friendlyError(std::current_exception());
            _notify();
        }
    }
    if (!self)
        co_return;
    // Cleared just if it still holds this search's revision; a newer search has written its own
    // there.
    if (_autoNeighborRevision == r)
        _autoNeighborRevision.reset();
    if (_manualNeighborRevision == r)
        _manualNeighborRevision.reset();
    // Also covers a manual search during which the track ended: _onCompleted left the decision to
    // it, and it found nothing to play.
    if (stillCurrent() && _completed)
        PlayerShare::deactivate(this); // playback ended without a successor
}

// ---- normalisation and artwork ------------------------------------------------------

QCoro::Task<> ChatAudioPlayer::normalizeTrack(v1::Attachment attachment) {
    const QString f = fileIdOf(attachment);
    // Switches the file between its normalised and its original variant. A second request for the
    // same file is refused while one runs, and so is a request for the present track while it
    // loads.
    const bool isCurrent = _attachment && fileIdOf(*_attachment) == f;
    if (_disposed || _normalizing.contains(f) || (isCurrent && _loading))
        co_return;
    // The pointer's identity stands for this request. stop() and a scope change empty the map, and
    // a later request stores another token, so `same` turns false for the old one in both cases.
    auto token = std::make_shared<int>(0);
    _normalizing.insert(f, token);
    const quint64 g = _generation;
    const bool toNormal = !_normalizedIds.contains(f);
    _normalizeErrors.remove(f);
    _notify();
    QPointer<ChatAudioPlayer> self(this);
    auto same = [this, self, f, token] { return self && !_disposed && _normalizing.value(f) == token; };
    try {
        QString path;
        if (toNormal)
            path = co_await _session.downloadNormalizedAudio(attachment);
        else
            path = co_await _session.downloadAttachment(attachment);
        // The variant changes once its file has arrived, so a failed download leaves the earlier
        // choice in force.
        if (same()) {
            if (toNormal)
                _normalizedIds.insert(f);
            else
                _normalizedIds.remove(f);
            // If another track was started meanwhile, just the choice for this file is remembered
            // and the present playback is left alone.
            if (_attachment && fileIdOf(*_attachment) == f && _current(g)) {
                if (_wantsPlay) {
                    StartOptions prepared;
                    prepared.prepared = path;
                    co_await _start(std::move(prepared)); // continues from the present position
                } else {
                    ++_generation; // the next resume starts the new variant
                    _detach();     // not awaited: that start waits for it
                }
            }
        }
    } catch (...) {
        if (same())
            _normalizeErrors.insert(f, L::normalizeFailed());
    }
    // Checked again because the start above may have taken long enough for a stop or a new scope
    // to drop this request.
    if (same()) {
        _normalizing.remove(f);
        _notify();
    }
}

// Looks for a picture in files that are MP3 by name or type and gives up on others before any
// download. The result is used just while the start that asked for it is current, so it cannot
// appear on another track.
QCoro::Task<> ChatAudioPlayer::_loadArtwork(quint64 g, v1::Attachment attachment, std::optional<QString> path) {
    const QString name = QString::fromStdString(attachment.name());
    const QString mime = QString::fromStdString(attachment.mime());
    if (!name.toLower().endsWith(QStringLiteral(".mp3")) && !mime.toLower().contains(QStringLiteral("mpeg")))
        co_return;
    QPointer<ChatAudioPlayer> self(this);
    try {
        // No path was given because the normalised variant is playing, so the original is fetched
        // here.
        if (!path) {
            const QString downloaded = co_await _session.downloadAttachment(attachment);
            path = downloaded;
            if (!self || !_current(g))
                co_return;
        }
        const auto picture = co_await readMp3Artwork(MediaRef(*path), name, mime);
        if (!self || !_current(g) || !picture || picture->isEmpty())
            co_return;
        _artwork = *picture;
        _notify();
    } catch (...) {
        // No picture is no loss.
    }
}

// ---- the session --------------------------------------------------------------------

void ChatAudioPlayer::_onSessionChanged() {
    if (_disposed)
        return;
    const auto scope = _session.mediaOpenScope();
    if (scope != _scope) {
        // Once the new scope is stored, the scope test in _current() passes again. What keeps old
        // work out from then on is the generation raised by stop(), which happens at once within
        // the call below.
        _scope = scope;
        _shuffleSeed.reset();
        _repeatMode = AudioRepeatMode::off;
        _normalizedIds.clear();
        _normalizing.clear();
        _normalizeErrors.clear();
        stop(); // not awaited: nothing waits on a change notification
        return;
    }
    if (!_attachment || !_chatId || !_seq)
        return;
    // The message may not be in the cache. Then the expiry of the stored attachment alone decides,
    // and playback goes on otherwise.
    const v1::Message* message = _session.cachedMessage(*_chatId, *_seq);
    const bool gone = _session.mediaExpired(*_attachment) || (message && message->deleted()) ||
                      (message && message->has_attachment() && _session.mediaExpired(message->attachment()));
    if (gone)
        stop(); // not awaited, as above
}

} // namespace zuno
