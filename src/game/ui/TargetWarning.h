#pragma once
// The world-space marker a dinosaur shows over itself for a moment when it takes aim.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace chiefdom {

class Transform;

class TargetWarning : public Component {
public:
    Ref<Transform> target; // the anchor followed

    template <class V>
    void Reflect(V& v) {
        v("target", target);
    }

    // Keeps the first anchor; a later one is ignored.
    void On(Transform* _target);
    // Switches the marker off (its owner destroys it).
    void Off();

    void LateUpdate() override;
};

} // namespace chiefdom
