#pragma once

#include "core/clock.h"
#include "ui/feed_tap.h"
#include "ui/media/media_progress_overlay.h"

#include "zuno/v1/model.pb.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QPainter;

namespace zuno {

class FeedCircles;
class FeedView;
class GifSequence;
class MessageFeedModel;
class ZunoSession;
struct BlockLayout;
struct EntryRowLayout;

// The live parts of the feed's media: transfer progress over photos, videos
// and document tiles, GIFs playing once in their bubble, and the open of a
// tapped document. Paints over the items the view has laid out.
class FeedMedia : public QObject {
    Q_OBJECT
public:
    FeedMedia(ZunoSession& session, MessageFeedModel& model, FeedView& view, QObject* parent = nullptr);
    ~FeedMedia() override;

    void paintOver(QPainter& p, const BlockLayout& layout);
    // A tap the view passed on; only the document opens are this class's.
    void handleTap(const FeedTap& tap);

    // What tests look at.
    bool overlayShown(const QString& transferKey) const;
    // The frame a GIF shows now; -1 while it has none (loading, failed, not seen).
    int gifFrame(const QString& fileId) const;
    bool gifPlaying(const QString& fileId) const;
    bool opening(const QString& fileId) const { return _opening.count(fileId) > 0; }
    FeedCircles& circles() const { return *_circles; }

    static constexpr size_t kKeptGifs = 12;

Q_SIGNALS:
    void failed(const QString& text);

private:
    struct Gif {
        std::vector<QImage> frames;
        std::unique_ptr<GifSequence> sequence;
        bool failed = false;
        quint64 lastPainted = 0;
    };

    void _paintRow(QPainter& p, const EntryRowLayout& row);
    void _paintGif(QPainter& p, const EntryRowLayout& row);
    void _paintProgress(QPainter& p, const QRectF& rect, const QString& key, bool document);
    std::shared_ptr<Gif> _gifFor(const v1::Attachment& attachment);
    QCoro::Task<> _loadGif(v1::Attachment attachment, std::shared_ptr<Gif> gif);
    QCoro::Task<> _openDocument(v1::Attachment attachment);
    void _keepTicking(bool holding, bool spinning);
    void _update();

    ZunoSession& _session;
    MessageFeedModel& _model;
    FeedCircles* _circles = nullptr;
    QPointer<FeedView> _view;
    std::map<QString, TransferOverlayGate> _gates;
    std::map<QString, std::shared_ptr<Gif>> _gifs;
    std::set<QString> _opening;
    core::TimerHandle _recheck;
    core::TimerHandle _spin;
    qint64 _spinStartMs = 0;
    quint64 _paints = 0;
    bool _online = false; // as the upload lines were last painted
};

} // namespace zuno
