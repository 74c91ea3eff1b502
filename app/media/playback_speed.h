#pragma once

#include <QObject>

namespace zuno {

// The app-wide playback rate of chat audio: 1, 1.5 or 2, saved under
// "playback.rate". Views connect to changed() and read rate().
class PlaybackSpeed : public QObject {
    Q_OBJECT
public:
    static PlaybackSpeed& I();

    double rate() const { return _rate; }
    // Once per process: the saved rate, when it is one of the allowed ones.
    void load();
    // Ignores a rate outside the cycle; saves a change (a refused write is ignored).
    void set(double rate);
    // The rate after this one in the cycle 1, 1.5, 2, 1; anything else gives 1.
    static double next(double rate);
    // "1", "1.5", "2": the label's number.
    static QString label(double rate);

    // Tests: back to 1 and not loaded, without saving.
    void _reset();

Q_SIGNALS:
    void changed(double rate);

private:
    double _rate = 1.0;
    bool _loaded = false;
};

} // namespace zuno
