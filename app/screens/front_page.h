#pragma once

#include "kit/navigator.h"

#include <QWidget>

namespace zuno {

// The page the user is on: the top page of the outermost navigator above `w`.
// What a link from outside opens goes over it, whatever has been pushed over
// the screen that received the link. `w` itself when no navigator holds it.
inline QWidget* frontPage(QWidget* w) {
    kit::Navigator* nav = kit::Navigator::of(w);
    while (nav && nav->parentWidget() && kit::Navigator::of(nav->parentWidget()))
        nav = kit::Navigator::of(nav->parentWidget());
    QWidget* top = nav ? nav->top() : nullptr;
    return top ? top : w;
}

} // namespace zuno
