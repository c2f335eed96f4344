/*
 * Turns finger positions, or a vector set directly, into a stick direction whose length never
 * exceeds 1.
 */
#include "engine/platform/Joystick.h"

#include <cmath>

namespace chiefdom {

namespace {

// Shorter vectors keep their length, so a half push stays a half push; (3, 4) has length 5 and
// becomes (0.6, 0.8). The finite check must come first: a NaN length fails the comparison and
// would be passed on.
glm::vec2 ClampToUnit(glm::vec2 v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return glm::vec2(0.0f);
    const float length = glm::length(v);
    return length > 1.0f ? v / length : v;
}

} // namespace

void Joystick::Press(glm::vec2 position) {
    touched_ = true;
    pressPosition_ = position;
    direction_ = glm::vec2(0.0f);
}

void Joystick::Drag(glm::vec2 position) {
    if (!touched_) return;
    direction_ = ClampToUnit((position - pressPosition_) / radius_);
}

void Joystick::Release() {
    touched_ = false;
    direction_ = glm::vec2(0.0f);
}

void Joystick::SetDirection(glm::vec2 direction) { direction_ = ClampToUnit(direction); }

void Joystick::SetTouched(bool touched) {
    if (!touched) direction_ = glm::vec2(0.0f);
    touched_ = touched;
}

void Joystick::SetRadius(float radius) {
    if (radius > 0.0f && std::isfinite(radius)) radius_ = radius;
}

Joystick& MainJoystick() {
    static Joystick joystick;
    return joystick;
}

} // namespace chiefdom
