/*
 * Keeps one callback for the whole process in a function-local static, built on first use, so
 * static initialisation order does not matter.
 */
#include "kit/animations.h"

namespace kit {

namespace {
std::function<bool()>& source() {
    static std::function<bool()> s;
    return s;
}
} // namespace

bool AnimationPolicy::allowsMenuAnimations() {
    const auto& s = source();
    return s ? s() : true;
}

void AnimationPolicy::setSource(std::function<bool()> s) { source() = std::move(s); }

} // namespace kit
