/*
 * Switches between a ring page made once and a content page swapped on each call.
 */
#include "ui/loading_stack.h"

#include "kit/progress_ring.h"

#include <QVBoxLayout>

namespace zuno {

LoadingStack::LoadingStack(QWidget* parent) : QStackedWidget(parent), _progress(new QWidget) {
    auto* centre = new QVBoxLayout(_progress);
    centre->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
    addWidget(_progress);
}

void LoadingStack::showProgress() { setCurrentWidget(_progress); }

void LoadingStack::showContent(QWidget* content) {
    if (_content) {
        removeWidget(_content);
        // Deleted later, so a page may ask for its own replacement from one of its handlers.
        _content->deleteLater();
    }
    _content = content;
    addWidget(content);
    setCurrentWidget(content);
}

} // namespace zuno
