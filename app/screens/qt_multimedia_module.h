#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// The QR scanner's camera and the voice review's player run on Qt Multimedia,
// which the program loads when one is first needed: with the program, its
// library and the dozen more it links cost every start about 9 ms. What the
// module offers is this header's alone (Qt types, no code of the app), so the
// module links nothing of the app.
namespace zuno::qtmedia {

// The system's default camera: frames (at most one per `frameStepMs` by `nowMs`)
// while started; a failure with a code and, when the platform gave one, a message.
class CameraFeed {
public:
    virtual ~CameraFeed() = default;
    virtual void start() = 0;
    virtual void stop() = 0;

    std::function<qint64()> nowMs;
    qint64 frameStepMs = 0;
    std::function<void(const QImage&)> onFrame;
    std::function<void(const QString& code, const QString& message)> onFailed;
};

// One local audio file played to the default output.
class AudioFilePlayer {
public:
    enum class State { stopped, playing, paused, completed };
    virtual ~AudioFilePlayer() = default;
    // Throws std::runtime_error when the file cannot be played.
    virtual void play(const QString& path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void seek(qint64 ms) = 0;

    std::function<void(qint64 ms)> onPosition;
    std::function<void(qint64 ms)> onDuration;
    std::function<void(State)> onState;
    std::function<void(const QString& text)> onFailed;
};

// The module's entry points, by these names.
using MakeCamera = CameraFeed* (*)();
using MakeAudioFilePlayer = AudioFilePlayer* (*)();
inline constexpr const char* kMakeCamera = "zuno_qt_multimedia_camera";
inline constexpr const char* kMakeAudioFilePlayer = "zuno_qt_multimedia_audio_file_player";
inline constexpr const char* kModuleFile = "zuno_qt_multimedia.so";

// Loaded on first use, beside the program or in its installed library folder;
// null (and said in the log once) when it is missing.
std::unique_ptr<CameraFeed> makeCamera();
std::unique_ptr<AudioFilePlayer> makeAudioFilePlayer();
// Where the module is looked for first (tests: the build's copy).
void setModulePath(const QString& path);

} // namespace zuno::qtmedia
