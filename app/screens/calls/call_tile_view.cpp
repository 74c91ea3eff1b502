/*
 * Shows one participant as a stack of widgets: the video or avatar, an overlay with the veil,
 * border and badges, and on top the name pill and full-screen button. The constructor chooses
 * between video and avatar by whether the data has a renderer, and the data stays fixed
 * afterwards, so a changed state needs a new view. Each resize runs _place, which computes the
 * geometry of all the children. The overlay asks the tile for its state while painting and
 * remembers where the badges are for its tooltips.
 */
#include "screens/calls/call_tile_view.h"

#include "kit/icons.h"
#include "kit/idle_controls.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_session.h"
#include "screens/calls/call_widgets.h"
#include "ui/avatars/avatar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zuno {

namespace {

// _place reserves 1.5 × 12 + 8 = 26 pixels for a line of text from this value, so the label fonts
// and the layout have to use the same size.
constexpr int kLabelPx = 12;
const QColor kPill(0, 0, 0, 150);

// The veil, the camera-off mark and the status badge, over the picture.
class TileOverlay : public QWidget {
public:
    explicit TileOverlay(CallTileView* tile) : QWidget(tile), _tile(tile) {
        // The overlay must receive mouse events itself, or its tooltips would not appear.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setMouseTracking(true);
    }
    QRect badgeRect() const { return _badge; }
    QRect cameraRect() const { return _camera; }

protected:
    // Chooses the text just before the base class shows it, so one widget can give each mark its
    // own tip. The badge's tip is the whole status, even where the badge shows a shortened text or
    // only an icon.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            if (_badge.contains(help->pos()))
                setToolTip(_tile->status());
            else if (_camera.contains(help->pos()))
                setToolTip(L::cameraIsOff());
            else
                setToolTip({});
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const CallTileData& t = _tile->tile();
        if (t.videoStale || t.ringing)
            p.fillRect(rect(), QColor(0, 0, 0, 70));
        if (_tile->bordered()) {
            p.setPen(QPen(kit::colors::green600, 2));
            p.setBrush(Qt::NoBrush);
            // The tile's options are private, so the overlay reads the property that the tile's
            // constructor sets.
            const double r = _tile->property("fullscreenTile").toBool() ? 0 : 12;
            // A 2 pixel pen is centred on its path; the inset of 1 keeps the whole stroke inside
            // the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
        }
        // Both rectangles are cleared on every paint. An empty one contains no point, so a mark
        // that is no longer drawn leaves no tooltip behind.
        _camera = {};
        if (_tile->showsCameraOff()) {
            _camera = QRect(width() - 8 - 24, 8, 24, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(kPill);
            p.drawEllipse(_camera);
            p.drawPixmap(_camera.adjusted(4, 4, -4, -4), kit::iconPixmap(QStringLiteral("videocam_off"), Qt::white, 16, devicePixelRatioF()));
        }
        _badge = {};
        const QString status = _tile->status();
        if (status.isEmpty())
            return;
        QFont font = callTheme().font(kit::TextStyle::labelMedium);
        font.setPixelSize(kLabelPx);
        p.setFont(font);
        const QFontMetrics fm(font);
        if (_tile->compact()) {
            // The order matches callTileStatus, so the icon agrees with the tooltip. As the status
            // is not empty, the last case is the stale video.
            const QString icon = t.isReconnecting ? QStringLiteral("wifi_off")
                               : t.ringing        ? QStringLiteral("phone_in_talk")
                                                  : QStringLiteral("sync");
            _badge = QRect(8, 8, 24, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(kPill);
            p.drawRoundedRect(_badge, 8, 8);
            p.drawPixmap(_badge.adjusted(4, 4, -4, -4), kit::iconPixmap(icon, Qt::white, 16, devicePixelRatioF()));
            return;
        }
        // With a width of 200 the badge may take 184 pixels and its text 168, the rest being 8
        // pixels of padding on either side. The lower bound of 0 covers tiles narrower than the
        // margins.
        const int maxW = std::max(0, width() - 16);
        const QString shown = fm.elidedText(status, Qt::ElideRight, std::max(0, maxW - 16));
        _badge = QRect(8, 8, std::min(maxW, fm.horizontalAdvance(shown) + 16), fm.height() + 8);
        p.setPen(Qt::NoPen);
        p.setBrush(kPill);
        p.drawRoundedRect(_badge, 8, 8);
        p.setPen(Qt::white);
        p.drawText(_badge.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    CallTileView* _tile;
    QRect _badge, _camera;
};

// The dark pill with the microphone state and the name.
class NamePill : public QWidget {
public:
    NamePill(const CallTileData& tile, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("callTileName-%1").arg(tile.id));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 10, 3);
        row->setSpacing(4);
        auto* mic = new kit::IconView(tile.micOn ? QStringLiteral("mic") : QStringLiteral("mic_off"), 14, this);
        mic->setColor(Qt::white);
        mic->setAccessibleName(tile.micOn ? L::callMicOn() : L::microphoneIsOff());
        mic->setToolTip(mic->accessibleName());
        row->addWidget(mic);
        _name = callLabel(tile.isLocal ? L::callYou() : tile.name, kit::TextStyle::labelMedium, kit::ColorRole::onSurface, this);
        QFont f = _name->font();
        f.setPixelSize(kLabelPx);
        _name->setFont(f);
        _name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        _name->setToolTip(tile.name);
        // setMaxWidth replaces the label's text with a shortened one, so the full text is kept to
        // start from when the tile grows again.
        _full = _name->text();
        row->addWidget(_name, 1);
    }
    void setMaxWidth(int w) {
        // Takes off the left and right margins, the microphone icon and the spacing: a pill of 120
        // leaves 84 pixels for the name.
        const int room = std::max(0, w - 8 - 10 - 14 - 4);
        _name->setText(_name->fontMetrics().elidedText(_full, Qt::ElideRight, room));
        setMaximumWidth(w);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kPill);
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }

private:
    QLabel* _name;
    QString _full;
};

} // namespace

CallTileView::CallTileView(CallTileData tile, Options options, QWidget* parent)
    : QWidget(parent), _tile(std::move(tile)), _options(std::move(options)) {
    setObjectName(QStringLiteral("call-tile-%1").arg(_tile.id));
    setProperty("fullscreenTile", _options.fullscreen);
    if (_tile.renderer) {
        _video = new CallVideoView(_tile.renderer, this);
        _video->setObjectName(QStringLiteral("callTileVideo-%1").arg(_tile.id));
    } else {
        _avatar = new ZunoAvatar({.name = _tile.name, .radius = 44, .session = _options.session,
                                  .avatarFileId = _tile.avatarFileId},
                                 this);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Later siblings are stacked above earlier ones, so the overlay has to be created after the
    // picture and before the name and button holders.
    _overlay = new TileOverlay(this);
    auto* pill = new NamePill(_tile, nullptr);
    _nameBar = pill;
    _nameHolder = new kit::IdleToolbar(pill, this);
    if (_tile.renderer) {
        auto* full = new CallCircleButton(_options.fullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"),
                                          _options.fullscreen ? L::exitFullScreen() : L::fullScreen(), 32);
        full->setObjectName(QStringLiteral("callTileFull-%1").arg(_tile.id));
        full->setColors(kPill, Qt::white);
        // The same button enters or leaves full screen. Either callback may be empty, and the
        // click then does nothing.
        connect(full, &QAbstractButton::clicked, this, [this] {
            if (_options.fullscreen) {
                if (_options.onExit)
                    _options.onExit();
            } else if (_options.onSelect) {
                _options.onSelect(_tile.id);
            }
        });
        _full = full;
        _fullHolder = new kit::IdleToolbar(full, this);
    }
}

// Decides between the icon and text badge and limits the avatar size. A tile of 130×112 is not
// compact; one pixel less in either direction makes it so.
bool CallTileView::compact() const { return _options.thumbnail || height() < 112 || width() < 130; }

void CallTileView::resizeEvent(QResizeEvent*) { _place(); }

void CallTileView::_place() {
    const double s = kLabelPx;
    // A shared screen keeps its lower 48 pixels free of video, which is the 32 pixel button with 8
    // pixels above and below, so the controls do not cover the content.
    const int band = _tile.isScreen && _tile.renderer ? 48 : 0;
    if (_video) {
        _video->setGeometry(0, 0, width(), height() - band);
        // The picture keeps to the tile's rounded corners.
        if (!_options.fullscreen) {
            QPainterPath path;
            path.addRoundedRect(QRectF(0, 0, width(), height()), 12, 12);
            // The path follows the whole tile and is then cut to the video's area, so above a 48
            // pixel band the lower video corners stay square.
            _video->setMask(QRegion(path.toFillPolygon().toPolygon()) & QRegion(_video->rect()));
        }
    }
    if (_avatar) {
        const double bottom = (1.5 * s + 8) * 0.55;
        // A 200×150 tile gets min(44, 56, 55) = 44. A compact 100×80 tile gets min(21, 28, 20) =
        // 20, a 40 pixel avatar placed at y = 12, a little above the middle to leave room for the
        // name.
        const double radius = std::min({compact() ? 21.0 : 44.0, 0.28 * width(), (height() - (1.5 * s + 8) - 14) / 2});
        // On a very low tile the radius can even be negative; below 8 the avatar is hidden and its
        // geometry left alone.
        _avatar->setVisible(radius >= 8);
        if (radius >= 8) {
            auto o = _avatar->options();
            o.radius = radius;
            _avatar->setOptions(o);
            const int d = int(2 * radius);
            _avatar->setGeometry((width() - d) / 2, int((height() - bottom - d) / 2), d, d);
        }
    }
    _overlay->setGeometry(rect());
    const int fullW = _fullHolder ? 32 + 8 : 0;
    const int pillW = std::max(0, width() - 16 - fullW);
    // The cast relies on the constructor storing a NamePill here. The text is shortened before the
    // size hint is read, and boundedTo then caps the holder at the same width.
    static_cast<NamePill*>(_nameBar)->setMaxWidth(pillW);
    const QSize pill = _nameHolder->sizeHint().boundedTo(QSize(pillW, 100));
    _nameHolder->setGeometry(8, height() - 8 - pill.height(), pill.width(), pill.height());
    if (_fullHolder)
        _fullHolder->setGeometry(width() - 8 - 32, height() - 8 - 32, 32, 32);
    // The overlay covers the whole tile and takes the mouse, so the name and the button have to
    // stay above it.
    _nameHolder->raise();
    if (_fullHolder)
        _fullHolder->raise();
}

void CallTileView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = _options.fullscreen ? 0 : 12;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // Only the rounded shape is filled, leaving the corners to the parent. Black continues the
    // empty bars around a video that does not fill its area.
    p.fillPath(path, _tile.renderer ? QColor(Qt::black) : QColor(0x2a, 0x2c, 0x31));
}

} // namespace zuno
