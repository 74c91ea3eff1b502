#pragma once

#include "zuno/v1/auth.pb.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuno {

// The endpoints the session connects to, best first, and the transport choice:
// round-robin over the list, long polling after the second failed round or for
// ten minutes when WebSocket keeps dying young, WebSocket again after three
// failed long-poll attempts.
class EndpointList {
public:
    static QStringList defaultEndpoints();

    const QStringList& urls() const { return _urls; }
    bool isEmpty() const { return _urls.isEmpty(); }
    std::optional<QString> best() const;
    bool longPoll() const { return _longPoll; }

    // The stored list; an empty one falls back to the first built-in endpoint.
    void restore(const QStringList& urls);
    // Signing in to `serverUrl`: it comes first (with the other built-in hosts
    // after it when it is one of them) and the transport state starts over.
    void setSignIn(const QString& serverUrl);
    void clear();

    // The endpoint of the next attempt.
    QString choose();
    // A connection reached the server (hello answered).
    void reachedServer() { _longPollFailures = 0; }
    // A connection was adopted: the next failure starts a new round.
    void adopted();
    // A pass over long polling failed.
    void longPollFailed();
    // A WebSocket life ended; short lives in a row move to long polling.
    // Returns the life in ms when that happened.
    std::optional<qint64> noteLifeEnded(bool longPoll, qint64 lifeStartMs);

    // The server's own list replaces ours where its endpoints may carry our tokens.
    // Returns whether the list changed.
    bool adoptServerEndpoints(const v1::HelloAck& ack, const QString& loginServer);
    // Moves a working endpoint to the front; returns whether the list changed.
    bool promote(const QString& url);

    // Whether the server may send us to `url`: wss to any host; ws only to the
    // host of a ws sign-in on a loopback host or the developer server.
    static bool acceptable(const QString& url, const QString& loginServer);

private:
    void _resetTransport();

    QStringList _urls;
    qint64 _attempt = 0;
    qint64 _rounds = 0;
    qint64 _longPollFailures = 0;
    bool _longPoll = false;
    std::optional<qint64> _longPollUntil; // monotonic ms
    QList<qint64> _shortLives;            // monotonic ms of each short WebSocket life's end
};

} // namespace zuno
