#pragma once
// The on-screen joystick as the game reads it: a direction of length at most 1 and a touch state.
//
// Front ends drive it as a floating stick: Press where the finger lands, Drag as it moves,
// Release when it lifts. Positions are in screen units with y growing upward (front ends whose
// windows count y downward flip it), so pushing the stick up gives +y.
// Scripts and keyboards set the direction and the touch state directly.
//
// The game maps the stick onto the ground plane: up (+y) walks world +z, right (+x) walks +x.
#include <glm/glm.hpp>

namespace chiefdom {

class Joystick {
public:
    glm::vec2 Direction() const { return direction_; }
    // The direction on the ground plane: (x, 0, y).
    glm::vec3 WorldDirection() const { return {direction_.x, 0.0f, direction_.y}; }
    bool IsTouched() const { return touched_; }

    void Press(glm::vec2 position);
    // Direction = (position - press position) / radius, clamped to length 1. Ignored while not pressed.
    void Drag(glm::vec2 position);
    // The finger lifts: not touched, direction zero.
    void Release();

    // Clamped to length 1; a non-finite vector counts as zero.
    void SetDirection(glm::vec2 direction);
    // Setting it untouched also zeroes the direction, as a lifted finger does.
    void SetTouched(bool touched);

    // How far the finger travels for a full deflection, in screen units. Values <= 0 are ignored.
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    glm::vec2 PressPosition() const { return pressPosition_; }

private:
    glm::vec2 direction_{0.0f};
    glm::vec2 pressPosition_{0.0f};
    float radius_ = 100.0f;
    bool touched_ = false;
};

// The joystick of the play screen, shared by the front ends, the script runner and the game.
Joystick& MainJoystick();

} // namespace chiefdom
