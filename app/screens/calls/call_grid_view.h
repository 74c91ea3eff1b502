#pragma once

#include "screens/calls/call_tiles.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuno {

class CallService;
class CallTileView;
class ZunoSession;

// The tiles of a call: an even grid, a stage for a shared screen with the
// others in a strip, or one tile full screen (a screen in the zoomable slide).
class CallGridView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        ZunoSession* session = nullptr;
        bool videoCall = false;
        std::optional<qint64> selectedId;
        std::function<void(qint64)> onSelect;
        std::function<void()> onExit;
        // Shown under a full-screen tile; the view takes it.
        QWidget* controls = nullptr;
    };
    CallGridView(QList<CallTileData> tiles, Options options, QWidget* parent = nullptr);

    // The tile shown full screen, if any.
    const CallTileData* selected() const;
    QList<CallTileView*> tileViews() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void _layout();
    CallTileView* _makeTile(const CallTileData& tile, bool thumbnail, QWidget* parent);

    QList<CallTileData> _tiles;
    Options _options;
    int _selected = -1;
    int _staged = -1;
    QList<CallTileView*> _views;
    QWidget* _strip = nullptr;
    QWidget* _stripInner = nullptr;
    QWidget* _full = nullptr;
    QSize _stagedFrame;
};

} // namespace zuno
