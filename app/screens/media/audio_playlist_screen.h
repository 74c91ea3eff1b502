#pragma once

#include "kit/app_bar.h"
#include "screens/media/audio_playlist.h"

#include <QPointer>

#include <QCoro/QCoroTask>

class QLabel;
class QVBoxLayout;

namespace kit {
class Button;
class CenteredColumn;
class ProgressRing;
} // namespace kit

namespace zuno {

class ChatAudioPlayer;
class PlaylistHeader;
class PlaylistRow;
class ZunoSession;

// The chat's audio as a playlist under a large player: artwork, title, seek
// bar and the five controls over the chat's voice messages and audio files,
// newest first, loaded in pages as the end of the list comes near. It follows
// the player and the session's messages, and closes itself for good when the
// player leaves the chat, the account or server changes, or someone signs out.
class AudioPlaylistScreen : public kit::Page {
    Q_OBJECT
public:
    static constexpr int kNearEndPx = 420;

    AudioPlaylistScreen(ZunoSession& session, ChatAudioPlayer& player, qint64 chatId, QWidget* parent = nullptr);
    ~AudioPlaylistScreen() override;

    const AudioPlaylistList& list() const { return _list; }
    bool loading() const { return _loading; }
    bool closed() const { return _closed; }
    const std::optional<QString>& error() const { return _error; }
    const PlayerSnapshot& display() const { return _display; }
    int redraws() const { return _redraws; }

    QCoro::Task<> loadPage();
    void select(qint64 seq);

private:
    bool _available(const v1::Message& message) const;
    std::optional<v1::Message> _cached(const v1::Message& message) const;
    QString _rowTitle(const v1::Message& message) const;
    void _nearEnd();
    void _checkAfterLayout();
    void _onMessage(const v1::Message& message);
    void _onSessionChanged();
    void _onPlayerChanged();
    void _close();
    void _redraw();
    void _rebuildRows();
    void _refreshFooter();

    ZunoSession& _session;
    QPointer<ChatAudioPlayer> _player;
    qint64 _chatId;
    std::optional<QString> _scope;
    std::optional<qint64> _accountId;
    std::optional<QString> _chatTitle;
    PlayerSnapshot _display;
    AudioPlaylistList _list;
    bool _loading = false;
    bool _closed = false;
    std::optional<QString> _error;
    int _redraws = 0;

    kit::CenteredColumn* _scroll = nullptr;
    PlaylistHeader* _header = nullptr;
    QVBoxLayout* _rows = nullptr;
    std::vector<PlaylistRow*> _rowViews;
    QWidget* _footer = nullptr;
    QLabel* _footerText = nullptr;
    kit::Button* _retry = nullptr;
    kit::ProgressRing* _spinner = nullptr;
};

} // namespace zuno
