/*
 * Runs the strip above the app's pages, which holds the banner of a collapsed call and an audio
 * mini-player. Changes of the session, the calls, the theme, the locale and the player all lead to
 * ChatAudioHost::refresh(), which attaches to the session's player, decides what is visible and
 * hands the state to the bar through present(). The bar's buttons act on the player directly, and
 * its changed signal brings the result back; a tap on the texts goes to the host, which opens the
 * playlist.
 */
#include "screens/chat_audio_host.h"

#include "calls/call_service.h"
#include "screens/calls/minimized_call_banner.h"
#include "screens/routes.h"
#include "kit/buttons.h"
#include "kit/linear_progress.h"
#include "kit/theme.h"
#include "kit/tonal_palette.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_session.h"
#include "media/chat_audio_player.h"
#include "session/session.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

MiniPlayerBar::MiniPlayerBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("miniPlayer"));
    // Qt does not clear the background for such a widget, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 4);
    row->setSpacing(4);
    _toggle = new kit::IconButton(QStringLiteral("play_arrow"), L::playAudio(), this);
    _toggle->setObjectName(QStringLiteral("miniPlayerToggle"));
    _toggle->setColorRole(int(ColorRole::primary));
    row->addWidget(_toggle);

    _open = new QWidget(this);
    _open->setObjectName(QStringLiteral("miniPlayerOpen"));
    _open->setMinimumHeight(48);
    _open->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal; eventFilter() picks up its taps and also its resizes.
    _open->installEventFilter(this);
    auto* texts = new QVBoxLayout(_open);
    texts->setContentsMargins(4, 4, 4, 4);
    texts->setSpacing(0);
    _title = new QLabel(_open);
    _title->setObjectName(QStringLiteral("miniPlayerTitle"));
    _title->setTextFormat(Qt::PlainText);
    _subtitle = new QLabel(_open);
    _subtitle->setObjectName(QStringLiteral("miniPlayerSubtitle"));
    _subtitle->setTextFormat(Qt::PlainText);
    // With the width hint ignored, a long title cannot widen the bar; present() shortens the text
    // to the room there is.
    for (QLabel* l : {_title, _subtitle})
        l->setMinimumWidth(1), l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addStretch(1);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    texts->addStretch(1);
    row->addWidget(_open, 1);

    _stop = new kit::IconButton(QStringLiteral("close"), L::stop(), this);
    _stop->setObjectName(QStringLiteral("miniPlayerStop"));
    row->addWidget(_stop);

    // Not in the row layout, so it takes no room there; present() places it over the bottom two
    // pixels.
    _indeterminate = new kit::LinearProgress(2, this);
    _indeterminate->hide();

    connect(_toggle, &QAbstractButton::clicked, this, [this] {
        if (_player)
            _player->toggle(); // not awaited: the bar follows the player's changes
    });
    connect(_stop, &QAbstractButton::clicked, this, [this] {
        if (_player)
            _player->stop(); // not awaited, as above; the cleared track hides the bar
    });
}

// Runs again with the same arguments when the text area is resized, so it must stay repeatable.
// The full subtitle is kept for that: shortening an already shortened text would not bring letters
// back when the bar grows.
void MiniPlayerBar::present(ChatAudioPlayer& player, const QString& subtitle) {
    _player = &player;
    _subtitleText = subtitle;
    const bool playing = player.playing();
    _toggle->setIconName(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
    const QString label = playing ? L::pause() : L::playAudio();
    _toggle->setToolTip(label);
    _toggle->setAccessibleName(label);
    _toggle->setEnabled(!player.loading());
    const kit::Theme& theme = kit::theme();
    QFont titleFont = theme.font(TextStyle::labelLarge);
    titleFont.setWeight(QFont::DemiBold);
    // Set before the text is shortened below, because the measuring uses the label's own font.
    _title->setFont(titleFont);
    _subtitle->setFont(theme.font(TextStyle::labelSmall));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, theme.color(ColorRole::onSurface));
    _title->setPalette(pal);
    pal.setColor(QPalette::WindowText, theme.color(ColorRole::onSurfaceVariant));
    _subtitle->setPalette(pal);
    const QString title = player.title().value_or(QString()).isEmpty() ? L::audio() : *player.title();
    // The 8 is the layout's left and right margin of 4 each: an area 200 wide leaves 192 for the
    // text. The lower bound of 1 covers an area narrower than that.
    _title->setText(_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(1, _open->width() - 8)));
    _title->setToolTip(title);
    _subtitle->setText(_subtitle->fontMetrics().elidedText(subtitle, Qt::ElideRight, std::max(1, _open->width() - 8)));
    const qint64 total = player.duration().count() / 1000;
    // Works in whole steps of 1000: a position count of 61500 in a duration of 180000 gives 61 /
    // 180, about 0.34. A duration below 1000 gives 0 and avoids a division by zero, and a position
    // past the end is held at 1.
    _progress = total < 1 ? 0 : std::clamp(double(player.position().count() / 1000) / double(total), 0.0, 1.0);
    _indeterminate->setGeometry(0, height() - 2, width(), 2);
    _indeterminate->setVisible(player.loading());
    update();
}

void MiniPlayerBar::paintEvent(QPaintEvent*) {
    const kit::Theme& theme = kit::theme();
    QPainter p(this);
    const QColor surface = theme.color(ColorRole::surface);
    p.fillRect(rect(), kit::mix(surface, theme.color(ColorRole::primary), theme.isDark() ? 0.12 : 0.065));
    // While the player loads, the indeterminate line occupies the same two pixels, so the progress
    // is left out.
    if (_player && !_player->loading()) {
        const QRectF line(0, height() - 2, width(), 2);
        p.fillRect(line, theme.color(ColorRole::outlineVariant));
        p.fillRect(QRectF(line.topLeft(), QSizeF(line.width() * _progress, 2)), theme.color(ColorRole::primary));
    }
}

// A left release counts as a tap if it falls inside the area, so dragging out before letting go
// cancels it. The resize is handled but not consumed, and goes on to the widget.
bool MiniPlayerBar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _open && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && _open->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
        Q_EMIT openRequested();
        return true;
    }
    if (watched == _open && e->type() == QEvent::Resize && _player)
        present(*_player, _subtitleText);
    return QWidget::eventFilter(watched, e);
}

ChatAudioHost::ChatAudioHost(ZunoSession& session, CallService& calls, QWidget* parent)
    : QWidget(parent), _session(session), _calls(calls) {
    setObjectName(QStringLiteral("chatAudioHost"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // the pages below take the rest
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _banner = new MinimizedCallBanner(calls, this);
    column->addWidget(_banner);
    _bar = new MiniPlayerBar(this);
    // Matches the layout: the text area's minimum of 48 plus the margins of 2 and 4.
    _bar->setFixedHeight(54);
    column->addWidget(_bar);
    connect(_bar, &MiniPlayerBar::openRequested, this, [this] { _showPlaylist(); });
    connect(&session, &ZunoSession::changed, this, &ChatAudioHost::refresh);
    connect(&calls, &CallService::changed, this, &ChatAudioHost::refresh);
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, &ChatAudioHost::refresh);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ChatAudioHost::refresh);
    refresh();
}

// Called on each refresh, so the early return matters: without it each call would add another
// connection, and one change would refresh many times. The former player is disconnected so that
// it no longer drives this host.
void ChatAudioHost::_follow() {
    ChatAudioPlayer* now = &ChatAudioPlayer::forSession(_session);
    if (now == _player)
        return;
    if (_player)
        disconnect(_player, nullptr, this, nullptr);
    _player = now;
    connect(now, &ChatAudioPlayer::changed, this, &ChatAudioHost::refresh);
}

void ChatAudioHost::refresh() {
    _follow();
    // A collapsed call shows its banner first; while the call fills the window
    // the mini-player stays away.
    const bool banner = _calls.reads().inCall() && _calls.reads().minimized();
    // In a call that is not minimized both banner and show are false and the host disappears. In a
    // minimized call the banner shows, and the bar too if a track is selected and someone is
    // signed in.
    const bool callShown = _calls.reads().inCall() && !_calls.reads().minimized();
    const bool show = _player && _player->chatId() && _session.account() && !callShown;
    if (show) {
        const QString subtitle = _session.chatTitle(*_player->chatId()).value_or(QString());
        _bar->present(*_player, subtitle.isEmpty() ? L::audioPlaylist() : subtitle);
    }
    _banner->setVisible(banner);
    _bar->setVisible(show);
    // Hidden when both children are, so the strip takes no height from the pages.
    setVisible(show || banner);
}

QCoro::Task<> ChatAudioHost::_showPlaylist() {
    Routes* routes = Routes::of(this);
    if (!_player || !_player->chatId() || !routes || _playlistOpen)
        co_return;
    const QPointer<ChatAudioHost> self(this);
    // Set before the await, so further taps return early until the page has closed.
    _playlistOpen = true;
    auto showing = routes->openAudioPlaylist(*_player, *_player->chatId());
    co_await std::move(showing);
    // The host may be destroyed while the playlist is open, so the flag is reset through the
    // guarded pointer.
    if (self)
        _playlistOpen = false;
}

// The layout's parent widget owns the host; the returned pointer is for access, not for deletion.
ChatAudioHost* installChatAudioHost(QBoxLayout& layout, ZunoSession& session, CallService& calls) {
    auto* host = new ChatAudioHost(session, calls, layout.parentWidget());
    layout.insertWidget(0, host);
    return host;
}

} // namespace zuno
