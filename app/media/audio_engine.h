#pragma once

#include "media/media_ref.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace zuno {

class MpvPlayer;

// What the chat audio player sees of sound output: one engine plays one
// file and is thrown away after use. Its signals are the engine's streams.
class AudioEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the file and plays it from the beginning.
    virtual QCoro::Task<> play(MediaRef ref) = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> seek(std::chrono::microseconds position) = 0;
    virtual QCoro::Task<> setRate(double rate) = 0;
    // Releases everything; nothing is reported afterwards.
    virtual void dispose() = 0;

Q_SIGNALS:
    void position(std::chrono::microseconds position);
    void duration(std::chrono::microseconds duration);
    void playing(bool playing);
    void completed();
    void errors(QString text);
};

// A fresh engine over libmpv; fails when libmpv cannot start.
QCoro::Task<std::unique_ptr<AudioEngine>> createAudioEngine();

} // namespace zuno
