#pragma once
// Marks a moving body. Bodies here are moved by their own components (navigation agents, scripted
// flights), so the fields are carried for the game to read and set, not simulated. The colliders on
// a body's object and its children form one compound body and never touch each other.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace chiefdom {

class Rigidbody final : public Component {
public:
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1.0f;
    Vector3 velocity{0.0f};

    template <class V>
    void Reflect(V& v) {
        v("isKinematic", isKinematic);
        v("useGravity", useGravity);
        v("mass", mass);
    }
};

} // namespace chiefdom
