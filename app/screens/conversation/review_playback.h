#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace zuno {

// Plays one reviewed voice file. The app's one libmpv engine is not used for
// this: the review player is its own, short-lived thing.
class ReviewPlayback : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, playing, paused, completed };
    using QObject::QObject;

    // Throws when the file cannot be played.
    virtual void play(const QString& path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void seek(qint64 ms) = 0;

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void stateChanged(zuno::ReviewPlayback::State state);
    void failed(const QString& text);
};

// Qt Multimedia's player.
std::unique_ptr<ReviewPlayback> createReviewPlayback();

} // namespace zuno
