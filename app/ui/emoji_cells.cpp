#include "ui/emoji_cells.h"
#include "ui/emoji_pictures.h"

#include "domain/media_kind.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "media/ref_media.h"
#include "session/session.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace zuno {

QFont emojiFont(int pixelSize) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    // f.family() is evaluated before setFamilies() replaces the list, so the last entry is still
    // the application font's own family.
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                   QStringLiteral("Apple Color Emoji"), f.family()});
    return f;
}

// ---- the wrap ----

EmojiWrapLayout::EmojiWrapLayout(QWidget* parent, int spacing, int runSpacing)
    : QLayout(parent), _spacing(spacing), _runSpacing(runSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// A QLayout subclass has to delete its own items. This frees the layout items only; the widgets
// belong to their parent. takeAt() gives null once the list is empty, which ends the loop.
EmojiWrapLayout::~EmojiWrapLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void EmojiWrapLayout::addItem(QLayoutItem* item) { _items.append(item); }

// Qt walks a layout by raising the index until it gets null, so an index out of range must be
// answered and not asserted.
QLayoutItem* EmojiWrapLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* EmojiWrapLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

// A dry run of the same code that places the items, so the promised height matches the real rows.
int EmojiWrapLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

QSize EmojiWrapLayout::sizeHint() const { return minimumSize(); }

// The largest single item plus the margins, not a sum: a row needs room for one item at least, and
// the height for a given width comes from heightForWidth().
QSize EmojiWrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void EmojiWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

// Places items row by row and returns the total height. With width 100, spacing 4 and three 46 px
// cells, the second starts at 50 and ends at 96; the third would end at 146, so it wraps to y = 50
// and the height is 96.
int EmojiWrapLayout::_arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : _items) {
        // Items of hidden widgets count as empty and take neither a slot nor spacing.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is one less than the true edge, hence the + 1. An item at the start of a
        // row never wraps, so one wider than the whole area stays there and leaves no blank row
        // above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + _runSpacing;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _spacing;
        rowHeight = qMax(rowHeight, hint.height());
    }
    // y already includes the top margin, so only the bottom one is added. Without items the result
    // is the two margins.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

// ---- labels and cells ----

EmojiSectionLabel::EmojiSectionLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("emojiSectionLabel"));
    setTextFormat(Qt::PlainText); // set names are other people's text
    setText(text);
    setContentsMargins(4, 10, 4, 4);
    kit::setTextStyle(this, kit::TextStyle::labelLarge);
    kit::setTextColor(this, kit::ColorRole::onSurfaceVariant);
}

EmojiInkCell::EmojiInkCell(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only; a mouse click leaves it where it was, for example in a text field.
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the hover ink in paintEvent()
    // relies on.
    setAttribute(Qt::WA_Hover);
    kit::FocusMarks::I();
}

// Ink first, then the content, then the focus ring, so that the content can't cover the ring. The
// shape is inset by 1 px to keep its smoothed edge inside the widget.
void EmojiInkCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (underMouse() || isDown()) {
        QColor ink = kit::theme().color(kit::ColorRole::onSurface);
        ink.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(shape, kRadius, kRadius);
    }
    paintContent(p, rect().adjusted(kPadding, kPadding, -kPadding, -kPadding));
    if (kit::FocusMarks::shown(this))
        kit::paintFocusRing(p, shape, kRadius, kit::theme().color(kit::ColorRole::primary));
}

void EmojiInkCell::keyPressEvent(QKeyEvent* e) {
    // Keys that clickOnEnter() doesn't take go on to the base class, which handles Space.
    if (!kit::clickOnEnter(this, e))
        QAbstractButton::keyPressEvent(e);
}

BasicEmojiCell::BasicEmojiCell(const QString& emoji, std::function<void()> onTap, QWidget* parent)
    : EmojiInkCell(parent), _emoji(emoji) {
    setObjectName(QStringLiteral("basicEmojiCell"));
    setAccessibleName(emoji);
    setFont(emojiFont(kFontSize));
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QSize BasicEmojiCell::sizeHint() const {
    const QFontMetrics fm(font());
    // The larger measure sets both sides, so a wide emoji still gets a square cell: height 30 and
    // advance 34 give 34 + 16 = 50.
    const int side = qMax(fm.height(), fm.horizontalAdvance(_emoji)) + 2 * kPadding;
    return {side, side};
}

void BasicEmojiCell::paintContent(QPainter& p, const QRect& box) {
    p.setFont(font());
    p.setPen(kit::theme().color(kit::ColorRole::onSurface));
    // The text may use the side padding too, which leaves room for a glyph wider than its box;
    // growing both sides equally keeps it centred.
    p.drawText(box.adjusted(-kPadding, 0, kPadding, 0), Qt::AlignCenter, _emoji);
}

// ---- custom emoji pictures ----

using emoji_pictures::bundledPicture;
using emoji_pictures::standInFor;

QImage defaultEmojiPicture(ZunoSession& session, const QString& fileId, int px) {
    const std::optional<QString> asset = session.defaultEmojiAssetPath(fileId);
    if (!asset || px < 1)
        return {};
    if (const std::optional<QString> bundled = bundledPicture(*asset)) {
        QImageReader reader(*bundled);
        reader.setScaledSize(QSize(px, px));
        if (QImage image = reader.read(); !image.isNull())
            return image;
    }
    const QString standIn = standInFor(*asset);
    if (standIn.isEmpty())
        return {};
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(emojiFont(int(px * 0.8)));
    p.drawText(image.rect(), Qt::AlignCenter, standIn);
    return image;
}

EmojiThumb::EmojiThumb(ZunoSession& session, const QString& fileId, int size, QWidget* parent)
    : QWidget(parent), _session(session), _fileId(fileId), _size(size) {
    setObjectName(QStringLiteral("emojiThumb"));
    setFixedSize(size, size);
    if (const std::optional<QString> asset = _session.defaultEmojiAssetPath(fileId)) {
        if (const std::optional<QString> bundled = bundledPicture(*asset)) {
            // No spinner is created on this route: the thumb stays blank in the loading state
            // until the decode ends.
            _showFile(*bundled, 144);
            return;
        }
        _standIn = standInFor(*asset);
        // A default-set emoji with neither picture nor glyph fails at once, without a download.
        _state = _standIn.isEmpty() ? State::failed : State::shown;
        return;
    }
    // Half the thumb but at least 8 px: size 30 asks for a 15 px ring, size 12 for 8.
    auto* ring = new kit::ProgressRing(qMax(8, size / 2), 1.5, this);
    ring->move((size - ring->ringSize()) / 2, (size - ring->ringSize()) / 2);
    _content = ring;
    _fetch(); // not awaited: the thumb shows what it got when it gets it
}

int EmojiThumb::_decodeWidth(int limit) const {
    // The limit arrives as a yes or no: true for the 144 of bundled pictures, false for the 512 of
    // downloaded files.
    return emoji_pictures::decodeWidth(_size, devicePixelRatioF(), limit <= 144);
}

QCoro::Task<> EmojiThumb::_fetch() {
    const QPointer<EmojiThumb> self(this);
    v1::Attachment attachment;
    attachment.set_file_id(_fileId.toStdString());
    attachment.set_name("emoji");
    attachment.set_mime("image/png");
    QString path;
    try {
        auto fetching = _session.attachmentFile(attachment, MediaKind::stickerEmoji);
        path = co_await std::move(fetching);
    } catch (const std::exception&) {
        // The thumb may have gone during the wait, so even a failure is reported only if it still
        // exists.
        if (self)
            self->_fail();
        co_return;
    }
    if (self)
        self->_showFile(path, 512);
}

void EmojiThumb::_showFile(const QString& path, int widthLimit) {
    const QPointer<EmojiThumb> self(this);
    // The width is worked out here on the UI thread; the worker gets copies of the path and the
    // number and never touches the widget.
    const int width = _decodeWidth(widthLimit);
    QFuture<QImage> decoding =
        QtConcurrent::run([path, width] { return emoji_pictures::decodeScaled(path, width); });
    // The lambda takes parameters and captures nothing on purpose. Parameters are kept in the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement, before the decode finishes.
    [](QPointer<EmojiThumb> self, QFuture<QImage> decoding, QString path) -> QCoro::Task<> {
        QImage image = co_await decoding;
        // Done before the check of the thumb, so an undecodable file is dealt with even when
        // nobody is left to show it.
        if (image.isNull())
            deleteCorruptCacheFile(path); // not awaited: the next download fetches a fresh copy
        if (!self)
            co_return;
        if (image.isNull()) {
            self->_fail();
            co_return;
        }
        // With a ratio of 2, an image 60 px wide counts as 30 units, the size paintEvent() works
        // in.
        image.setDevicePixelRatio(self->devicePixelRatioF());
        self->_image = std::move(image);
        self->_state = State::shown;
        // Null for bundled pictures, where deleting does nothing; otherwise the spinner goes away.
        delete self->_content;
        self->_content = nullptr;
        self->update();
    }(self, std::move(decoding), path);
}

void EmojiThumb::_fail() {
    _state = State::failed;
    delete _content;
    _content = nullptr;
    update();
}

void EmojiThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_state == State::shown && !_standIn.isEmpty()) {
        // The glyph's box is taller than the picture it draws; fit the picture.
        p.setFont(emojiFont(qMax(1, int(_size * 0.8))));
        p.drawText(rect(), Qt::AlignCenter, _standIn);
    } else if (_state == State::shown && !_image.isNull()) {
        // Keeps the proportions and centres: a 30 × 15 picture in a 30 px thumb starts 7.5 down
        // from the top.
        const QSizeF drawn = _image.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
        p.drawImage(target, _image);
    } else if (_state == State::failed) {
        // Size 30 gives a 21 px icon; very small thumbs keep at least 8.
        const int side = qMax(8, int(_size * 0.7));
        const QPixmap icon = kit::iconPixmap(QStringLiteral("broken_image"),
                                             kit::theme().color(kit::ColorRole::onSurfaceVariant), side,
                                             devicePixelRatioF());
        if (!icon.isNull())
            p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), icon);
    }
}

CustomEmojiCell::CustomEmojiCell(ZunoSession& session, const v1::EmojiItem& item, std::function<void()> onTap,
                                 QWidget* parent)
    : EmojiInkCell(parent) {
    setObjectName(QStringLiteral("customEmojiCell"));
    const QString name = QString::fromStdString(item.name());
    setAccessibleName(name);
    setToolTip(name);
    _thumb = new EmojiThumb(session, QString::fromStdString(item.file_id()), kThumbSize, this);
    // Clicks and hovering pass through the picture to the button; otherwise the child would
    // receive them.
    _thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes after _thumb is created, because the resize leads to resizeEvent(), which moves it.
    // The size is 30 + 2 * 8 = 46 on each side.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void CustomEmojiCell::resizeEvent(QResizeEvent*) { _thumb->move(kPadding, kPadding); }

CustomEmojiSetSection::CustomEmojiSetSection(ZunoSession& session, const v1::EmojiSet& set,
                                             std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("customEmojiSetSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new EmojiSectionLabel(QString::fromStdString(set.name()), this));
    auto* cells = new QWidget(this);
    cells->setObjectName(QStringLiteral("customEmojiSetCells"));
    auto* wrap = new EmojiWrapLayout(cells);
    for (const v1::EmojiItem& item : set.items()) {
        const QString fileId = QString::fromStdString(item.file_id());
        // The callback and the id are copied into each cell, since the set is only a reference
        // that needn't outlive this constructor. A set without items leaves just its title.
        wrap->addWidget(new CustomEmojiCell(session, item, [onPick, fileId] {
            if (onPick)
                onPick(fileId);
        }, cells));
    }
    column->addWidget(cells);
}

} // namespace zuno
