/*
 * Edits a chat background through a column of controls under a live preview. A control never
 * changes the held background: it copies it, alters the copy and emits that through changed, and
 * the held value moves only when the owner calls setValue, which brings the controls and the
 * preview in line. An owner that ignores the signal therefore leaves the old value in place. A
 * picked picture is first copied into the app's own folder on a worker thread, and the background
 * then refers to that copy.
 */
#include "screens/settings/chat_background_editor.h"

#include "core/clock.h"
#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/file_pick.h"
#include "kit/slider.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_shell.h"
#include "screens/compose/poll_create_widgets.h"
#include "screens/settings/color_swatch.h"
#include "ui/chat_background_painter.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace zuno {

namespace {

constexpr int kPreviewHeight = 130;
constexpr int kMaxPictureWidth = 1600;
constexpr int kDimSteps = 14; // 0.05 each, up to 0.7

// Picks dark or white text by how bright the bubble is. White has luminance 1 and gets dark text;
// a mid grey of 128 per channel comes to about 0.22 and gets white, since the curve weighs light
// and not the raw channel value.
QColor sampleTextColor(const QColor& bubble) {
    // Relative luminance as the design system computes it.
    const auto lin = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const qreal l = 0.2126 * lin(bubble.redF()) + 0.7152 * lin(bubble.greenF()) + 0.0722 * lin(bubble.blueF());
    return l > 0.5 ? QColor(0, 0, 0, 222) : QColor(Qt::white);
}

} // namespace

// The preview: the edited background as it is (motion and blur shown) under
// an incoming and an outgoing sample bubble.
class ChatBackgroundPreview : public QWidget {
public:
    explicit ChatBackgroundPreview(QWidget* parent) : QWidget(parent), painter(new ChatBackgroundPainter(this)) {
        setObjectName(QStringLiteral("chatBackgroundPreview"));
        setFixedHeight(kPreviewHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    ChatBackgroundPainter* painter;
    // Empty means the theme's own colour, looked up at each paint so that a repaint after a theme
    // change picks up the new one.
    std::optional<QColor> ownBubble;
    qreal radius = 16;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        // The painter fills a plain rectangle; this clip is what gives the preview its rounded
        // corners.
        p.setClipPath(clip);
        painter->paint(p, QRectF(rect()));
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        _bubble(p, inner, false, QColor(Qt::white));
        _bubble(p, inner, true, ownBubble.value_or(kit::theme().color(kit::ColorRole::secondaryContainer)));
    }

private:
    void _bubble(QPainter& p, const QRectF& inner, bool outgoing, const QColor& color) {
        QFont f = font();
        f.setPixelSize(12);
        const QFontMetricsF fm(f);
        const QString text = L::message();
        // The text gets 10 of padding on either side, up to 190 in all: a text 60 wide makes a
        // bubble of 80, one 300 wide is cut to 190 and elided to the 170 left inside.
        const qreal w = std::min<qreal>(190, fm.horizontalAdvance(text) + 20);
        const qreal h = fm.height() + 12;
        const QRectF box = outgoing ? QRectF(inner.right() - w, inner.bottom() - h, w, h)
                                    : QRectF(inner.left(), inner.top(), w, h);
        // Corners can't be rounder than half the height: with a font height of 14 the bubble is 26
        // high, so a radius of 16 is drawn as 13.
        const qreal r = std::min(radius, h / 2);
        // The tail corner is never rounder than the others; at radius 0 it is square as well.
        const qreal small = std::min<qreal>(4, r);
        QPainterPath path;
        // Corners clockwise from the top left; the tail corner is the small one.
        const qreal tl = r, tr = r, br = outgoing ? small : r, bl = outgoing ? r : small;
        path.moveTo(box.left() + tl, box.top());
        path.lineTo(box.right() - tr, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + tr));
        path.lineTo(box.right(), box.bottom() - br);
        path.quadTo(box.bottomRight(), QPointF(box.right() - br, box.bottom()));
        path.lineTo(box.left() + bl, box.bottom());
        path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - bl));
        path.lineTo(box.left(), box.top() + tl);
        path.quadTo(box.topLeft(), QPointF(box.left() + tl, box.top()));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
        p.setFont(f);
        p.setPen(sampleTextColor(color));
        p.drawText(box.adjusted(10, 6, -10, -6), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, box.width() - 20));
    }
};

// Returns the path of the app's copy, or nothing if any step fails. It runs on a worker thread, so
// it must stay clear of widgets and work only from its arguments and the file system.
std::optional<QString> copyBackgroundPicture(const QString& source, qint64 nowMs) {
    const auto dir = chatBackgroundsDir();
    if (!dir || !QDir().mkpath(*dir))
        return std::nullopt;
    // Done on every copy, so a folder that already existed is narrowed to its owner too.
    QFile::setPermissions(*dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = *dir + QStringLiteral("/bg_") + QString::number(nowMs) + QStringLiteral(".jpg");
    QImageReader reader(source);
    // Applies the rotation stored in a photo while decoding. The rescaled picture is written anew
    // from its pixels, and without this it could end up lying on its side.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt; // not a picture this app can show
    // Narrow enough pictures are copied byte for byte, so they lose no quality and keep their own
    // format under the .jpg name. An existing target is never overwritten here.
    if (size.width() <= kMaxPictureWidth) {
        if (QFile::exists(target) || !QFile::copy(source, target))
            return std::nullopt;
        return target;
    }
    // Keeps the proportions: 4000 x 3000 becomes 1600 x 1200. The floor of 1 is for extreme
    // strips, as 20000 x 5 would otherwise round to a height of 0. Multiplying as qreal also
    // avoids integer overflow.
    reader.setScaledSize(QSize(kMaxPictureWidth, std::max(1, int(std::lround(qreal(size.height()) * kMaxPictureWidth / size.width())))));
    const QImage image = reader.read();
    // A readable size does not prove the pixel data is intact, so decoding can still fail here.
    if (image.isNull())
        return std::nullopt;
    QImageWriter writer(target, "jpg");
    writer.setQuality(100);
    if (!writer.write(image)) {
        // A failed write may leave part of a file behind.
        QFile::remove(target);
        return std::nullopt;
    }
    return target;
}

ChatBackgroundEditor::ChatBackgroundEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatBackgroundEditor"));
    _pick = [](QWidget* context) {
        return kit::pickExistingFile(context, {.title = L::bgPickImage(),
                                               .objectName = QStringLiteral("chatBackgroundPickDialog"),
                                               .nameFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"),
                                               .directory = std::nullopt});
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* previewBox = new QWidget(this);
    auto* previewPad = new QVBoxLayout(previewBox);
    previewPad->setContentsMargins(16, 0, 16, 0);
    _preview = new ChatBackgroundPreview(previewBox);
    previewPad->addWidget(_preview);
    column->addWidget(previewBox);
    column->addSpacing(12);

    _types = new QButtonGroup(this);
    const std::pair<ChatBackgroundType, QString> types[] = {
        {ChatBackgroundType::standard, L::bgStandard()},
        {ChatBackgroundType::solid, L::bgSolid()},
        {ChatBackgroundType::gradient, L::bgGradient()},
        {ChatBackgroundType::image, L::bgGallery()},
    };
    for (const auto& [type, title] : types) {
        auto* row = new kit::RadioRow(title, {}, this);
        row->setObjectName(QStringLiteral("chatBgType_") + chatBackgroundTypeName(type));
        row->setCheckable(true);
        // The button id is the enum value itself; the click handler casts it back and _sync finds
        // the row by it.
        _types->addButton(row, int(type));
        column->addWidget(row);
    }
    // idClicked comes from clicks and not from setChecked. Only the type changes in the copy, so
    // the colours and the picture of the other types survive a switch there and back.
    connect(_types, &QButtonGroup::idClicked, this, [this](int id) {
        ChatBackground next = _bg;
        next.type = ChatBackgroundType(id);
        _send(next);
    });

    // Swatch rows: title, 6 gap, the eight circles wrapping 8 apart.
    const auto swatchRow = [this](QLabel*& title, std::array<ColorSwatch*, 8>& swatches, const QString& name,
                                  const QString& text, std::function<void(ChatBackground&, QColor)> set) {
        auto* box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(16, 4, 16, 4);
        v->setSpacing(6);
        title = kit::makeLabel(text, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, box);
        v->addWidget(title);
        auto* wrapBox = new QWidget(box);
        auto* wrap = new PollWrapLayout(wrapBox, 8);
        // The arrays hold eight entries, so swatchColors must not grow beyond that without them.
        for (size_t i = 0; i < swatchColors.size(); ++i) {
            const QColor c = QColor::fromRgba(swatchColors[i]);
            auto* s = new ColorSwatch(c, 36, ColorSwatch::Mark::ring, wrapBox);
            s->setObjectName(name + QString::number(i));
            s->setAccessibleName(c.name(QColor::HexRgb));
            // The colour and the setter are captured by value because the handler outlives this
            // call.
            connect(s, &QAbstractButton::clicked, this, [this, c, set] {
                ChatBackground next = _bg;
                set(next, c);
                _send(next);
            });
            wrap->addWidget(s);
            swatches[i] = s;
        }
        v->addWidget(wrapBox);
        return box;
    };
    // The solid colour and the gradient's start are the same field, color1: choosing one changes
    // the other, and both rows mark the same swatch.
    _solidRow = swatchRow(_colorTitle, _solid, QStringLiteral("chatBgSolidSwatch"), L::bgColor(),
                          [](ChatBackground& bg, QColor c) { bg.color1 = c; });
    column->addWidget(_solidRow);
    _gradRows = new QWidget(this);
    auto* grad = new QVBoxLayout(_gradRows);
    grad->setContentsMargins(0, 0, 0, 0);
    grad->setSpacing(0);
    grad->addWidget(swatchRow(_gradStartTitle, _gradStart, QStringLiteral("chatBgGradStartSwatch"), L::bgGradStart(),
                              [](ChatBackground& bg, QColor c) { bg.color1 = c; }));
    grad->addWidget(swatchRow(_gradEndTitle, _gradEnd, QStringLiteral("chatBgGradEndSwatch"), L::bgGradEnd(),
                              [](ChatBackground& bg, QColor c) { bg.color2 = c; }));
    column->addWidget(_gradRows);

    _imageRows = new QWidget(this);
    auto* image = new QVBoxLayout(_imageRows);
    image->setContentsMargins(0, 0, 0, 0);
    image->setSpacing(0);
    auto* pictureRow = new QWidget(_imageRows);
    auto* pr = new QHBoxLayout(pictureRow);
    pr->setContentsMargins(16, 4, 8, 4);
    pr->setSpacing(8);
    _picture = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, pictureRow);
    _picture->setObjectName(QStringLiteral("chatBgPictureLabel"));
    // Ignoring the text's width keeps a long file name from stretching the editor; the label takes
    // what the button leaves.
    _picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pr->addWidget(_picture, 1);
    auto* pickButton = new kit::Button(kit::ButtonVariant::text, L::bgPickImage(), pictureRow);
    pickButton->setObjectName(QStringLiteral("chatBgPickImage"));
    pickButton->setIconName(QStringLiteral("photo_library"), 20);
    connect(pickButton, &QAbstractButton::clicked, this, [this] { pickImage(); }); // reports through changed
    _pickButton = pickButton;
    pr->addWidget(pickButton);
    image->addWidget(pictureRow);
    _blur = new PollSwitchRow(_imageRows);
    _blur->setObjectName(QStringLiteral("chatBgBlur"));
    _blur->setTexts(L::bgBlur(), {});
    connect(_blur, &PollSwitchRow::toggled, this, [this](bool on) {
        ChatBackground next = _bg;
        next.blur = on;
        _send(next);
    });
    image->addWidget(_blur);
    column->addWidget(_imageRows);

    _motion = new PollSwitchRow(this);
    _motion->setObjectName(QStringLiteral("chatBgMotion"));
    _motion->setTexts(L::bgMotion(), {});
    connect(_motion, &PollSwitchRow::toggled, this, [this](bool on) {
        ChatBackground next = _bg;
        next.motion = on;
        _send(next);
    });
    // Unlike blur, this row stays visible for every background type.
    column->addWidget(_motion);

    auto* dimBox = new QWidget(this);
    auto* dim = new QVBoxLayout(dimBox);
    // The slider's track ends 12 inside it, so it sits 4 in to line up with the label.
    dim->setContentsMargins(4, 4, 4, 8);
    dim->setSpacing(0);
    _dimLabel = kit::makeLabel(QString(), kit::TextStyle::bodyLarge, kit::ColorRole::onSurface, dimBox);
    _dimLabel->setObjectName(QStringLiteral("chatBgDimLabel"));
    _dimLabel->setContentsMargins(12, 0, 12, 0);
    dim->addWidget(_dimLabel);
    _dim = new kit::Slider(dimBox);
    _dim->setObjectName(QStringLiteral("chatBgDim"));
    // The slider counts whole steps: step 7 shows as 35 % and is sent as a dim of 0.35.
    _dim->setRange(0, kDimSteps);
    _dim->setTicks(true);
    _dim->setValueLabel([](int step) { return QString::number(step * 5) + QStringLiteral(" %"); });
    // A live step equal to the held value is dropped, with a tolerance because the steps are
    // floating-point products. The final one is sent even when equal: the drag may already have
    // brought _bg to that value, and the owner still has to be told to store it.
    const auto dimFrom = [this](int step, bool live) {
        ChatBackground next = _bg;
        next.dim = step * 0.05;
        if (live && std::abs(next.dim - _bg.dim) < 1e-9)
            return;
        _send(next, live);
    };
    // Changes made without holding the handle, such as by keyboard, have no release to wait for
    // and go out as final at once.
    connect(_dim, &QAbstractSlider::valueChanged, this, [this, dimFrom](int step) { dimFrom(step, _dim->isSliderDown()); });
    connect(_dim, &QAbstractSlider::sliderReleased, this, [this, dimFrom] { dimFrom(_dim->value(), false); });
    dim->addWidget(_dim);
    column->addWidget(dimBox);

    // Must stay last, as it touches all the controls made above.
    _sync();
}

ChatBackgroundEditor::~ChatBackgroundEditor() = default;

ChatBackgroundPainter& ChatBackgroundEditor::previewPainter() const { return *_preview->painter; }

// The preview's bubble fields are set before _sync, which asks for the repaint that uses them.
void ChatBackgroundEditor::setValue(const ChatBackground& bg, std::optional<QColor> ownBubble, qreal bubbleRadius) {
    _bg = bg;
    _preview->ownBubble = ownBubble;
    _preview->radius = bubbleRadius;
    _sync();
}

void ChatBackgroundEditor::_send(const ChatBackground& bg, bool live) { Q_EMIT changed(bg, live); }

QString ChatBackgroundEditor::pictureLabel() const {
    // Picture data without a path is named as one from the gallery.
    if (!_bg.imageData.isEmpty() || !_bg.imagePath.isEmpty())
        return L::bgPicked(_bg.imagePath);
    return L::bgNoImage();
}

void ChatBackgroundEditor::_sync() {
    _preview->painter->setBackground(_bg);
    _preview->update();
    if (auto* b = _types->button(int(_bg.type))) {
        // The group is silenced while the held type is shown, so that a refresh does not pass for
        // a choice.
        const QSignalBlocker quiet(_types);
        b->setChecked(true);
    }
    _solidRow->setVisible(_bg.type == ChatBackgroundType::solid);
    _gradRows->setVisible(_bg.type == ChatBackgroundType::gradient);
    _imageRows->setVisible(_bg.type == ChatBackgroundType::image);
    for (size_t i = 0; i < swatchColors.size(); ++i) {
        const QRgb c = swatchColors[i];
        // The whole colour is compared, alpha included; one that is not in the palette leaves the
        // row without a mark.
        _solid[i]->setMarked(_bg.color1.rgba() == c);
        _gradStart[i]->setMarked(_bg.color1.rgba() == c);
        _gradEnd[i]->setMarked(_bg.color2.rgba() == c);
    }
    _picture->setText(pictureLabel());
    _picture->setToolTip(pictureLabel());
    _blur->setChecked(_bg.blur);
    _motion->setChecked(_bg.motion);
    _dimLabel->setText(L::bgDim(_bg.dim));
    // During a drag the handle belongs to the user, and moving it here would pull it from under
    // the pointer; only the label follows.
    if (!_dim->isSliderDown()) {
        // Without this a refresh would count as an edit: a held dim of 0.33 lands on step 7 and
        // would be sent back as 0.35.
        const QSignalBlocker quiet(_dim);
        // Rounded because 0.35 / 0.05 can come out just under 7 and would be cut to 6. A dim above
        // the range, say 0.9, stops at step 14.
        _dim->setValue(std::clamp(int(std::lround(_bg.dim / 0.05)), 0, kDimSteps));
    }
}

// Lets the user choose a picture, copies it off the GUI thread and reports the copy's path. The
// editor may be destroyed during either wait, so the guarded pointer is tested after both before a
// member is used.
QCoro::Task<> ChatBackgroundEditor::pickImage() {
    QPointer<ChatBackgroundEditor> self(this);
    auto picking = _pick(this);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    const QString source = *picked;
    const qint64 now = core::Clock::I().now().toMSecsSinceEpoch();
    // The worker gets its own copies of the path and time and no pointer to the editor, so it can
    // finish after the editor is gone.
    QFuture<std::optional<QString>> copying = QtConcurrent::run([source, now] { return copyBackgroundPicture(source, now); });
    const std::optional<QString> copy = co_await copying;
    if (!self)
        co_return;
    // The background stays as it was.
    if (!copy) {
        qCWarning(lcShell) << "appearance: the picked picture could not be copied";
        co_return;
    }
    // Copied from _bg only now, after the waits, so edits made meanwhile are kept.
    ChatBackground next = _bg;
    next.imagePath = *copy;
    // Clears embedded picture data, so the new path is the only picture the background names.
    next.imageData.clear();
    _send(next);
}

} // namespace zuno
