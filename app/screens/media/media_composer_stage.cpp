/*
 * Paints the preview area for content that is not being edited: a fitted picture, a video frame
 * with its duration, or a card with icon or artwork, name and size. The mode is fixed at
 * construction; setters store what to show and `paintEvent` draws from those fields. The progress
 * ring and the video's play button are child widgets lying over the painting, and `resizeEvent`
 * keeps them centred. Playing is left to the owner, which is told through `playClicked`.
 */
#include "screens/media/media_composer_stage.h"

#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "screens/media/cover_picker.h"
#include "screens/media/dark_controls.h"

#include <QPainter>
#include <QPainterPath>

namespace zuno {

namespace {

constexpr int cardWidth = 460;
constexpr int square = 72;

} // namespace

ComposerStage::ComposerStage(Mode mode, QWidget* parent) : QWidget(parent), _mode(mode) {
    setObjectName(QStringLiteral("composerStage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 120);
    _ring = new kit::ProgressRing(32, 3, this);
    _ring->setColor(Qt::white);
    _ring->setValue(std::nullopt);
    _ring->hide();
    if (mode == Mode::video) {
        _play = new dark::IconButton(QStringLiteral("play_arrow"), QString(), this);
        _play->setObjectName(QStringLiteral("composerPlay"));
        _play->setFill(QColor(0, 0, 0, 150));
        _play->setColor(Qt::white);
        _play->setFixedSize(64, 64);
        connect(_play, &QToolButton::clicked, this, &ComposerStage::playClicked);
    }
}

void ComposerStage::setLoading(bool loading) {
    _ring->setVisible(loading);
    // The play button is created after the ring and would otherwise lie on top of it.
    _ring->raise();
}

void ComposerStage::setPlayable(bool playable) {
    // The button exists only in video mode; in the other modes the call does nothing.
    if (_play)
        _play->setEnabled(playable);
}

void ComposerStage::setCard(const QString& icon, const QString& name, const QString& size) {
    _icon = icon;
    _name = name;
    _size = size;
    // The card is painted: a screen reader hears what it shows.
    setAccessibleName(size.isEmpty() ? name : name + QStringLiteral(", ") + size);
    update();
}

QRectF ComposerStage::_contentRect() const {
    const QRectF box = QRectF(rect()).adjusted(16, 8, -16, -8);
    if (_image.isNull())
        return box;
    // Fits the whole picture into the box, enlarging small ones too. In a 432 by 316 widget the
    // box is 400 by 300, so an 800 by 400 picture is drawn at 400 by 200, starting 58 pixels from
    // the top.
    const QSizeF s = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
}

void ComposerStage::resizeEvent(QResizeEvent*) {
    _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
    if (_play)
        _play->move((width() - _play->width()) / 2, (height() - _play->height()) / 2);
}

void ComposerStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor secondary = QColor::fromRgba(dark::secondaryColor);
    if (_mode == Mode::card) {
        QFont nameFont = font();
        nameFont.setPixelSize(15);
        nameFont.setWeight(QFont::DemiBold);
        QFont sizeFont = font();
        sizeFont.setPixelSize(13);
        const double w = std::min<double>(cardWidth, width() - 32);
        const QRectF nameBox(0, 0, w - 40, 3 * QFontMetricsF(nameFont).lineSpacing());
        const QRectF nameUsed = QFontMetricsF(nameFont).boundingRect(nameBox, Qt::AlignHCenter | Qt::TextWordWrap, _name);
        // The name counts with its real height, up to three lines. With one line of 18 pixels and
        // a size, the card is 24 + 72 + 14 + 18 + 22 + 24 = 174 high; without a size it is 152.
        const double h = 24 + square + 14 + std::min(nameUsed.height(), nameBox.height()) +
                         (_size.isEmpty() ? 0 : 22) + 24;
        const QRectF card(QPointF((width() - w) / 2, (height() - h) / 2), QSizeF(w, h));
        p.setPen(QPen(QColor::fromRgba(dark::hairlineColor), 1));
        p.setBrush(QColor::fromRgba(dark::panelColor));
        p.drawRoundedRect(card, 18, 18);
        const QRectF sq(card.center().x() - square / 2.0, card.top() + 24, square, square);
        if (!_image.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(sq, 14, 14);
            p.save();
            p.setClipPath(clip);
            // Covers the square instead of fitting inside it: artwork of 200 by 100 becomes 144 by
            // 72, and the clip cuts 36 pixels from each side.
            const QSizeF s = QSizeF(_image.size()).scaled(sq.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(sq.center() - QPointF(s.width() / 2, s.height() / 2), s), _image);
            p.restore();
        } else {
            QColor bg = dark::accent();
            bg.setAlphaF(0.15);
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(sq, 14, 14);
            p.drawPixmap(QRectF(sq.center() - QPointF(18, 18), QSizeF(36, 36)).toRect(),
                         kit::iconPixmap(_icon, dark::accent(), 36, devicePixelRatioF()));
        }
        p.setPen(QColor::fromRgba(dark::textColor));
        p.setFont(nameFont);
        const QRectF nameRect(card.left() + 20, sq.bottom() + 14, w - 40, nameBox.height());
        // At most three lines: the layout clips what does not fit.
        p.save();
        p.setClipRect(nameRect.adjusted(0, 0, 0, 1));
        p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _name);
        p.restore();
        if (!_size.isEmpty()) {
            p.setFont(sizeFont);
            p.setPen(secondary);
            // The gap of 4 and the height of 18 make up the 22 pixels reserved for this line in
            // `h`; change them together.
            p.drawText(QRectF(card.left(), sq.bottom() + 14 + std::min(nameUsed.height(), nameBox.height()) + 4, w, 18),
                       Qt::AlignHCenter, _size);
        }
        return;
    }
    if (!_image.isNull()) {
        p.drawImage(_contentRect(), _image);
    } else if (_broken || _mode == Mode::video) {
        const int side = 56;
        // In video mode the icon moves up by 64 to clear the centred play button: it ends 36
        // pixels above the middle, and the button begins at 32.
        p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2 - (_mode == Mode::video ? 64 : 0), side, side),
                     kit::iconPixmap(_mode == Mode::video ? QStringLiteral("videocam") : QStringLiteral("broken_image"),
                                     secondary, side, devicePixelRatioF()));
    }
    const QRectF content = _image.isNull() ? QRectF(rect()).adjusted(16, 8, -16, -8) : _contentRect();
    if (_mode == Mode::video && _durationMs > 0) {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QString text = formatCoverTime(_durationMs);
        // Placed relative to the drawn picture, not the widget, so it stays on the frame when
        // there are empty margins. Starting 34 above the bottom with a height of 24 leaves 10
        // pixels below it.
        const QRectF badge(content.left() + 10, content.bottom() - 34, QFontMetricsF(f).horizontalAdvance(text) + 16, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(badge, 12, 12);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    if (!_note.isEmpty()) {
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        // The note covers the lowest 40 pixels of the picture, the same area as the duration
        // badge. The composer sets notes only on picture stages, so the two do not meet.
        const QRectF strip(content.left(), content.bottom() - 40, content.width(), 40);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 170));
        p.drawRect(strip);
        p.setPen(QColor::fromRgba(dark::textColor));
        p.drawText(strip.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap, _note);
    }
}

} // namespace zuno
