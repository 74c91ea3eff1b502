/*
 * Builds the panel of tool options and the swatches shown in it. Aspect, rotate and flip go
 * straight to the editor, while ink, pen width and text size leave as signals for the owner to
 * store. The panel keeps no chosen value of its own: showFor reads the editor's aspect and the
 * caller's settings and marks the matching buttons, so it has to run again after a change for the
 * marks to follow. Buttons are matched to values by position, so each button vector must keep the
 * order of its value table.
 */
#include "screens/media/photo_tools.h"

#include "kit/animations.h"
#include "kit/icons.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "media/photo_editor.h"
#include "screens/media/dark_controls.h"

#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zuno {

namespace {

// Same order as the labels in _cropPage: free, 1:1, 4:5 (0.8) and 16:9. The empty entry stands for
// no fixed ratio.
constexpr std::array<std::optional<double>, 4> aspects = {std::nullopt, 1.0, 0.8, 16.0 / 9.0};

// Relative luminance, from 0 for black to 1 for white: each sRGB channel is made linear and then
// weighted. Alpha plays no part.
double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 24);
    // Qt reads eight hex digits with alpha first, so this is white at 0x24 of 255, about 14%
    // opaque.
    line->setStyleSheet(QStringLiteral("background: #24FFFFFF;"));
    return line;
}

// A pen width: a dot whose size tells the width, filled with the accent when chosen.
class WidthDot : public QToolButton {
public:
    WidthDot(double width, QWidget* parent) : QToolButton(parent), _width(width) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
        setAccessibleName(QString::number(width));
    }

protected:
    // Empty so that a click doesn't toggle the dot. The checked state comes from setChecked in
    // showFor and thus follows the settings, not the press.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The widest pen, 0.018, gives 10 + 5 = 15 pixels, or 20 when checked; 0.009 gives 10 and
        // 0.004 about 7. The fixed 5 keeps the thin pens visible, and the largest disc still fits
        // the 32-pixel button.
        const double d = _width / 0.018 * 10 + 5 + (isChecked() ? 5 : 0);
        const QRectF disc(QPointF((width() - d) / 2, (height() - d) / 2), QSizeF(d, d));
        p.setPen(isChecked() ? QPen(QColor(255, 255, 255, 178), 1.5) : Qt::NoPen);
        p.setBrush(isChecked() ? dark::accent() : QColor::fromRgba(dark::secondaryColor));
        p.drawEllipse(disc);
    }

private:
    double _width;
};

} // namespace

bool isPaletteInk(const QColor& ink) {
    // The whole ARGB value is compared, so a half-transparent white doesn't count as the palette's
    // white.
    return std::find(inkPalette.begin(), inkPalette.end(), ink.rgba()) != inkPalette.end();
}

InkSwatch::InkSwatch(std::optional<QColor> color, QWidget* parent) : QToolButton(parent), _color(color) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The suffix is the ARGB value in decimal, 4294967295 for opaque white. The draw and text
    // pages both create swatches with these names, so a lookup by name has to start from the
    // wanted page.
    setObjectName(color ? QStringLiteral("inkSwatch%1").arg(color->rgba()) : QStringLiteral("inkSwatchCustom"));
    if (!color)
        setAccessibleName(L::photoEditCustomColor());
    else
        setAccessibleName(color->name().toUpper());
}

void InkSwatch::setSelected(bool on) {
    // showFor sets every swatch on each call; leaving early here repaints only those that change.
    if (on == _selected)
        return;
    _selected = on;
    update();
}

void InkSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = _selected ? 27 : 22;
    const QRectF disc(QPointF((width() - d) / 2, (height() - d) / 2), QSizeF(d, d));
    if (_color && _color->rgba() == 0xFFFFFFFF) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawEllipse(disc.translated(0, 1).adjusted(-1, -1, 1, 1)); // a soft shadow for the white disc
    }
    if (_color) {
        p.setPen(Qt::NoPen);
        p.setBrush(*_color);
        p.drawEllipse(disc);
    } else {
        const QRgb sectors[3] = {0xFFFF6B6B, 0xFF59B8FF, 0xFF5FE1B9};
        p.setPen(Qt::NoPen);
        // The three sectors start at twelve, four and eight o'clock: for i = 1 the start is 90 -
        // 120 = -30 degrees. Qt counts in sixteenths of a degree, and the negative span runs
        // clockwise.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor::fromRgba(sectors[i]));
            // Clockwise from the top: Qt angles run anticlockwise from three o'clock.
            p.drawPie(disc, (90 - 120 * i) * 16, -120 * 16);
        }
    }
    if (_selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(dark::accent(), 2.5));
        // Inset by half the pen width, so the 2.5-pixel ring stays inside the disc's edge instead
        // of straddling it.
        p.drawEllipse(disc.adjusted(1.25, 1.25, -1.25, -1.25));
        // The check mark has to stand out from the disc. Amber 0xFFFFC857 has a luminance of about
        // 0.63 and gets a dark mark, blue 0xFF59B8FF about 0.44 and a white one. The custom swatch
        // has no single colour and takes white.
        const QColor mark = _color && luminance(*_color) > 0.6 ? QColor(0, 0, 0, 222) : QColor(Qt::white);
        const int side = 16;
        p.drawPixmap(QRect(int(disc.center().x()) - side / 2, int(disc.center().y()) - side / 2, side, side),
                     kit::iconPixmap(QStringLiteral("check"), mark, side, devicePixelRatioF()));
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 64), 1));
        p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// The order of the pages is fixed by the indexes in showFor: crop 0, draw 1, text 2.
PhotoToolOptions::PhotoToolOptions(PhotoEditController& editor, QWidget* parent) : QWidget(parent), _editor(editor) {
    setObjectName(QStringLiteral("photoToolOptions"));
    _pages = new QStackedLayout(this);
    _pages->addWidget(_cropPage());
    _pages->addWidget(_inkPage(true));
    _pages->addWidget(_inkPage(false));
}

QWidget* PhotoToolOptions::_cropPage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 6, 12, 6);
    auto* chips = new QHBoxLayout;
    const QString labels[4] = {L::photoEditAspectFree(), QStringLiteral("1:1"), QStringLiteral("4:5"),
                               QStringLiteral("16:9")};
    const char* names[4] = {"aspectFree", "aspect1x1", "aspect4x5", "aspect16x9"};
    for (int i = 0; i < 4; ++i) {
        auto* chip = new dark::Chip(labels[i], page);
        chip->setObjectName(QString::fromLatin1(names[i]));
        connect(chip, &QToolButton::clicked, this, [this, i] { _editor.setAspect(aspects[size_t(i)]); });
        _aspectChips.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    auto* actions = new QHBoxLayout;
    auto* rotate = new dark::IconButton(QStringLiteral("rotate_90_degrees_cw"), L::photoEditRotate(), page);
    rotate->setObjectName(QStringLiteral("photoRotate"));
    connect(rotate, &QToolButton::clicked, this, [this] { _editor.rotateCw(); });
    auto* flip = new dark::IconButton(QStringLiteral("flip"), L::photoEditFlip(), page);
    flip->setObjectName(QStringLiteral("photoFlip"));
    connect(flip, &QToolButton::clicked, this, [this] { _editor.flipHorizontal(); });
    auto* done = new dark::TextButton(L::done(), false, page);
    done->setObjectName(QStringLiteral("cropDone"));
    done->setIcon(kit::icon(QStringLiteral("check"), dark::accent(), 18));
    done->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Passed on signal to signal: the panel doesn't leave the crop tool itself, that is up to the
    // listener.
    connect(done, &QToolButton::clicked, this, &PhotoToolOptions::done);
    actions->addWidget(rotate);
    actions->addWidget(flip);
    actions->addStretch();
    actions->addWidget(done);
    column->addLayout(actions);
    return page;
}

// Builds the row of inks that drawing and text share, then the part that differs: pen widths for
// drawing, sizes and a hint for text. Each page has its own swatches, at index 0 for draw and 1
// for text, because a widget can sit in only one layout.
QWidget* PhotoToolOptions::_inkPage(bool draw) {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 6, 12, 6);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    const int k = draw ? 0 : 1;
    for (QRgb ink : inkPalette) {
        auto* swatch = new InkSwatch(QColor::fromRgba(ink), page);
        connect(swatch, &QToolButton::clicked, this, [this, ink] { Q_EMIT inkChosen(QColor::fromRgba(ink)); });
        _swatches[k].push_back(swatch);
        row->addWidget(swatch);
    }
    _custom[k] = new InkSwatch(std::nullopt, page);
    connect(_custom[k], &QToolButton::clicked, this, &PhotoToolOptions::customInkAsked);
    row->addWidget(_custom[k]);
    row->addSpacing(6);
    row->addWidget(divider(page));
    row->addSpacing(6);
    if (draw) {
        for (double w : penWidths) {
            auto* dot = new WidthDot(w, page);
            // Names the dots penWidth4, penWidth9 and penWidth18. The cast cuts off any fraction,
            // so widths closer than a thousandth could end up with the same name.
            dot->setObjectName(QStringLiteral("penWidth%1").arg(int(w * 1000)));
            connect(dot, &QToolButton::clicked, this, [this, w] { Q_EMIT penWidthChosen(w); });
            _widthDots.push_back(dot);
            row->addWidget(dot);
        }
    } else {
        // One label for each entry of textSizes; a fourth size would read past the end of this
        // array.
        const QString labels[3] = {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")};
        for (size_t i = 0; i < textSizes.size(); ++i) {
            auto* chip = new dark::Chip(labels[i], page);
            chip->setObjectName(QStringLiteral("textSize") + labels[i]);
            const double size = textSizes[i];
            connect(chip, &QToolButton::clicked, this, [this, size] { Q_EMIT textSizeChosen(size); });
            _sizeChips.push_back(chip);
            row->addWidget(chip);
        }
    }
    row->addStretch();
    column->addLayout(row);
    if (!draw) {
        auto* hint = new QLabel(L::photoEditAddTextHint(), page);
        hint->setTextFormat(Qt::PlainText);
        QPalette pal = hint->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(dark::secondaryColor));
        hint->setPalette(pal);
        QFont f = hint->font();
        f.setPixelSize(12);
        hint->setFont(f);
        column->addWidget(hint);
    }
    return page;
}

// Switches the page if needed and then refreshes all marks, including those on hidden pages.
// Calling it again with the same tool updates the marks without replaying the animation.
void PhotoToolOptions::showFor(MediaComposerTool tool, const PhotoToolSettings& settings) {
    const int page = tool == MediaComposerTool::crop ? 0 : tool == MediaComposerTool::draw ? 1 : 2;
    // The index above comes out as 2 for none as well, so this test keeps the last page in place
    // when no tool is active. Comparing the tool too lets the first crop animate although page 0
    // is already current, and likewise a tool reopened after none.
    if (tool != MediaComposerTool::none && (page != _pages->currentIndex() || tool != _shownTool)) {
        _pages->setCurrentIndex(page);
        if (kit::AnimationPolicy::allowsMenuAnimations())
            _animateIn(_pages->currentWidget());
    }
    _shownTool = tool;
    for (size_t i = 0; i < _aspectChips.size(); ++i)
        _aspectChips[i]->setChecked(_editor.aspect() == aspects[i]);
    // Both rows show the same ink. The palette has no duplicates, so one swatch in each row is
    // selected: the matching disc, or the custom one for any other colour.
    for (int k = 0; k < 2; ++k) {
        for (size_t i = 0; i < _swatches[k].size(); ++i)
            _swatches[k][i]->setSelected(settings.ink.rgba() == inkPalette[i]);
        _custom[k]->setSelected(!isPaletteInk(settings.ink));
    }
    // Exact comparison of doubles works for widths that came from penWidthChosen, as it sends the
    // table's own value. A width outside the table leaves all the dots unchecked.
    for (size_t i = 0; i < _widthDots.size(); ++i)
        _widthDots[i]->setChecked(settings.penWidth == penWidths[i]);
    for (size_t i = 0; i < _sizeChips.size(); ++i)
        _sizeChips[i]->setChecked(settings.textSize == textSizes[i]);
}

void PhotoToolOptions::_animateIn(QWidget* page) {
    // A fade with a short rise, 8% of the panel's height, over 180 ms.
    auto* effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto* anim = new QVariantAnimation(page);
    anim->setDuration(180);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // A panel 100 pixels high gives a rise of 8, which is down to 4 when t reaches 0.5. The
    // minimum of 1 covers very low panels.
    const int rise = std::max(1, int(height() * 0.08));
    connect(anim, &QVariantAnimation::valueChanged, page, [page, effect, rise](const QVariant& v) {
        const double t = v.toDouble();
        effect->setOpacity(t);
        // These are the page widget's own margins, on top of the 12 and 6 of its layout, so
        // returning them to zero keeps the layout's padding.
        page->setContentsMargins(0, int(rise * (1 - t)), 0, 0);
    });
    connect(anim, &QVariantAnimation::finished, page, [page] {
        page->setGraphicsEffect(nullptr);
        page->setContentsMargins(0, 0, 0, 0);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zuno
