/*
 * Arranges the tiles of a call in one of three ways: one tile full screen, a shared screen on a
 * stage with the rest in a strip, or an even grid. The constructor settles the mode from the tiles
 * and options and creates the child widgets; it does not change afterwards. _layout then only
 * places those children, on each resize and whenever the staged video changes its frame size. It
 * tells the modes apart by _full first and _staged second, and it counts on the staged tile being
 * first in _views.
 */
#include "screens/calls/call_grid_view.h"

#include "kit/idle_controls.h"
#include "screens/calls/call_layout.h"
#include "screens/calls/call_slide.h"
#include "screens/calls/call_tile_view.h"
#include "screens/calls/call_widgets.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

namespace {

// A camera tile opened full screen, its controls under it; Escape leaves.
class FullTileColumn : public QWidget {
public:
    FullTileColumn(std::function<void()> onExit, QWidget* parent) : QWidget(parent), _onExit(std::move(onExit)) {
        setObjectName(QStringLiteral("callFullTile"));
        // Without a focus policy the column could not take the keyboard focus and would miss
        // Escape.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // With no exit callback Escape is treated like any other key and goes to the base class.
        if (e->key() == Qt::Key_Escape && _onExit) {
            e->accept();
            _onExit();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> _onExit;
};

} // namespace

CallGridView::CallGridView(QList<CallTileData> tiles, Options options, QWidget* parent)
    : QWidget(parent), _tiles(std::move(tiles)), _options(std::move(options)) {
    setObjectName(QStringLiteral("callGrid"));
    // The selected tile counts only if it has a renderer. An unknown id, or a person without
    // video, falls through to the stage or the grid.
    if (_options.selectedId)
        for (int i = 0; i < _tiles.size(); ++i)
            if (_tiles[i].id == *_options.selectedId && _tiles[i].renderer) {
                _selected = i;
                break;
            }
    if (_selected >= 0) {
        const CallTileData& tile = _tiles[_selected];
        QWidget* content = nullptr;
        // A shared screen opens in the slide, which is not a CallTileView, so _views stays empty
        // in this case.
        if (tile.isScreen) {
            content = new CallSlide(tile, _options.onExit, _options.controls);
        } else {
            auto* column = new FullTileColumn(_options.onExit, nullptr);
            auto* box = new QVBoxLayout(column);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(0);
            CallTileView::Options o{.fullscreen = true, .thumbnail = false, .videoCall = _options.videoCall,
                                    .session = _options.session, .onSelect = _options.onSelect, .onExit = _options.onExit};
            auto* view = new CallTileView(tile, o, column);
            _views.append(view);
            // The stretch gives the tile all the height that the toolbar below does not need.
            box->addWidget(view, 1);
            if (_options.controls)
                box->addWidget(new kit::IdleToolbar(_options.controls, column));
            content = column;
        }
        _full = new kit::IdleControls(content, true, this);
        // Focus is moved at once so that keys work without a click on the tile first.
        content->setFocus(Qt::OtherFocusReason);
        if (auto* col = dynamic_cast<FullTileColumn*>(content))
            col->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (_options.controls)
        _options.controls->deleteLater(); // nothing opened full screen: no place for them
    // The first shared screen with a renderer takes the stage. Given a camera, a screen without a
    // renderer and a screen with one, _staged becomes 2.
    for (int i = 0; i < _tiles.size(); ++i)
        if (_tiles[i].isScreen && _tiles[i].renderer) {
            _staged = i;
            break;
        }
    if (_staged < 0) {
        for (const CallTileData& tile : _tiles)
            _views.append(_makeTile(tile, false, this));
        return;
    }
    auto* staged = _makeTile(_tiles[_staged], false, this);
    // The staged tile goes in ahead of the others whatever its place in _tiles; _layout takes it
    // from the front.
    _views.append(staged);
    if (staged->video()) {
        _stagedFrame = staged->video()->frameSize();
        // The stage depends on the picture's proportions, so a new frame size needs a new layout
        // even if this widget keeps its size.
        connect(staged->video(), &CallVideoView::frameSizeChanged, this, [this](QSize size) {
            _stagedFrame = size;
            _layout();
        });
    }
    if (_tiles.size() > 1) {
        auto* area = new QScrollArea(this);
        area->setFrameShape(QFrame::NoFrame);
        // _layout sizes the strip's inner widget itself; a resizable area would stretch it to the
        // viewport instead.
        area->setWidgetResizable(false);
        area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
        _stripInner = new QWidget;
        area->setWidget(_stripInner);
        _strip = area;
        for (int i = 0; i < _tiles.size(); ++i)
            if (i != _staged)
                _views.append(_makeTile(_tiles[i], true, _stripInner));
    }
}

CallTileView* CallGridView::_makeTile(const CallTileData& tile, bool thumbnail, QWidget* parent) {
    CallTileView::Options o{.fullscreen = false, .thumbnail = thumbnail, .videoCall = _options.videoCall,
                            .session = _options.session, .onSelect = _options.onSelect, .onExit = _options.onExit};
    return new CallTileView(tile, o, parent);
}

// The pointer leads into _tiles and is valid only as long as this view lives.
const CallTileData* CallGridView::selected() const { return _selected >= 0 ? &_tiles[_selected] : nullptr; }

QList<CallTileView*> CallGridView::tileViews() const { return _views; }

void CallGridView::resizeEvent(QResizeEvent*) { _layout(); }

void CallGridView::_layout() {
    if (_full) {
        _full->setGeometry(rect());
        return;
    }
    if (_staged < 0) {
        // One cell per view, in the same order as the tiles.
        const auto cells = calllayout::gridCells(int(_views.size()), size());
        for (int i = 0; i < _views.size(); ++i)
            _views[i]->setGeometry(cells[i].toRect());
        return;
    }
    // Before the first frame the height is not positive, and 0 is passed instead of dividing by
    // it. A 1920 by 1080 picture gives about 1.78.
    const double aspect = _stagedFrame.height() > 0 ? double(_stagedFrame.width()) / _stagedFrame.height() : 0;
    // The views other than the staged one; with a single tile this is 0 and there is no strip.
    const int k = int(_views.size()) - 1;
    const calllayout::Stage st = calllayout::stage(size(), k, aspect);
    _views.front()->setGeometry(st.staged.toRect());
    if (!_strip)
        return;
    _strip->setObjectName(st.strip == calllayout::Strip::side ? QStringLiteral("call-strip-side")
                                                             : QStringLiteral("call-strip-bottom"));
    auto* area = static_cast<QScrollArea*>(_strip);
    const bool side = st.strip == calllayout::Strip::side;
    // A side strip or a portrait grid scrolls up and down, a bottom strip sideways; the other bar
    // is switched off.
    area->setHorizontalScrollBarPolicy(side || st.portraitGrid ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(side || st.portraitGrid ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    _strip->setGeometry(st.stripRect.toRect());
    QRectF bounds;
    for (int i = 0; i < k; ++i) {
        // Index 0 is the staged view, so the strip's cell i belongs to view i + 1. These tiles are
        // children of the inner widget, and their cells are in its coordinates.
        _views[i + 1]->setGeometry(st.others[i].toRect());
        bounds |= st.others[i];
    }
    // The inner widget gets the size of the box round all cells, at least 1 by 1. Where that
    // exceeds the strip, the area scrolls.
    _stripInner->resize(bounds.size().toSize().expandedTo(QSize(1, 1)));
}

} // namespace zuno
