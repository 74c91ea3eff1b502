#pragma once

#include "session/chat_entry.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

class TransferOverlayView;
class ZunoSession;

// The photo or video of a channel post, downloaded as the feed downloads it
// (one shared download per file): the inline thumbnail under the download's
// progress while it comes, then the picture, or a video's box with a play
// mark. A tap on what arrived opens it as the feed does (the photo viewer, the
// video player). Expired media, and a download that finds the file expired,
// show what is left of it instead.
class PostMediaView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, ready, failed, expired };

    PostMediaView(ZunoSession& session, const ChatEntry& entry, qint64 chatId, QWidget* parent = nullptr);

    State state() const { return _state; }
    bool video() const { return _video; }
    const QImage& picture() const { return _picture; }
    // The local file once it is here.
    const std::optional<QString>& file() const { return _file; }
    TransferOverlayView* overlay() const { return _overlay; }
    // What a tap does: opens the media once it is here; false before.
    bool open();
    // The rounding of a downloaded photo's corners; `topOnly` for one that tops a card.
    void setPictureCorners(qreal radius, bool topOnly) {
        _pictureRadius = radius;
        _topOnly = topOnly;
        update();
    }
    // The tallest a downloaded photo is drawn (the card's 260 by default).
    void setMaxHeight(int height) {
        _maxHeight = height;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

    static constexpr int kMaxHeight = 260;
    static constexpr int kThumbHeight = 220;
    static constexpr int kVideoHeight = 180;

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QCoro::Task<> _load();
    void _setState(State state);
    void _showExpired();
    void _placeChildren();

    ZunoSession& _session;
    ChatEntry _entry;
    qint64 _chatId;
    bool _video = false;
    State _state = State::loading;
    QImage _thumb;
    QImage _picture;
    std::optional<QString> _file;
    TransferOverlayView* _overlay = nullptr;
    QWidget* _spinner = nullptr;
    qreal _pictureRadius = 0;
    bool _topOnly = false;
    int _maxHeight = kMaxHeight;
};

} // namespace zuno
