#pragma once
// A collider's shape in world space, as the contact pass and the queries test it.
#include "engine/core/Math.h"

#include <cmath>
#include <cstdint>

namespace chiefdom {

struct Bounds {
    Vector3 min{0.0f};
    Vector3 max{0.0f};
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
    Vector3 extents() const { return (max - min) * 0.5f; }
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
               max.z >= o.min.z;
    }
    bool Contains(const Vector3& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    void Encapsulate(const Bounds& o) {
        min = glm::min(min, o.min);
        max = glm::max(max, o.max);
    }
    void Expand(float amount) {
        min -= Vector3(amount);
        max += Vector3(amount);
    }
};

// Spheres and capsules are both a segment with a radius (a sphere's segment has zero length);
// boxes are oriented.
struct ColliderShape {
    enum class Kind : std::uint8_t { Sphere, Capsule, Box };
    Kind kind = Kind::Sphere;
    Vector3 center{0.0f};
    float radius = 0.0f;            // sphere, capsule
    Vector3 p0{0.0f}, p1{0.0f};     // capsule segment ends (both the centre for a sphere)
    Quaternion rotation{1, 0, 0, 0}; // box
    Vector3 halfExtents{0.0f};      // box, along its own axes

    static ColliderShape Sphere(const Vector3& c, float r);
    static ColliderShape Capsule(const Vector3& a, const Vector3& b, float r);
    static ColliderShape Box(const Vector3& c, const Quaternion& rot, const Vector3& half);

    bool isBox() const { return kind == Kind::Box; }
    // An unturned box (identity rotation, either sign).
    bool axisAligned() const { return std::fabs(rotation.w) >= 1.0f - 1e-7f; }
    Bounds bounds() const;
};

} // namespace chiefdom
