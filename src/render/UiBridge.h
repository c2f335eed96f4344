#pragma once
// What window input needs from the interface: which button (if any) is under a screen point, and
// how to click it. Kept apart so the input code does not depend on the interface's internals.
#include "engine/core/Ref.h"

#include <glm/glm.hpp>

namespace chiefdom {

class World;

struct UiPointerTarget {
    ObjectId button;      // the interactable button under the point (index 0: none)
    bool blocked = false; // some other raycast target of the interface is under the point
};

// `screen` in pixels with y up.
UiPointerTarget UiPointerAt(World& world, glm::vec2 screen);
// Clicks the button if it still exists and is interactable; false otherwise.
bool UiClick(World& world, ObjectId button);

} // namespace chiefdom
