/*
 * Shows one chat's audio messages as a paged list below a header that mirrors the shared player.
 * Pages from the session go through the list's filter, and the rows are then rebuilt and redrawn
 * from it. Player changes become a snapshot, and the page redraws only when the snapshot differs,
 * while the seek bar listens to the player directly. Session changes prune the list or close the
 * page. Once _closed is set it stays set, and the handlers, loads and selections that test it
 * return early.
 */
#include "screens/media/audio_playlist_screen.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/slider.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "l10n/texts_session.h"
#include "media/audio_file.h"
#include "media/chat_audio_player.h"
#include "screens/media/round_button.h"
#include "session/friendly_error.h"
#include "session/session.h"

#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <chrono>

namespace zuno {

namespace {

// The header is laid out side by side from this width up: 560 is wide, 559 is stacked.
constexpr int kWideFrom = 560;
constexpr int kMaxArtwork = 260;
constexpr int kRowCover = 46;

// Takes the second role when the theme gives no valid colour for the first, so the gradients and
// tints built from it have a usable colour.
QColor orFallback(kit::ColorRole role, kit::ColorRole fallback) {
    const QColor c = kit::theme().color(role);
    return c.isValid() ? c : kit::theme().color(fallback);
}

// Artwork: the picture, or a gradient tile with an equaliser.
class PlaylistCover final : public QWidget {
public:
    PlaylistCover(bool large, QWidget* parent) : QWidget(parent), _large(large) {
        // Clicks pass through the cover to the widget beneath, so a tap on a row's artwork still
        // counts as a tap on the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setBytes(const std::optional<QByteArray>& bytes) {
        // Decoding happens only when the bytes differ. The header and rows present themselves
        // again on each redraw, and this comparison keeps those calls from decoding the same
        // picture anew.
        if (bytes == _bytes)
            return;
        _bytes = bytes;
        _image = QImage();
        // Absent, empty and undecodable bytes all leave a null image, which is what makes
        // paintEvent fall back to the gradient tile.
        if (_bytes && !_bytes->isEmpty())
            _image = QImage::fromData(*_bytes);
        update();
    }
    bool showsPicture() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal radius = _large ? 18 : 10;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        p.setClipPath(clip);
        if (!_image.isNull()) {
            // The picture is scaled until it covers the tile, and the overflow is split evenly and
            // clipped. A 400x200 picture in a 260 square becomes 520x260 and is drawn from x =
            // -130, so its middle shows.
            const QSize scaled = _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                              scaled.height()),
                        _image);
            return;
        }
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, orFallback(kit::ColorRole::primaryContainer, kit::ColorRole::primary));
        g.setColorAt(1, orFallback(kit::ColorRole::secondaryContainer, kit::ColorRole::secondary));
        p.fillRect(rect(), g);
        const int icon = _large ? 68 : 25;
        // Rendered at the device pixel ratio, then drawn into a rectangle in logical pixels, so
        // the glyph keeps its size and stays sharp on dense screens.
        const QPixmap glyph =
            kit::iconPixmap(QStringLiteral("equalizer"),
                            orFallback(kit::ColorRole::onPrimaryContainer, kit::ColorRole::onPrimary), icon,
                            devicePixelRatioF());
        p.drawPixmap(QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon), glyph, glyph.rect());
    }

private:
    bool _large;
    std::optional<QByteArray> _bytes;
    QImage _image;
};

} // namespace

// The seek bar follows every change of the player, on its own.
class PlaylistSeekBar final : public QWidget {
public:
    PlaylistSeekBar(ChatAudioPlayer& player, QWidget* parent) : QWidget(parent), _player(&player) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        _slider = new kit::Slider(this);
        _slider->setObjectName(QStringLiteral("playlistSeek"));
        _slider->setOrientation(Qt::Horizontal);
        // Slider values are milliseconds, which lets the label, the seek and the range share one
        // unit.
        _slider->setValueLabel([](int v) { return playlistDurationText(v); });
        column->addWidget(_slider);
        auto* times = new QHBoxLayout;
        times->setContentsMargins(16, 0, 16, 0);
        _at = kit::makeLabel(QString(), kit::TextStyle::labelSmall, kit::ColorRole::onSurfaceVariant, this);
        _at->setObjectName(QStringLiteral("playlistPosition"));
        _total = kit::makeLabel(QString(), kit::TextStyle::labelSmall, kit::ColorRole::onSurfaceVariant, this);
        _total->setObjectName(QStringLiteral("playlistDuration"));
        times->addWidget(_at);
        times->addStretch(1);
        times->addWidget(_total);
        column->addLayout(times);
        // sliderMoved reports movement while the thumb is held, so playback seeks during the drag
        // and not only on release.
        connect(_slider, &QAbstractSlider::sliderMoved, this, [this](int v) {
            if (_player)
                _player->seek(std::chrono::milliseconds(v)); // not awaited: the player reports back
        });
        // This connection bypasses the page's snapshot comparison. Position ticks leave the
        // snapshot equal, so without it the bar would stand still during playback.
        connect(&player, &ChatAudioPlayer::changed, this, [this] { refresh(); });
        refresh();
    }
    void refresh() {
        if (!_player)
            return;
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        // A negative duration counts as 0. That also keeps the upper bound of the clamp below from
        // falling under its lower bound, which std::clamp requires.
        const qint64 d = std::max<qint64>(0, duration_cast<milliseconds>(_player->duration()).count());
        const qint64 p = std::clamp<qint64>(duration_cast<milliseconds>(_player->position()).count(), 0, d);
        // Setting the range or value can make a held slider emit sliderMoved, which would return
        // to the player as a seek nobody asked for. The signals stay blocked until this method
        // ends.
        const QSignalBlocker quiet(_slider);
        // The range spans at least 1 even when the duration is unknown. With d = 0 the bar runs
        // from 0 to 1, stands at 0 and is disabled below.
        _slider->setRange(0, int(std::max<qint64>(d, 1)));
        // While the user holds the thumb it stays where they put it; only the time labels go on
        // following the player.
        if (!_slider->isSliderDown())
            _slider->setValue(int(p));
        _slider->setEnabled(d >= 1 && !_player->loading());
        _slider->setAccessibleDescription(playlistDurationText(_slider->value()));
        _at->setText(playlistDurationText(p));
        _total->setText(playlistDurationText(d));
    }

private:
    QPointer<ChatAudioPlayer> _player;
    kit::Slider* _slider;
    QLabel* _at;
    QLabel* _total;
};

// Artwork beside (wide) or above (narrow) the title, seek bar and controls.
class PlaylistHeader final : public QWidget {
public:
    PlaylistHeader(ChatAudioPlayer& player, QWidget* parent) : QWidget(parent), _player(&player) {
        setObjectName(QStringLiteral("playlistHeader"));
        _cover = new PlaylistCover(true, this);
        _cover->setObjectName(QStringLiteral("playlistArtwork"));
        _controls = new QWidget(this);
        auto* column = new QVBoxLayout(_controls);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        _title = kit::makeLabel(QString(), kit::TextStyle::titleLarge, kit::ColorRole::onSurface, _controls);
        _title->setObjectName(QStringLiteral("playlistTitle"));
        QFont tf = kit::theme().font(kit::TextStyle::titleLarge);
        tf.setWeight(QFont::DemiBold);
        _title->setFont(tf);
        _title->setAlignment(Qt::AlignCenter);
        _title->setWordWrap(true);
        column->addWidget(_title);
        column->addSpacing(8);
        _seek = new PlaylistSeekBar(player, _controls);
        column->addWidget(_seek);
        column->addSpacing(6);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addStretch(1);
        // Builds a 48 px button, wires its tap and appends it to the row at once, so the order of
        // these calls is the order on screen. The play button is made separately and added between
        // previous and next.
        auto iconButton = [&](const char* name, const QString& icon, std::function<void()> onTap) {
            auto* b = new kit::IconButton(icon, QString(), _controls);
            b->setObjectName(QString::fromLatin1(name));
            b->setFixedSize(48, 48);
            connect(b, &QToolButton::clicked, this, std::move(onTap));
            buttons->addWidget(b);
            return b;
        };
        _shuffle = iconButton("playlistShuffle", QStringLiteral("shuffle"), [this] {
            if (_player)
                _player->toggleShuffle();
        });
        _previous = iconButton("playlistPrevious", QStringLiteral("skip_previous"), [this] {
            if (_player)
                _player->previous();
        });
        _play = new RoundIconButton(QStringLiteral("play_arrow"), 52, 32, _controls);
        _play->setObjectName(QStringLiteral("playlistPlay"));
        connect(_play, &QToolButton::clicked, this, [this] {
            // The button is disabled according to the last snapshot drawn, while this asks the
            // player for its state at the moment of the click.
            if (_player && !_player->loading())
                _player->toggle();
        });
        buttons->addWidget(_play);
        _next = iconButton("playlistNext", QStringLiteral("skip_next"), [this] {
            if (_player)
                _player->next();
        });
        _repeat = iconButton("playlistRepeat", QStringLiteral("repeat"), [this] {
            if (_player)
                _player->cycleRepeatMode();
        });
        buttons->addStretch(1);
        column->addLayout(buttons);
        _error = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::error, _controls);
        _error->setObjectName(QStringLiteral("playlistPlayerError"));
        _error->setAlignment(Qt::AlignCenter);
        _error->setWordWrap(true);
        column->addSpacing(8);
        column->addWidget(_error);
    }

    // Brings the whole header in line with a snapshot. Colours are read from the theme on each
    // call, so presenting the same snapshot again after a theme change is enough to recolour the
    // buttons.
    void present(const PlayerSnapshot& s) {
        const kit::Theme& theme = kit::theme();
        // The player's own artwork comes first, then the attachment's thumbnail, then nothing,
        // which gives the gradient tile. Empty artwork counts as missing.
        _cover->setBytes(s.artwork && !s.artwork->isEmpty()
                             ? s.artwork
                             : (s.attachment && s.attachment->has_thumb()
                                    ? std::optional<QByteArray>(QByteArray::fromStdString(s.attachment->thumb()))
                                    : std::nullopt));
        // Only the full text is stored here. The label gets its shortened form from _elideTitle,
        // which _place() reaches at the end of this method.
        _fullTitle = s.title && !s.title->isEmpty() ? *s.title : L::audio();
        _title->setToolTip(_fullTitle);
        _shuffle->setToolTip(s.shuffle ? L::shuffleOnHint() : L::shuffleOffHint());
        _shuffle->setColorRole(int(s.shuffle ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant));
        _previous->setToolTip(L::previousTrack());
        _next->setToolTip(L::nextTrack());
        // Off and all share one icon and are told apart by colour and tooltip; repeating one track
        // has an icon of its own.
        _repeat->setIconName(s.repeat == AudioRepeatMode::one ? QStringLiteral("repeat_one") : QStringLiteral("repeat"));
        _repeat->setToolTip(s.repeat == AudioRepeatMode::off   ? L::repeatOff()
                            : s.repeat == AudioRepeatMode::all ? L::repeatAll()
                                                               : L::repeatOne());
        _repeat->setColorRole(
            int(s.repeat != AudioRepeatMode::off ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant));
        // Accessible names are copied from the tooltips, so this has to come after they are set.
        for (auto* b : {_shuffle, _previous, _next, _repeat})
            b->setAccessibleName(b->toolTip());
        _play->setLook(s.playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                       theme.color(kit::ColorRole::primary), theme.color(kit::ColorRole::onPrimary));
        _play->setBusy(s.loading, 24, 2);
        _play->setEnabled(!s.loading);
        _play->setToolTip(s.playing ? L::pause() : L::playAudio());
        _play->setAccessibleName(_play->toolTip());
        _error->setVisible(s.error.has_value());
        _error->setText(s.error.value_or(QString()));
        // The title and error text can change the height of the controls without any resize event,
        // so the parts are placed again here.
        _place();
    }

    // The height depends on the width, so the hint is worked out for the current width, or for 600
    // when there is none.
    QSize sizeHint() const override { return {width() > 0 ? width() : 600, _heightFor(width() > 0 ? width() : 600)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _heightFor(w); }

protected:
    void resizeEvent(QResizeEvent*) override { _place(); }

private:
    bool _wide(int w) const { return w >= kWideFrom; }
    // The artwork takes 30% of a wide header or 56% of a narrow one, at most 260. A width of 400
    // gives 224, 500 would give 280 and is held to 260, and 800 gives 240.
    int _artSide(int w) const { return std::clamp(int(w * (_wide(w) ? 0.3 : 0.56)), 0, kMaxArtwork); }
    // Measures the controls at the width they will get. The title is shortened for that width
    // first, because the label's text decides how many lines the layout counts. A layout without a
    // positive height for the width falls back to its size hint.
    int _controlsHeight(int w) const {
        const int cw = _wide(w) ? std::max(0, w - _artSide(w) - 32) : w;
        _elideTitle(cw);
        return _controls->layout()->heightForWidth(cw) > 0 ? _controls->layout()->heightForWidth(cw)
                                                          : _controls->sizeHint().height();
    }
    // Side by side, the taller part decides; stacked, the heights add up with a 16 px gap. At 800
    // the artwork is 240, so controls of 200 give 240; at 400, with artwork of 224, the same
    // controls give 440.
    int _heightFor(int w) const {
        const int art = _artSide(w);
        return _wide(w) ? std::max(art, _controlsHeight(w)) : art + 16 + _controlsHeight(w);
    }
    // At most two lines, cut with an ellipsis.
    void _elideTitle(int w) const {
        _title->ensurePolished(); // the theme's rule sets the font
        const QFont font = _title->font();
        const int width = std::max(1, w);
        QTextLayout layout(_fullTitle, font);
        // Line breaks exist only between beginLayout and endLayout, and each line needs its width
        // before its text length means anything.
        layout.beginLayout();
        std::vector<std::pair<int, int>> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.emplace_back(line.textStart(), line.textLength());
        }
        layout.endLayout();
        QString text = _fullTitle;
        if (lines.size() > 2) {
            const QString first = _fullTitle.mid(lines[0].first, lines[0].second);
            const QString rest = _fullTitle.mid(lines[1].first).trimmed();
            // Elided to slightly less than the label's width, which leaves some slack when the
            // label wraps the joined text itself.
            text = first + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width - 4);
        }
        // Setting a label's text asks for a new layout, and this runs during measuring and
        // resizing, so an unchanged text is left alone.
        if (_title->text() != text)
            _title->setText(text);
    }
    // Sets the geometry by hand, as the header has no layout of its own. The widths and gaps must
    // match those in _controlsHeight and _heightFor, or the measured height would not fit what is
    // placed.
    void _place() {
        const int w = width();
        const int art = _artSide(w);
        if (_wide(w)) {
            // At a width of 800 the artwork is 240, so the controls start at x = 272 and are 528
            // wide. The shorter of the two is centred vertically against the taller.
            const int cw = std::max(0, w - art - 32);
            const int ch = _controlsHeight(w);
            const int h = std::max(art, ch);
            _cover->setGeometry(0, (h - art) / 2, art, art);
            _controls->setGeometry(art + 32, (h - ch) / 2, cw, ch);
        } else {
            _cover->setGeometry((w - art) / 2, 0, art, art);
            _controls->setGeometry(0, art + 16, w, _controlsHeight(w));
        }
    }

    // A guarded pointer: it becomes null when the player is destroyed, which is why the tap
    // handlers test it first.
    QPointer<ChatAudioPlayer> _player;
    PlaylistCover* _cover;
    QWidget* _controls;
    QLabel* _title;
    QString _fullTitle;
    PlaylistSeekBar* _seek;
    kit::IconButton* _shuffle;
    kit::IconButton* _previous;
    RoundIconButton* _play;
    kit::IconButton* _next;
    kit::IconButton* _repeat;
    QLabel* _error;
};

// One track: its cover, title and length, and a play or pause mark.
class PlaylistRow final : public kit::TapRow {
public:
    PlaylistRow(qint64 seq, QWidget* parent) : kit::TapRow(parent), _seq(seq) {
        setObjectName(QStringLiteral("playlistRow%1").arg(seq));
        setMinimumHeight(64);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(16);
        _cover = new PlaylistCover(false, this);
        _cover->setFixedSize(kRowCover, kRowCover);
        row->addWidget(_cover);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        _title = kit::makeLabel(QString(), kit::TextStyle::bodyLarge, kit::ColorRole::onSurface, this);
        // The label's own text width is ignored, so a long title cannot widen the row; _elide then
        // cuts the text to the width the layout gives.
        _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _subtitle = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, this);
        text->addWidget(_title);
        text->addWidget(_subtitle);
        row->addLayout(text, 1);
        _mark = new QLabel(this);
        _mark->setFixedSize(24, 24);
        row->addWidget(_mark);
    }
    qint64 seq() const { return _seq; }
    // Fills the row from the message and the player's state. The pause mark needs both: the row
    // must be the current track and the player must be playing.
    void present(const v1::Message& message, const QString& title, bool current, bool playing) {
        _cover->setBytes(message.attachment().has_thumb()
                             ? std::optional<QByteArray>(QByteArray::fromStdString(message.attachment().thumb()))
                             : std::nullopt);
        // The uncut title is kept because each resize elides from it again; eliding the label's
        // own text would lose the end for good when the row grows.
        _fullTitle = title;
        _subtitle->setText(playlistDurationText(message.attachment().duration_ms()));
        _current = current;
        const QString icon = current && playing ? QStringLiteral("pause") : QStringLiteral("play_arrow");
        _mark->setPixmap(kit::iconPixmap(icon, kit::theme().color(kit::ColorRole::onSurfaceVariant), 24,
                                         devicePixelRatioF()));
        setAccessibleName(title);
        _elide();
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // The tint goes down before the base class paints, so whatever TapRow draws lies over it.
        if (_current) {
            QPainter p(this);
            QColor c = orFallback(kit::ColorRole::primaryContainer, kit::ColorRole::primary);
            c.setAlphaF(0.3);
            p.fillRect(rect(), c);
        }
        kit::TapRow::paintEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        kit::TapRow::resizeEvent(e);
        _elide();
    }

private:
    void _elide() {
        _title->setText(QFontMetrics(_title->font()).elidedText(_fullTitle, Qt::ElideRight, std::max(0, _title->width())));
        _title->setToolTip(_fullTitle);
    }
    qint64 _seq;
    PlaylistCover* _cover;
    QLabel* _title;
    QLabel* _subtitle;
    QLabel* _mark;
    QString _fullTitle;
    bool _current = false;
};

AudioPlaylistScreen::AudioPlaylistScreen(ZunoSession& session, ChatAudioPlayer& player, qint64 chatId,
                                         QWidget* parent)
    : kit::Page(QString(), parent), _session(session), _player(&player), _chatId(chatId), _list(chatId) {
    setObjectName(QStringLiteral("audioPlaylistScreen"));
    // The scope and account at opening are remembered, and _onSessionChanged closes the page as
    // soon as either differs.
    _scope = _session.mediaOpenScope();
    if (_session.account())
        _accountId = _session.account()->id();
    _chatTitle = _session.chatTitle(_chatId);
    // The first snapshot is taken before the connections are made, so the first _redraw has
    // something to show and later changes have something to be compared with.
    _display = PlayerSnapshot::of(player);

    _scroll = new kit::CenteredColumn(760, QMargins(16, 16, 16, 24));
    _scroll->setObjectName(QStringLiteral("playlistList"));
    _scroll->column()->setSpacing(0);
    _header = new PlaylistHeader(player, _scroll);
    _scroll->addWidget(_header);
    _scroll->addSpacing(16);
    auto* divider = new QWidget(_scroll);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, kit::theme().divider);
    divider->setPalette(pal);
    _scroll->addWidget(divider);
    auto* rows = new QWidget(_scroll);
    _rows = new QVBoxLayout(rows);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _scroll->addWidget(rows);

    _footer = new QWidget(_scroll);
    auto* footer = new QVBoxLayout(_footer);
    footer->setContentsMargins(0, 16, 0, 16);
    footer->setSpacing(8);
    _footerText = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, _footer);
    _footerText->setObjectName(QStringLiteral("playlistFooterText"));
    _footerText->setAlignment(Qt::AlignCenter);
    _footerText->setWordWrap(true);
    footer->addWidget(_footerText);
    _retry = new kit::Button(kit::ButtonVariant::text, L::retry(), _footer);
    _retry->setObjectName(QStringLiteral("playlistRetry"));
    _retry->setIconName(QStringLiteral("refresh"));
    connect(_retry, &QPushButton::clicked, this, [this] { loadPage(); });
    footer->addWidget(_retry, 0, Qt::AlignHCenter);
    _spinner = new kit::ProgressRing(24, 2, _footer);
    _spinner->setObjectName(QStringLiteral("playlistLoading"));
    // No value is given because the number of messages still to come is unknown.
    _spinner->setValue(std::nullopt);
    footer->addWidget(_spinner, 0, Qt::AlignHCenter);
    _scroll->addWidget(_footer);
    setBody(_scroll);

    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _nearEnd(); });
    // The range changes when rows are added or the window is resized, and the end may come near
    // without any scrolling.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _checkAfterLayout(); });
    connect(&player, &ChatAudioPlayer::changed, this, [this] { _onPlayerChanged(); });
    connect(&_session, &ZunoSession::changed, this, [this] { _onSessionChanged(); });
    connect(&_session, &ZunoSession::messageChanges, this, [this](const v1::Message& m) { _onMessage(m); });
    // Goes straight to _redraw, since a new theme leaves the snapshot equal and _onPlayerChanged
    // would drop it.
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, [this] { _redraw(); });

    // Drawn once before loading, so the header is filled while the first page is on its way.
    _redraw();
    // A player that is already on another chat closes the page immediately, without asking for a
    // page.
    if (player.chatId() == _chatId)
        loadPage(); // not awaited: the footer shows the spinner meanwhile
    else
        _close();
}

AudioPlaylistScreen::~AudioPlaylistScreen() { _closed = true; }

// The one test of what belongs in the list, used for pages, arriving messages, pruning and
// selection. Voice messages count by kind alone; documents count only when their name and type
// mark them as audio.
bool AudioPlaylistScreen::_available(const v1::Message& m) const {
    if (m.chat_id() != _chatId || m.deleted() || !m.has_attachment())
        return false;
    if (_session.mediaExpired(m.attachment()))
        return false;
    const bool audio = m.kind() == v1::MESSAGE_KIND_AUDIO ||
                       (m.kind() == v1::MESSAGE_KIND_DOCUMENT &&
                        isAudioFile(QString::fromStdString(m.attachment().name()),
                                    QString::fromStdString(m.attachment().mime())));
    if (!audio)
        return false;
    // The message passed in may be an older copy, so a deletion known to the session's copy also
    // rules it out. Having no cached copy is no objection.
    const v1::Message* cached = _session.cachedMessage(m.chat_id(), m.seq());
    return !cached || !cached->deleted();
}

std::optional<v1::Message> AudioPlaylistScreen::_cached(const v1::Message& m) const {
    if (const v1::Message* cached = _session.cachedMessage(m.chat_id(), m.seq()))
        return *cached;
    return std::nullopt;
}

// Both the row and select() take the title from here, so the player is handed the same title that
// the row shows.
QString AudioPlaylistScreen::_rowTitle(const v1::Message& m) const {
    const QString label = m.kind() == v1::MESSAGE_KIND_AUDIO ? L::voiceMessage()
                                                              : L::audio();
    return audioTrackTitle(m.attachment(), label);
}

QCoro::Task<> AudioPlaylistScreen::loadPage() {
    // One load at a time: scrolling, range changes and the retry button can all ask while a page
    // is on its way, and a second request would use the same cursor.
    if (_loading || !_list.hasMore() || _closed)
        co_return;
    _loading = true;
    // Clearing the error before the footer is refreshed swaps the retry button for the spinner,
    // and lets _nearEnd load again after a success.
    _error.reset();
    _refreshFooter();
    // The screen can be destroyed while the coroutine is suspended, so this local pointer, and not
    // a member, tells whether it is still there.
    const QPointer<AudioPlaylistScreen> self(this);
    QList<v1::Message> page;
    std::optional<QString> failure;
    try {
        auto asking = _session.audioPage(_chatId, AudioPlaylistList::kPageSize, std::nullopt, _list.cursor());
        page = co_await std::move(asking);
    } catch (const std::exception& e) {
        failure = friendlyError(e);
    }
    // The pointer is tested first, since _closed is itself a member and may be read only if the
    // screen still exists.
    if (!self || _closed)
        co_return;
    _loading = false;
    // A failed page never reaches the list, so the cursor stays put and a retry asks for the same
    // page. Until then the stored error keeps _nearEnd from asking again by itself.
    if (failure) {
        qCInfo(lcScreens) << "playlist: a page did not load";
        _error = failure;
        _refreshFooter();
        co_return;
    }
    _list.addPage(
        page, [this](const v1::Message& m) { return _cached(m); },
        [this](const v1::Message& m) { return _available(m); });
    _rebuildRows();
    // Asked for explicitly, because a page whose messages are all filtered out adds no rows. The
    // scroll range might then not change, and paging would stop although more is left.
    _checkAfterLayout();
}

// A zero timer runs once control is back in the event loop, giving the layout a chance to settle
// so that the bar's maximum counts the new rows. The timer is bound to this object and lapses with
// it.
void AudioPlaylistScreen::_checkAfterLayout() {
    QTimer::singleShot(0, this, [this] { _nearEnd(); });
}

void AudioPlaylistScreen::_nearEnd() {
    if (_closed || _loading || !_list.hasMore() || _error)
        return;
    const QScrollBar* bar = _scroll->verticalScrollBar();
    // With a maximum of 2000, a value of 1600 leaves 400, under the 420 limit, and loads; 1500
    // leaves 500 and does not. Content shorter than the view leaves 0, so pages keep coming until
    // the view fills, the list ends or a load fails.
    const int remaining = std::max(0, bar->maximum() - bar->value());
    if (remaining < kNearEndPx)
        loadPage();
}

void AudioPlaylistScreen::_onMessage(const v1::Message& message) {
    if (_closed || message.chat_id() != _chatId)
        return;
    if (_list.onMessage(
            message, [this](const v1::Message& m) { return _cached(m); },
            [this](const v1::Message& m) { return _available(m); }))
        _rebuildRows();
}

void AudioPlaylistScreen::_onSessionChanged() {
    if (_closed)
        return;
    const std::optional<qint64> account =
        _session.account() ? std::optional<qint64>(_session.account()->id()) : std::nullopt;
    // Tested before the title and list are touched: under another scope or account, the list on
    // screen no longer belongs to the session.
    if (_session.mediaOpenScope() != _scope || account != _accountId) {
        _close();
        return;
    }
    const std::optional<QString> title = _session.chatTitle(_chatId);
    // Session changes can make listed messages unavailable through deletion or expiry, so each one
    // triggers a fresh check of the whole list.
    const bool removed = _list.prune([this](const v1::Message& m) { return _available(m); });
    if (title != _chatTitle || removed) {
        _chatTitle = title;
        _redraw();
        if (removed)
            _rebuildRows();
        // Fewer rows may bring the end of the list within reach, so the distance is checked again.
        _checkAfterLayout();
    }
}

void AudioPlaylistScreen::_onPlayerChanged() {
    if (_closed)
        return;
    // The page lives only as long as the player stays on this chat; a destroyed player counts as
    // having left.
    if (!_player || _player->chatId() != _chatId) {
        _close();
        return;
    }
    PlayerSnapshot now = PlayerSnapshot::of(*_player);
    // Position ticks end here, as the snapshot holds no position.
    if (now == _display)
        return;
    _display = std::move(now);
    _redraw();
}

// Can be called repeatedly; only the first call has an effect. The flag is set before anything
// else, so handlers set off by hiding the page already find it closed.
void AudioPlaylistScreen::_close() {
    if (_closed)
        return;
    _closed = true;
    _scroll->hide(); // an empty page until it goes
    appBar()->setTitle(QString());
    // Removal waits for the event loop because this can run inside the constructor, before the
    // page has a navigator, or inside a signal handler that still uses the page.
    QTimer::singleShot(0, this, [this] {
        if (auto* nav = kit::Navigator::of(this))
            nav->remove(this); // never the first page
    });
}

void AudioPlaylistScreen::select(qint64 seq) {
    if (_closed || !_player)
        return;
    const auto& items = _list.items();
    // Looked up by number at the time of the tap, since the list may have changed after the row
    // was made. Availability is tested again too, as an attachment can expire while its row is
    // still shown.
    const auto it = std::find_if(items.begin(), items.end(), [seq](const v1::Message& m) { return m.seq() == seq; });
    if (it == items.end() || !_available(*it))
        return;
    _player->toggleTrack(it->attachment(), _chatId, seq, _rowTitle(*it), _session.mediaOpenReporter(it->attachment()));
}

void AudioPlaylistScreen::_redraw() {
    // Counts calls, including those that return just below because the page is closed.
    ++_redraws;
    if (_closed)
        return;
    appBar()->setTitle(_chatTitle && !_chatTitle->isEmpty() ? *_chatTitle : L::audioPlaylist());
    _header->present(_display);
    _header->updateGeometry();
    for (PlaylistRow* row : _rowViews) {
        const auto& items = _list.items();
        const auto it = std::find_if(items.begin(), items.end(),
                                     [row](const v1::Message& m) { return m.seq() == row->seq(); });
        // After a prune this runs before _rebuildRows, so a row can briefly outlive its message;
        // it is skipped here and removed there.
        if (it == items.end())
            continue;
        // An empty seq equals no number, so no row is marked while the player has no track.
        const bool current = _display.seq == row->seq();
        row->present(*it, _rowTitle(*it), current, _display.playing);
        // The row of the track being loaded is disabled, so another tap cannot toggle it before it
        // starts.
        row->setEnabled(!(current && _display.loading));
    }
    _refreshFooter();
}

void AudioPlaylistScreen::_rebuildRows() {
    // Rows follow the list: kept by sequence number, the missing ones made.
    std::vector<PlaylistRow*> next;
    // If the rows are 9, 7, 5 and the list is now 10, 9, 5, then 10 is created, 9 and 5 are
    // reused, and 7 is left over and deleted.
    next.reserve(_list.items().size());
    for (const v1::Message& m : _list.items()) {
        const auto it =
            std::find_if(_rowViews.begin(), _rowViews.end(), [&](PlaylistRow* r) { return r && r->seq() == m.seq(); });
        PlaylistRow* row = nullptr;
        if (it != _rowViews.end()) {
            // A reused row is taken out of the old vector by nulling its slot, so what remains
            // there afterwards is exactly what has to go.
            row = *it;
            *it = nullptr;
        } else {
            row = new PlaylistRow(m.seq(), _rows->parentWidget());
            // The tap handler captures the number, not the message, whose place in the list's
            // vector can change.
            const qint64 seq = m.seq();
            row->setOnTap([this, seq] { select(seq); });
        }
        next.push_back(row);
    }
    // Deletion is deferred, so a row that is still handling an event is not destroyed under it.
    for (PlaylistRow* gone : _rowViews)
        if (gone)
            gone->deleteLater();
    _rowViews = std::move(next);
    // Inserting a widget the layout already holds moves it, so this both adds the new rows and
    // puts the kept ones in list order.
    for (int i = 0; i < int(_rowViews.size()); ++i)
        _rows->insertWidget(i, _rowViews[size_t(i)]);
    // New rows are blank until they are presented, and the footer depends on whether the list is
    // empty; _redraw takes care of both.
    _redraw();
}

// An error wins over everything and shows its text with the retry button. Otherwise loading shows
// the spinner, an empty list shows a notice, and a filled list at rest shows nothing.
void AudioPlaylistScreen::_refreshFooter() {
    _retry->setVisible(_error.has_value());
    _spinner->setVisible(!_error && _loading);
    QString text;
    if (_error)
        text = *_error;
    else if (!_loading && _list.items().empty())
        text = L::noAudioTracks();
    _footerText->setText(text);
    _footerText->setVisible(!text.isEmpty());
}

} // namespace zuno
