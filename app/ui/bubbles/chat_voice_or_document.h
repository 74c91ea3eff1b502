#pragma once

#include "session/chat_entry.h"
#include "ui/media/document_format.h"
#include "ui/bubbles/voice_bubble_layout.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

class ChatAudioPlayer;
class TransferOverlayView;
class ZunoSession;

// A chat entry's audio or document attachment outside the feed, drawn by the
// feed's own layouts and driven by the same services: a voice message is the
// voice bubble on the session's chat audio player; any other file is the
// document tile (an audio file with its player above it), downloaded and
// opened as the feed opens it, its transfer shown over the tile and a failure
// under it. A secondary click runs `onContextMenu`, or, without one, goes to
// the parent.
class ChatVoiceOrDocument : public QWidget {
    Q_OBJECT
public:
    using MenuAction = std::function<void(QPoint globalPos)>;

    ChatVoiceOrDocument(ZunoSession& session, const ChatEntry& entry, MenuAction onContextMenu = {},
                        QWidget* parent = nullptr);
    ~ChatVoiceOrDocument() override;

    // What tests and owners look at.
    const VoiceBubbleLayout* voice() const { return _voice.get(); }
    bool hasDocumentTile() const { return _tile.has_value(); }
    const std::optional<DocumentTileLayout>& tile() const { return _tile; }
    QRectF tileRect() const { return _tileRect; }
    TransferOverlayView* overlay() const { return _overlay; }
    bool opening() const { return _opening; }
    const std::optional<QString>& error() const { return _error; }
    // What the tile's texts must read against (the bubble's or the card's colour).
    void setBackground(const QColor& color) {
        _background = color;
        update();
    }
    // The tile's tap: downloads and opens the file; false when one is already under way.
    bool openDocument();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void _layOut(int width);
    void _playerChanged();
    QCoro::Task<> _open(v1::Attachment attachment);

    ZunoSession& _session;
    ChatEntry _entry;
    MenuAction _onContextMenu;
    QPointer<ChatAudioPlayer> _player;
    std::unique_ptr<VoiceBubbleLayout> _voice;
    std::optional<DocumentTileLayout> _tile;
    QRectF _tileRect;
    QRectF _errorRect;
    TransferOverlayView* _overlay = nullptr;
    bool _opening = false;
    std::optional<QString> _error;
    int _laidOutWidth = -1;
    bool _wasCurrent = false;
    std::optional<QColor> _background;
};

// The view for a chat entry's audio or document attachment; the entry must carry one.
ChatVoiceOrDocument* chatVoiceOrDocument(const ChatEntry& entry, ZunoSession& session,
                                         ChatVoiceOrDocument::MenuAction onContextMenu = {});

} // namespace zuno
