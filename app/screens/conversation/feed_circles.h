#pragma once

#include "ui/feed_tap.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QPainter;

namespace zuno {

class FeedView;
class MessageFeedModel;
class ZunoSession;
struct BlockLayout;

// Round videos playing in place in the feed: a tap on a circle downloads it
// and plays it looped, muted of no one (it takes the one audible slot, so a
// voice message pauses it and the other way round); a second tap pauses. The
// full-screen button opens it in the player page. Paints the playing picture
// and its progress ring over the circles the view has laid out.
class FeedCircles : public QObject {
    Q_OBJECT
public:
    FeedCircles(ZunoSession& session, MessageFeedModel& model, FeedView& view, QObject* parent = nullptr);
    ~FeedCircles() override;

    void paintOver(QPainter& p, const BlockLayout& layout);
    // True for the circles' own taps.
    bool handleTap(const FeedTap& tap);

    // What tests look at.
    bool hasPlayer(qint64 seq) const;
    bool playing(qint64 seq) const;
    // Where a circle's player is; none before its first play.
    std::optional<std::chrono::microseconds> position(qint64 seq) const;
    bool loading(qint64 seq) const;
    bool hasPicture(qint64 seq) const;

Q_SIGNALS:
    void failed(const QString& text);

private:
    class Circle;
    void _toggle(qint64 seq);
    QCoro::Task<> _start(qint64 seq);
    QCoro::Task<> _fullscreen(qint64 seq);
    void _update();

    ZunoSession& _session;
    MessageFeedModel& _model;
    QPointer<FeedView> _view;
    std::map<qint64, std::unique_ptr<Circle>> _circles;
};

} // namespace zuno
