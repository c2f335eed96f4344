#pragma once
// Collision shapes. The physics world finds them through OnEnable/OnDisable; navigation reads the
// solid ones on the obstacle layer when it bakes.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace chiefdom {

struct Bounds {
    Vector3 min{0.0f};
    Vector3 max{0.0f};
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
               max.z >= o.min.z;
    }
};

class Collider : public Component {
public:
    bool isTrigger = false;
    Vector3 center{0.0f};

    // The shape's axis-aligned box in world space (after the object's transform and scale).
    virtual Bounds WorldBounds() const = 0;

    template <class V>
    void Reflect(V& v) {
        v("isTrigger", isTrigger);
        v("center", center);
    }
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    Bounds WorldBounds() const override;
    template <class V>
    void Reflect(V& v) {
        Collider::Reflect(v);
        v("radius", radius);
    }
};

class BoxCollider final : public Collider {
public:
    Vector3 size{1.0f};
    Bounds WorldBounds() const override;
    template <class V>
    void Reflect(V& v) {
        Collider::Reflect(v);
        v("size", size);
    }
};

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1; // 0 = x, 1 = y, 2 = z
    Bounds WorldBounds() const override;
    template <class V>
    void Reflect(V& v) {
        Collider::Reflect(v);
        v("radius", radius);
        v("height", height);
        v("direction", direction);
    }
};

} // namespace chiefdom
