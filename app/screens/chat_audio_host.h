#pragma once

#include "media/chat_audio_player.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QWidget;

namespace kit {
class IconButton;
class LinearProgress;
} // namespace kit

namespace zuno {

class CallService;
class MinimizedCallBanner;
class ZunoSession;

// The audio mini-player: play/pause, the track's title over the chat's
// name (a tap opens the playlist), stop, and a thin progress line. It shows
// the player's present state.
class MiniPlayerBar : public QWidget {
    Q_OBJECT
public:
    explicit MiniPlayerBar(QWidget* parent = nullptr);
    void present(ChatAudioPlayer& player, const QString& subtitle);

Q_SIGNALS:
    void openRequested();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<ChatAudioPlayer> _player;
    kit::IconButton* _toggle = nullptr;
    kit::IconButton* _stop = nullptr;
    QWidget* _open = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    kit::LinearProgress* _indeterminate = nullptr;
    double _progress = 0;
    QString _subtitleText;
};

// Keeps the mini-player above the app's pages while a chat track is
// selected and someone is signed in, on every screen, except while a call
// fills the window; a collapsed call's banner stands above it.
class ChatAudioHost : public QWidget {
    Q_OBJECT
public:
    ChatAudioHost(ZunoSession& session, CallService& calls, QWidget* parent = nullptr);

    MiniPlayerBar* miniPlayer() const { return _bar; }
    MinimizedCallBanner* callBanner() const { return _banner; }
    void refresh();

private:
    void _follow();
    QCoro::Task<> _showPlaylist();

    ZunoSession& _session;
    CallService& _calls;
    QPointer<ChatAudioPlayer> _player;
    MinimizedCallBanner* _banner = nullptr;
    MiniPlayerBar* _bar = nullptr;
    bool _playlistOpen = false; // one playlist page at a time
};

// Puts the host at the top of `layout`, above the navigator of the app's pages.
ChatAudioHost* installChatAudioHost(QBoxLayout& layout, ZunoSession& session, CallService& calls);

} // namespace zuno
