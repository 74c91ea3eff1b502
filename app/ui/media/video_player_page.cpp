/*
 * Puts the video view into a page whose app bar can switch full screen and hand the file to the
 * system. The view is asked for the full-screen state; the page only mirrors it in _refresh, which
 * runs after construction, a button press, a show or a window state change. The view's first frame
 * and the hand-over share one guard, so the signal goes out at most once.
 */
#include "ui/media/video_player_page.h"

#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/texts_session.h"

#include <QEvent>

namespace zuno {

VideoPlayerPage::VideoPlayerPage(const QString& localFile, const QString& title, OpenWithSystem openWithSystem,
                                 QWidget* parent)
    : kit::Page(title, parent), _file(localFile), _openWithSystem(std::move(openWithSystem)) {
    setObjectName(QStringLiteral("videoPlayerPage"));
    // Made without a label, because _refresh sets the one that fits the state.
    auto* full = new kit::IconButton(QStringLiteral("fullscreen"), QString());
    full->setObjectName(QStringLiteral("videoPageFullscreen"));
    _full = full;
    appBar()->addAction(full);
    auto* system = new kit::IconButton(QStringLiteral("open_in_new"), L::openWithTheSystem());
    system->setObjectName(QStringLiteral("videoPageOpenWithSystem"));
    _system = system;
    appBar()->addAction(system);

    // Uses the member, since the parameter was moved from in the initializer list.
    _view = new VideoPlayerView(localFile, _openWithSystem);
    setBody(_view);
    const auto reportOnce = [this] {
        if (_reported)
            return;
        _reported = true;
        Q_EMIT opened();
    };
    connect(_view, &VideoPlayerView::opened, this, reportOnce);
    connect(full, &QToolButton::clicked, this, [this] {
        _view->toggleFullscreen();
        _refresh();
    });
    connect(system, &QToolButton::clicked, this, [this, reportOnce] {
        if (_openWithSystem) {
            _openWithSystem(this, _file);
            reportOnce();
        }
    });
    _refresh();
}

// The filter is installed here because the page may not yet sit in its final window during
// construction. Installing it again on a later show adds no second one.
void VideoPlayerPage::showEvent(QShowEvent* e) {
    kit::Page::showEvent(e);
    // F and Escape switch full screen inside the view: follow the window.
    if (QWidget* w = window(); w && w != this)
        w->installEventFilter(this);
    _refresh();
}

bool VideoPlayerPage::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::WindowStateChange)
        _refresh();
    return kit::Page::eventFilter(watched, e);
}

void VideoPlayerPage::_refresh() {
    const bool full = _view->fullScreen();
    appBar()->setVisible(!full);
    // The cast holds because the constructor sets _full from an IconButton.
    static_cast<kit::IconButton*>(_full)->setIconName(full ? QStringLiteral("fullscreen_exit")
                                                           : QStringLiteral("fullscreen"));
    _full->setToolTip(full ? L::exitFullScreen() : L::fullScreen());
    _full->setAccessibleName(_full->toolTip());
    _system->setVisible(!full && bool(_openWithSystem));
}

} // namespace zuno
