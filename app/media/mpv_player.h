#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace zuno {

// The app's one binding of libmpv: a player of one file at a time. libmpv
// runs on its own threads; its wakeups are carried into the UI loop as
// queued calls, where its events become this object's signals. Nothing here
// waits for decoding: commands are queued with libmpv and their outcome
// arrives as events.
class MpvPlayer : public QObject {
    Q_OBJECT
public:
    enum class Output {
        audio, // no video decoding at all (a cover picture is not a video)
        video, // frames rendered in software, fetched with renderFrame
    };

    // Fails with StateError when libmpv cannot be started.
    explicit MpvPlayer(Output output, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // Sets what every later player uses for sound and starts libmpv's
    // requirements (the numeric C locale); tests and benchmarks pass "null".
    static void initialise(const QByteArray& audioOutput = {});
    // Loads libmpv on a pooled thread ahead of the first player (it is not
    // linked with the program, which it would slow at every start); done once
    // it is loaded.
    static QCoro::Task<> preloadLibrary();

    // Opens the file and plays it from the start (or paused, when asked).
    void open(const QString& localPath, bool paused = false);
    void setPaused(bool paused);
    void seek(std::chrono::microseconds position);
    void setSpeed(double speed);
    // 0 to 100.
    void setVolume(int volume);
    int volume() const { return _volume; }
    // A libmpv property by name; false when libmpv refused it.
    bool setOption(const char* name, const char* value);

    std::chrono::microseconds position() const { return _position; }
    std::chrono::microseconds duration() const { return _duration; }
    bool playing() const { return _loaded && !_paused && !_ended; }
    bool paused() const { return _paused; }
    bool buffering() const { return _buffering; }
    bool loaded() const { return _loaded; }

    // Video only: the newest frame scaled into `size`, rendered on a worker
    // thread; an empty image when there is no frame yet.
    QFuture<QImage> renderFrame(QSize size);

Q_SIGNALS:
    void positionChanged(std::chrono::microseconds position);
    void durationChanged(std::chrono::microseconds duration);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void fileLoaded();
    // The end of the file was reached (not sent for a looping file).
    void endOfFile();
    void errorOccurred(QString text);
    // Video only: a new frame can be rendered.
    void frameReady();

private:
    void _drain();
    void _handle(const mpv_event& event);
    void _setPlaying(bool was);
    void _renderUpdate();

    mpv_handle* _mpv = nullptr;
    mpv_render_context* _render = nullptr;
    Output _output;
    int _volume = 100;
    std::chrono::microseconds _position{0};
    std::chrono::microseconds _duration{0};
    bool _paused = false;
    bool _loaded = false;
    bool _ended = false;
    bool _buffering = false;
    std::atomic<bool> _drainQueued{false};
    std::atomic<bool> _frameQueued{false};
    QFuture<QImage> _inFlight;
    // Whether libmpv has decoded a frame of the open file; read by the render job.
    std::shared_ptr<std::atomic<bool>> _hasFrame = std::make_shared<std::atomic<bool>>(false);
};

} // namespace zuno
