#pragma once

#include <functional>

namespace kit {

// Whether sheets, menus and page changes may animate: the installed source
// decides, and without one they may. Read at the moment something opens, so a
// change applies to the next sheet or page.
class AnimationPolicy {
public:
    static bool allowsMenuAnimations();
    // nullptr or an empty function puts the default (always allowed) back.
    static void setSource(std::function<bool()> source);
};

} // namespace kit
