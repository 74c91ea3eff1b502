#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

class FeedView;
class MessageFeedModel;
class ZunoSession;

// What the feed's messages offer beyond reading: the message menu, the
// reaction chips and the reaction picker. Failed reactions come back as
// `failed` with their friendly text, for the page's error line.
class FeedMessageActions : public QObject {
    Q_OBJECT
public:
    FeedMessageActions(ZunoSession& session, qint64 chatId, MessageFeedModel& model, FeedView& view,
                       QObject* parent = nullptr);

    void openMenu(qint64 seq, std::optional<QPoint> globalPos);
    // Not awaited by the caller: a failure arrives as `failed`.
    QCoro::Task<> toggleReaction(qint64 seq, QString emoji);
    QCoro::Task<> pickReaction(qint64 seq);
    // The picture of a custom reaction's emoji: those of the default set, from
    // the app's own pictures (kept once made); null for others for now.
    QImage customEmojiImage(const QString& fileId);

Q_SIGNALS:
    void replyRequested(qint64 seq);
    void editRequested(qint64 seq);
    void failed(const QString& text);

private:
    ZunoSession& _session;
    qint64 _chatId;
    MessageFeedModel& _model;
    QPointer<FeedView> _view;
    QHash<QString, QImage> _emojiImages;
};

} // namespace zuno
