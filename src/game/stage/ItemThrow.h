#pragma once
// The short arcs a loot piece flies: from the ground onto the chief's stack (towards a local position,
// easing out) and from the stack into a building (towards a world point, speeding up).
#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/time/Routine.h"

#include <functional>

namespace chiefdom {

class ItemThrow : public Component {
public:
    AnimationCurve curve;      // extra height over [0, 1], times 3 units
    AnimationCurve curvePutIn; // authored; unused

    // Starts the pickup arc to a local position; `finish` runs when it lands.
    void GetItemTarget(float duration, const Vector3& targetPos, std::function<void()> finish);
    Routine GetMoveStart(float duration, Vector3 targetPos, std::function<void()> finish);
    // Starts the throw-in arc to a world point (the piece was detached first).
    void PutInItemTarget(float duration, const Vector3& targetPos, std::function<void()> finish);
    Routine PutInMoveStart(float duration, Vector3 targetPos, std::function<void()> finish);

    template <class V>
    void Reflect(V& v) {
        v("curve", curve);
        v("curvePutIn", curvePutIn);
    }

private:
    Routine Arc(float duration, Vector3 targetPos, std::function<void()> finish, bool accelerate);
    RoutineHandle arcCo_;
};

} // namespace chiefdom
