#pragma once

#include "screens/media/photo_canvas.h"

#include <QColor>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <vector>

class QStackedLayout;
class QLabel;

namespace zuno {

class PhotoEditController;

inline constexpr std::array<QRgb, 8> inkPalette = {0xFFFFFFFF, 0xFF16181C, 0xFFFF6B6B, 0xFFFFC857,
                                                   0xFF5FE1B9, 0xFF59B8FF, 0xFFC49BFF, 0xFFFF8FB1};
inline constexpr std::array<double, 3> penWidths = {0.004, 0.009, 0.018};
inline constexpr std::array<double, 3> textSizes = {0.045, 0.07, 0.1};

// The drawing settings the composer page holds and the tools read.
struct PhotoToolSettings {
    QColor ink = QColor::fromRgba(0xFFFFFFFF);
    bool inkPicked = false; // a colour was picked since the last text was added or changed
    double penWidth = 0.009;
    double textSize = 0.07;
};

bool isPaletteInk(const QColor& ink);

// A palette disc, or the three-coloured custom one.
class InkSwatch : public QToolButton {
    Q_OBJECT
public:
    // No colour: the custom-colour swatch.
    explicit InkSwatch(std::optional<QColor> color, QWidget* parent = nullptr);
    void setSelected(bool on);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QColor> _color;
    bool _selected = false;
};

// The options under the stage for the active tool: aspects, rotate and flip
// for cropping; inks and pen widths for drawing; inks and sizes for text.
class PhotoToolOptions : public QWidget {
    Q_OBJECT
public:
    PhotoToolOptions(PhotoEditController& editor, QWidget* parent = nullptr);
    void showFor(MediaComposerTool tool, const PhotoToolSettings& settings);

Q_SIGNALS:
    void inkChosen(QColor ink);
    void customInkAsked();
    void penWidthChosen(double width);
    void textSizeChosen(double size);
    void done();

private:
    QWidget* _cropPage();
    QWidget* _inkPage(bool draw);
    void _animateIn(QWidget* page);

    PhotoEditController& _editor;
    QStackedLayout* _pages = nullptr;
    MediaComposerTool _shownTool = MediaComposerTool::none;
    std::vector<QToolButton*> _aspectChips;
    std::vector<InkSwatch*> _swatches[2];
    InkSwatch* _custom[2] = {};
    std::vector<QToolButton*> _widthDots;
    std::vector<QToolButton*> _sizeChips;
};

} // namespace zuno
