#pragma once

#include <QObject>
#include <QString>

class QVariantAnimation;

namespace zuno {

// The pop of a tapped reaction chip: 220 ms in which it grows to 1.25 times
// its size (the first 40 %, easing out) and settles back with a slight
// overshoot. One chip pops at a time; a new tap restarts it from the start.
class ReactionPop : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 220;

    explicit ReactionPop(QObject* parent = nullptr);

    // Pops the chip of this key (reactionChipKey).
    void start(const QString& key);
    bool running() const;
    const QString& key() const { return _key; }
    // The chip's scale now: 1 for every chip but the popping one.
    qreal scaleOf(const QString& key) const;

    // The scale at `t` (0..1) of the pop.
    static qreal scaleAt(qreal t);

Q_SIGNALS:
    void changed();

private:
    QVariantAnimation* _animation;
    QString _key;
    qreal _t = 1;
};

} // namespace zuno
