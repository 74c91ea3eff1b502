/*
 * Shows an audio or document attachment as a widget of its own, outside the feed. _layOut builds
 * the player, the tile and the error line from top to bottom and fixes the widget's height to
 * them; it runs again when the usable width, the player's lines or the error change. Painting and
 * mouse handling read the rectangles it leaves. Taps on the player go to the shared audio player,
 * while a tap on the tile starts a coroutine that opens the file and reports a failure through
 * _error.
 */
#include "ui/bubbles/chat_voice_or_document.h"

#include "kit/theme.h"
#include "media/chat_audio_player.h"
#include "media/media_transfers.h"
#include "media/playback_speed.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/media/document_open.h"
#include "ui/media/transfer_overlay_view.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

// The width first laid out for, and later hinted, when there is a player.
constexpr int kVoiceHint = 320;
constexpr int kMaxTileWidth = 360; // a long name widens the tile up to this
constexpr qreal kTileGap = 6;   // between an audio file's player and its tile
constexpr qreal kErrorGap = 4;

QFont errorFont(const kit::Theme& theme) {
    QFont f = theme.font(kit::TextStyle::labelSmall);
    f.setPixelSize(11);
    return f;
}

// Goes by the entry's kind alone: an audio file sent as a document answers false and so gets a
// tile as well as its player.
bool isVoiceMessage(const ChatEntry& e) { return e.kind == v1::MESSAGE_KIND_AUDIO; }

} // namespace

ChatVoiceOrDocument::ChatVoiceOrDocument(ZunoSession& session, const ChatEntry& entry, MenuAction onContextMenu,
                                         QWidget* parent)
    : QWidget(parent), _session(session), _entry(entry), _onContextMenu(std::move(onContextMenu)),
      _player(&ChatAudioPlayer::forSession(session)) {
    setObjectName(QStringLiteral("chatVoiceOrDocument"));
    // Without tracking, moves arrive only while a button is held, and the pointing hand would not
    // show on hover.
    setMouseTracking(true);
    // Without an attachment nothing is connected and the view stays empty; the methods that need
    // the attachment check for it again.
    if (!_entry.attachment)
        return;
    const v1::Attachment& a = *_entry.attachment;
    const bool withPlayer = voiceInputsOf(_entry, _entry.chatId).has_value();
    if (!isVoiceMessage(_entry)) {
        // The tile and the overlay are created together: _layOut places the overlay whenever there
        // is a tile, without testing it.
        _tile = documentTileOf(a);
        OverlayStyle style;
        style.onMedia = false;
        style.compact = true;
        style.radius = 8;
        _overlay = new TransferOverlayView(QString::fromStdString(a.file_id()), style, this);
        _overlay->setObjectName(QStringLiteral("chatDocumentTransfer"));
    }
    setSizePolicy(withPlayer ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                  QSizePolicy::Fixed);
    // Only the current track's bubble, or one that just stopped being it, changes.
    connect(_player, &ChatAudioPlayer::changed, this, &ChatVoiceOrDocument::_playerChanged);
    connect(&PlaybackSpeed::I(), &PlaybackSpeed::changed, this, qOverload<>(&QWidget::update));
    if (isVoiceMessage(_entry)) // its download's progress shows under the bubble
        connect(&MediaTransfers::I(), &MediaTransfers::changed, this, qOverload<>(&QWidget::update));
    // Gives the widget its height before the first resize arrives, as the size hints report
    // height().
    _layOut(withPlayer ? kVoiceHint : kMaxTileWidth);
    _wasCurrent = _voice && _voice->view().current;
}

ChatVoiceOrDocument::~ChatVoiceOrDocument() = default;

void ChatVoiceOrDocument::_layOut(int width) {
    // Stored first because fixing the height below can bring a resizeEvent, which compares against
    // this width and must find it current.
    _laidOutWidth = width;
    if (!_entry.attachment)
        return;
    const kit::Theme& theme = kit::theme();
    // The player's layout is rebuilt from the entry each time, so pointers got from voice() do not
    // survive a layout.
    _voice.reset();
    if (std::optional<VoiceBubbleInputs> in = voiceInputsOf(_entry, _entry.chatId))
        _voice = std::make_unique<VoiceBubbleLayout>(std::move(*in), _player, width, theme);
    qreal y = _voice ? _voice->rect().bottom() : 0;
    if (_tile) {
        if (_voice)
            y += kTileGap;
        const qreal w = _voice ? _voice->rect().width() : documentTileWidth(*_tile, theme, width);
        _tileRect = QRectF(0, y, w, DocumentTileLayout::kHeight);
        y = _tileRect.bottom();
        _overlay->setGeometry(_tileRect.toAlignedRect());
    }
    _errorRect = {};
    if (_error) {
        const qreal h = QFontMetricsF(errorFont(theme)).height();
        _errorRect = QRectF(0, y + kErrorGap, std::max<qreal>(width, _tileRect.width()), h);
        y = _errorRect.bottom();
    }
    setFixedHeight(int(std::ceil(y)));
    updateGeometry();
    update();
}

QSize ChatVoiceOrDocument::sizeHint() const {
    if (_voice)
        return {kVoiceHint, height()};
    // Measured against the widest tile and not the current width, so a squeezed view still asks
    // for the room its name needs.
    const int w = _tile ? int(documentTileWidth(*_tile, kit::theme(), kMaxTileWidth)) : 0;
    return {w, height()};
}

QSize ChatVoiceOrDocument::minimumSizeHint() const {
    const int w = _voice ? int(VoiceBubbleLayout::kMinWidth) : int(DocumentTileLayout::kWidth);
    return {w, height()};
}

void ChatVoiceOrDocument::resizeEvent(QResizeEvent*) {
    // Lays out again only when the clamped width changes: a lone tile's view going from 400 to 500
    // stays at 360 and keeps its layout.
    const int w = _voice ? int(std::clamp<qreal>(width(), VoiceBubbleLayout::kMinWidth, VoiceBubbleLayout::kMaxWidth))
                         : std::min(width(), kMaxTileWidth);
    if (w != _laidOutWidth)
        _layOut(w);
}

// Runs on every change of the session's player, whichever track it concerns. Lines that come or go
// alter the height and need a new layout; other changes need a repaint at most.
void ChatVoiceOrDocument::_playerChanged() {
    if (!_voice)
        return;
    const VoiceBubbleView now = _voice->view();
    if (!_voice->laidOutFor().sameLinesAs(now))
        _layOut(_laidOutWidth); // an error, loading or normalising line came or went
    else if (now.current || _wasCurrent)
        update(); // other tracks' bubbles stay as they are while one plays
    // Remembered so that the next change still repaints a bubble that has just stopped being
    // current, which clears its playing state.
    _wasCurrent = now.current;
}

void ChatVoiceOrDocument::paintEvent(QPaintEvent*) {
    const kit::Theme& theme = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_voice)
        _voice->paint(p, theme);
    if (_tile)
        paintDocumentTile(p, _tileRect, *_tile, theme, _background.value_or(theme.color(kit::ColorRole::surface)));
    if (_error && !_errorRect.isNull()) {
        const QFont f = errorFont(theme);
        p.setFont(f);
        p.setPen(theme.color(kit::ColorRole::error));
        p.drawText(_errorRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(*_error, Qt::ElideRight, _errorRect.width()));
    }
}

bool ChatVoiceOrDocument::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && _voice) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = _voice->toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    if (e->type() == QEvent::MouseMove) {
        const QPointF at = static_cast<QMouseEvent*>(e)->position();
        const bool active = (_voice && _voice->tapAt(at)) || (_tile && _tileRect.contains(at));
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    if (e->type() == QEvent::MouseButtonPress) {
        // Presses off the player and the tile stay the parent's (a drag there answers a comment).
        const QPointF at = static_cast<QMouseEvent*>(e)->position();
        if (!(_voice && _voice->tapAt(at)) && !(_tile && _tileRect.contains(at))) {
            e->ignore();
            return false;
        }
        // Taking the press makes Qt send the matching release here, where mouseReleaseEvent runs
        // the tap.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

// Taps act on release, at the point of release, so a press dragged off the player and the tile
// does nothing.
void ChatVoiceOrDocument::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_entry.attachment)
        return;
    const QPointF at = e->position();
    if (_voice && _voice->rect().contains(at)) {
        // The player is held by a QPointer and may be gone by now.
        if (const auto tap = _voice->tapAt(at); tap && _player)
            runVoiceTap(*_player, *tap, *_entry.attachment, isVoiceMessage(_entry), _entry.chatId);
        return;
    }
    if (_tile && _tileRect.contains(at))
        openDocument();
}

void ChatVoiceOrDocument::contextMenuEvent(QContextMenuEvent* e) {
    if (!_onContextMenu) {
        e->ignore();
        return;
    }
    _onContextMenu(e->globalPos());
}

bool ChatVoiceOrDocument::openDocument() {
    if (_opening || !_entry.attachment || !_tile)
        return false; // a second tap while the first still downloads or asks
    _opening = true;
    // The old failure and its line go away before the new attempt starts.
    _error.reset();
    _layOut(_laidOutWidth);
    _open(*_entry.attachment); // not awaited: it shows its own failure
    return true;
}

// Takes the attachment by value, since the coroutine lives on after openDocument returns.
QCoro::Task<> ChatVoiceOrDocument::_open(v1::Attachment attachment) {
    // The widget can be destroyed while the download is awaited. The error is therefore kept in a
    // local, and no member is touched until self has been checked.
    const QPointer<ChatVoiceOrDocument> self(this);
    std::optional<QString> error;
    try {
        auto opening = openReceivedDocument(this, _session, std::move(attachment));
        co_await std::move(opening);
    } catch (...) {
        error = friendlyError(std::current_exception());
    }
    if (!self)
        co_return;
    _opening = false;
    _error = std::move(error);
    _layOut(_laidOutWidth);
}

ChatVoiceOrDocument* chatVoiceOrDocument(const ChatEntry& entry, ZunoSession& session,
                                         ChatVoiceOrDocument::MenuAction onContextMenu) {
    // Created without a parent, so the caller has to give it one or delete it.
    return new ChatVoiceOrDocument(session, entry, std::move(onContextMenu));
}

} // namespace zuno
